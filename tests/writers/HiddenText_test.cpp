// A text's content cut where its hidden words begin and end, for the site and the deck.
#include "writers/HiddenText.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace
