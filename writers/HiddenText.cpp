/*
 * Works out for each character of a text whether it is hidden and in what look it is painted, then
 * cuts the text's runs wherever either changes. paintOf finds the words one after another in the
 * wide text and fills two arrays with one entry per character. shownPieces walks the runs against
 * these arrays with a running offset, so the runs must join to the wide text in order. The four
 * predicates let a caller find out whether cutting is needed at all.
 */
#include "writers/HiddenText.h"

#include <algorithm>
#include <string>

bool hasHiddenWords(const KvPdfText &text) {
  return std::any_of(text.words.begin(), text.words.end(),
                     [](const KvPdfSubText &w) { return w.invisible; });
}

// all_of is true for an empty list, so a text without words needs the test of its own.
bool allWordsHidden(const KvPdfText &text) {
  return !text.words.empty() && std::all_of(text.words.begin(), text.words.end(),
                                            [](const KvPdfSubText &w) { return w.invisible; });
}

bool hasWordColours(const KvPdfText &text) {
  return std::any_of(text.words.begin(), text.words.end(),
                     [&text](const KvPdfSubText &w) { return w.color != text.color; });
}

bool hasWordStyles(const KvPdfText &text) {
  return std::any_of(text.words.begin(), text.words.end(), [&text](const KvPdfSubText &w) {
    return w.bold != text.bold || w.italic != text.italic;
  });
}

namespace {

// How a character is painted, besides hidden or not.
struct Look {
  int color = 0;
  bool bold = false, italic = false;
  bool operator==(const Look &o) const {
    return color == o.color && bold == o.bold && italic == o.italic;
  }
};

Look lookOf(const KvPdfSubText &w) {
  return Look{w.color, w.bold, w.italic};
}

// Per character of the text's wide text: hidden or not, and its look.
struct CharacterPaint {
  std::vector<bool> hidden;
  std::vector<Look> looks;
};

CharacterPaint paintOf(const KvPdfText &text) {
  const std::wstring &all = text.wideText;
  const Look textLook{text.color, text.bold, text.italic};
  CharacterPaint paint{std::vector<bool>(all.size(), false),
                       std::vector<Look>(all.size(), textLook)};
  // With every word hidden the whole array is set at once, which also covers words that are not
  // found and the characters outside words; the loop then leaves it alone.
  const bool everyHidden = allWordsHidden(text);
  if (everyHidden) {
    paint.hidden.assign(all.size(), true);
  }
  size_t pos = 0;
  bool lastHidden = false; // the word found last was hidden, and ended at pos
  bool found = false;      // a word was found, which ended at pos
  Look lastLook = textLook;
  for (const KvPdfSubText &w : text.words) {
    if (w.wideText.empty()) {
      continue;
    }
    // The search starts where the last found word ended, so a repeated word matches its next
    // occurrence and not the first one again.
    const size_t at = all.find(w.wideText, pos);
    if (at == std::wstring::npos) {
      // The missing word's characters may lie in the coming gap, so that gap must not be hidden as
      // one between two hidden words. pos stays, and later words are still found.
      lastHidden = false;
      continue;
    }
    const auto begin = static_cast<long>(at), end = static_cast<long>(at + w.wideText.size());
    // What lies between the word before and this one goes with the word before; what lies
    // before the first word goes with it.
    std::fill(paint.looks.begin() + static_cast<long>(pos), paint.looks.begin() + begin,
              found ? lastLook : lookOf(w));
    std::fill(paint.looks.begin() + begin, paint.looks.begin() + end, lookOf(w));
    if (!everyHidden) {
      // In "ab cd" with both words hidden and a later word shown, "cd" is found at 3 with pos 2,
      // so hiding starts at 2 and takes in the space. Were "ab" shown, it would start at 3.
      const size_t from = lastHidden && w.invisible ? pos : at;
      std::fill(paint.hidden.begin() + static_cast<long>(from), paint.hidden.begin() + end,
                w.invisible);
    }
    pos = at + w.wideText.size();
    lastHidden = w.invisible;
    lastLook = lookOf(w);
    found = true;
  }
  if (found) {
    std::fill(paint.looks.begin() + static_cast<long>(pos), paint.looks.end(), lastLook);
  }
  return paint;
}

} // namespace

std::vector<ShownPiece> shownPieces(const KvPdfText &text, const std::vector<KvPdfLinkRun> &runs) {
  const CharacterPaint paint = paintOf(text);
  auto hiddenAt = [&paint](size_t i) { return i < paint.hidden.size() && paint.hidden[i]; };
  const Look textLook{text.color, text.bold, text.italic};
  auto lookAt = [&paint, &textLook](size_t i) {
    return i < paint.looks.size() ? paint.looks[i] : textLook;
  };
  std::vector<ShownPiece> pieces;
  size_t offset = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    const KvPdfLinkRun &run = runs[r];
    size_t start = 0;
    while (start < run.text.size()) {
      const bool h = hiddenAt(offset + start);
      const Look look = lookAt(offset + start);
      size_t end = start + 1;
      while (end < run.text.size() && hiddenAt(offset + end) == h && lookAt(offset + end) == look) {
        ++end;
      }
      ShownPiece piece;
      piece.run = run;
      // The copied run keeps its link flag and URL, so each piece of a cut link is still a link to
      // the same target.
      piece.run.text = run.text.substr(start, end - start);
      piece.hidden = h;
      piece.color = look.color;
      piece.bold = look.bold;
      piece.italic = look.italic;
      piece.from = r;
      pieces.push_back(std::move(piece));
      start = end;
    }
    // Advances by the run's full length, as the paint arrays count characters over the whole text
    // and not per run.
    offset += run.text.size();
  }
  return pieces;
}
