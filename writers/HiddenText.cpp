#include "writers/HiddenText.h"

#include <algorithm>
#include <string>

bool hasHiddenWords(const KvPdfText &text) {
  return std::any_of(text.words.begin(), text.words.end(),
                     [](const KvPdfSubText &w) { return w.invisible; });
}

bool allWordsHidden(const KvPdfText &text) {
  return !text.words.empty() && std::all_of(text.words.begin(), text.words.end(),
                                            [](const KvPdfSubText &w) { return w.invisible; });
}

namespace {

// Per character of the text's wide text: hidden or not.
std::vector<bool> hiddenCharacters(const KvPdfText &text) {
  const std::wstring &all = text.wideText;
  if (allWordsHidden(text)) {
    return std::vector<bool>(all.size(), true);
  }
  std::vector<bool> hidden(all.size(), false);
  if (!hasHiddenWords(text)) {
    return hidden;
  }
  size_t pos = 0;
  bool lastHidden = false; // the word found last was hidden, and ended at pos
  for (const KvPdfSubText &w : text.words) {
    if (w.wideText.empty()) {
      continue;
    }
    const size_t at = all.find(w.wideText, pos);
    if (at == std::wstring::npos) {
      lastHidden = false;
      continue;
    }
    const size_t from = lastHidden && w.invisible ? pos : at;
    std::fill(hidden.begin() + static_cast<long>(from),
              hidden.begin() + static_cast<long>(at + w.wideText.size()), w.invisible);
    pos = at + w.wideText.size();
    lastHidden = w.invisible;
  }
  return hidden;
}

} // namespace

std::vector<ShownPiece> shownPieces(const KvPdfText &text, const std::vector<KvPdfLinkRun> &runs) {
  const std::vector<bool> hidden = hiddenCharacters(text);
  std::vector<ShownPiece> pieces;
  size_t offset = 0;
  for (const KvPdfLinkRun &run : runs) {
    size_t start = 0;
    while (start < run.text.size()) {
      const bool h = offset + start < hidden.size() && hidden[offset + start];
      size_t end = start + 1;
      while (end < run.text.size() &&
             (offset + end < hidden.size() && hidden[offset + end]) == h) {
        ++end;
      }
      ShownPiece piece;
      piece.run = run;
      piece.run.text = run.text.substr(start, end - start);
      piece.hidden = h;
      pieces.push_back(std::move(piece));
      start = end;
    }
    offset += run.text.size();
  }
  return pieces;
}
