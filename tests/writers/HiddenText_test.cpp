// A text's content cut where its hidden words begin and end and where its words' colours,
// weights and slants change, for the site and the deck.
#include "writers/HiddenText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// A text of the words, joined by spaces; a word starting with "*" is hidden.
KvPdfText textOf(const std::vector<std::string> &words) {
  KvPdfText text;
  for (const std::string &w : words) {
    KvPdfSubText word;
    word.invisible = w[0] == '*';
    const std::string shown = word.invisible ? w.substr(1) : w;
    word.wideText.assign(shown.begin(), shown.end());
    if (!text.wideText.empty()) {
      text.wideText += L' ';
    }
    text.wideText += word.wideText;
    text.words.push_back(word);
  }
  return text;
}

// Pieces as "[hidden]" and "<linked>" around their characters.
std::string piecesOf(const KvPdfText &text, std::vector<KvPdfLinkRun> runs = {}) {
  if (runs.empty()) {
    runs.push_back(KvPdfLinkRun{false, text.wideText, ""});
  }
  std::string out;
  for (const ShownPiece &piece : shownPieces(text, runs)) {
    std::string s(piece.run.text.begin(), piece.run.text.end());
    if (piece.run.isLink) {
      s = "<" + s + ">";
    }
    out += piece.hidden ? "[" + s + "]" : s;
  }
  return out;
}

TEST(HiddenText, PiecesFollowTheHiddenWords) {
  struct Case {
    std::vector<std::string> words;
    const char *pieces;
    bool some, all;
  };
  const Case cases[] = {
      {{"alpha", "beta", "gamma"}, "alpha beta gamma", false, false},
      {{"*alpha", "*beta", "gamma"}, "[alpha beta] gamma", true, false},
      {{"alpha", "*beta", "gamma"}, "alpha [beta] gamma", true, false},
      {{"*alpha", "beta", "*gamma"}, "[alpha] beta [gamma]", true, false},
      {{"*alpha", "*beta", "*gamma"}, "[alpha beta gamma]", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pieces);
    const KvPdfText text = textOf(c.words);
    EXPECT_EQ(piecesOf(text), c.pieces);
    EXPECT_EQ(hasHiddenWords(text), c.some);
    EXPECT_EQ(allWordsHidden(text), c.all);
  }
  EXPECT_FALSE(allWordsHidden(KvPdfText()));
}

TEST(HiddenText, LinkPiecesAreCutToo) {
  const KvPdfText text = textOf({"see", "*here", "*or", "there"});
  EXPECT_EQ(piecesOf(text, {{false, L"see ", ""}, {true, L"here", "u"}, {false, L" or there", ""}}),
            "see [<here>][ or] there");
}

// A word that is not where the text has it (text joined otherwise) leaves its characters
// shown; every word hidden hides the whole text whatever it holds.
TEST(HiddenText, WordsNotFoundStayShown) {
  KvPdfText text = textOf({"*alpha", "*beta", "gamma"});
  text.words[1].wideText = L"zeta";
  EXPECT_EQ(piecesOf(text), "[alpha] beta gamma");
  KvPdfText marked = textOf({"*abc", "*def"});
  marked.wideText = L"\x202B" L"cba fed" L"\x202C";
  // (the embedding marks U+202B and U+202C narrow to "+" and ",")
  EXPECT_EQ(piecesOf(marked), "[+cba fed,]");
}

// Pieces as "{colour:characters}", the colour in hex; a text of the words, joined by spaces,
// each word in its colour, the text in the first word's.
std::string colouredPieces(const std::vector<std::pair<std::string, int>> &words,
                           const std::wstring &joined = L"") {
  KvPdfText text;
  for (const auto &w : words) {
    KvPdfSubText word;
    word.wideText.assign(w.first.begin(), w.first.end());
    word.color = w.second;
    if (!text.wideText.empty()) {
      text.wideText += L' ';
    }
    text.wideText += word.wideText;
    text.words.push_back(word);
  }
  if (!joined.empty()) {
    text.wideText = joined;
  }
  text.color = text.words.empty() ? 0 : text.words[0].color;
  std::string out;
  char colour[16];
  for (const ShownPiece &piece : shownPieces(text, {{false, text.wideText, ""}})) {
    std::snprintf(colour, sizeof colour, "%X", piece.color);
    out += std::string("{") + colour + ":" +
           std::string(piece.run.text.begin(), piece.run.text.end()) + "}";
  }
  return out;
}

TEST(HiddenText, WordsKeepTheirColours) {
  const int blue = 0xB23232, red = 0x0000FF;
  struct Case {
    std::vector<std::pair<std::string, int>> words;
    std::wstring joined;
    const char *pieces;
    bool coloured;
  };
  const Case cases[] = {
      // One colour: one piece.
      {{{"alpha", 0}, {"beta", 0}}, L"", "{0:alpha beta}", false},
      // A blue bullet before black words (beamer's items): the space goes with the bullet.
      {{{"%", blue}, {"Energy", 0}, {"and", 0}}, L"", "{B23232:% }{0:Energy and}", true},
      // A red word inside: the space after it is red, the one before black.
      {{{"one", 0}, {"two", red}, {"three", 0}}, L"", "{0:one }{FF:two }{0:three}", true},
      // Characters before the first word take its colour; after the last, the last word's.
      {{{"ab", red}, {"cd", 0}}, L"  ab cd  ", "{FF:  ab }{0:cd  }", true},
      // A word not found where the text has it counts as characters between words.
      {{{"ab", red}, {"zz", blue}, {"cd", 0}}, L"ab xy cd", "{FF:ab xy }{0:cd}", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pieces);
    EXPECT_EQ(colouredPieces(c.words, c.joined), c.pieces);
    KvPdfText text;
    text.color = c.words[0].second;
    for (const auto &w : c.words) {
      KvPdfSubText word;
      word.color = w.second;
      text.words.push_back(word);
    }
    EXPECT_EQ(hasWordColours(text), c.coloured);
  }
}

// Hidden words and colours cut the pieces together.
TEST(HiddenText, HiddenAndColouredWordsCutTogether) {
  KvPdfText text = textOf({"see", "*here", "now"});
  text.words[2].color = 0xFF;
  std::string out;
  for (const ShownPiece &piece : shownPieces(text, {{false, text.wideText, ""}})) {
    out += (piece.hidden ? "[" : "(") + std::to_string(piece.color) + ":" +
           std::string(piece.run.text.begin(), piece.run.text.end()) + (piece.hidden ? "]" : ")");
  }
  EXPECT_EQ(out, "(0:see )[0:here](0: )(255:now)");
}

// Words bold or italic where their line is not (or the other way round) are pieces of their
// weight and slant, cut as colours are; with colours and hidden words all cut together.
TEST(HiddenText, WordsKeepTheirWeightAndSlant) {
  struct Word {
    const char *text;
    bool bold, italic;
  };
  struct Case {
    std::vector<Word> words;
    const char *pieces; // "b" and "i" before the ":" of bold and italic pieces
    bool styled;
  };
  const Case cases[] = {
      {{{"Second", false, false}, {"bold", true, false}, {"and", false, false},
        {"italic", false, true}, {"words", false, false}},
       "{:Second }{b:bold }{:and }{i:italic }{:words}", true},
      {{{"both", true, true}, {"plain", false, false}}, "{bi:both }{:plain}", true},
      // A bold line (its first word's) with a plain word.
      {{{"Title", true, false}, {"aside", false, false}, {"end", true, false}},
       "{b:Title }{:aside }{b:end}", true},
      {{{"all", true, false}, {"bold", true, false}}, "{b:all bold}", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pieces);
    KvPdfText text;
    for (const Word &w : c.words) {
      KvPdfSubText word;
      word.wideText.assign(w.text, w.text + std::char_traits<char>::length(w.text));
      word.bold = w.bold;
      word.italic = w.italic;
      text.wideText += (text.wideText.empty() ? L"" : L" ") + word.wideText;
      text.words.push_back(word);
    }
    text.bold = text.words[0].bold;
    text.italic = text.words[0].italic;
    std::string out;
    for (const ShownPiece &piece : shownPieces(text, {{false, text.wideText, ""}})) {
      out += std::string("{") + (piece.bold ? "b" : "") + (piece.italic ? "i" : "") + ":" +
             std::string(piece.run.text.begin(), piece.run.text.end()) + "}";
      EXPECT_EQ(piece.color, 0);
      EXPECT_FALSE(piece.hidden);
    }
    EXPECT_EQ(out, c.pieces);
    EXPECT_EQ(hasWordStyles(text), c.styled);
    EXPECT_FALSE(hasWordColours(text));
  }
  // With a colour and a hidden word.
  KvPdfText text = textOf({"see", "*here", "now", "then"});
  text.words[2].bold = true;
  text.words[3].color = 0xFF;
  text.words[3].bold = true;
  std::string out;
  for (const ShownPiece &piece : shownPieces(text, {{false, text.wideText, ""}})) {
    out += (piece.hidden ? "[" : "(") + std::to_string(piece.color) + (piece.bold ? "b" : "") +
           ":" + std::string(piece.run.text.begin(), piece.run.text.end()) +
           (piece.hidden ? "]" : ")");
  }
  EXPECT_EQ(out, "(0:see )[0:here](0: )(0b:now )(255b:then)");
}

} // namespace
