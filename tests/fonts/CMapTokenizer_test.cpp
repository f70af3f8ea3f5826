/*
 * Feeds text to the tokenizer through a byte-source callback, from memory or from a temporary
 * file, and compares the tokens that come out. The helper collects a whole text into a vector, so
 * the table of cases and the long-token test compare plain lists. The file test drives the
 * tokenizer itself, because it has to look at the state of its source afterwards.
 */
#include "fonts/CMapTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> tokenize(const std::string &text, int size = 256) {
  CMapTextSource src{text.data(), text.data() + text.size()};
  CMapTokenizer tokenizer(&CMapTextSource::next, &src);
  std::vector<std::string> tokens;
  std::vector<char> buf(static_cast<size_t>(size));
  int n;
  while (tokenizer.nextToken(buf.data(), size, &n)) {
    EXPECT_EQ(buf[static_cast<size_t>(n)], '\0');
    tokens.emplace_back(buf.data(), static_cast<size_t>(n));
  }
  // A false return must still set the outputs: length zero and an empty string, even for a text
  // without a token.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(buf[0], '\0');
  return tokens;
}

struct TokenCase {
  std::string text;
  std::vector<std::string> tokens;
};

TEST(CMapTokenizerTest, SplitsTokens) {
  const TokenCase cases[] = {
      {"/WMode 1 def", {"/WMode", "1", "def"}},
      {"/A/B", {"/A", "/B"}},
      {"<00 41>[<20>]", {"<0041>", "[", "<20>", "]"}},
      // White space inside a hexadecimal string is dropped, as everywhere in PDF.
      {"<0915 094d\t0937\r\n> <\f05d9 05b4 >", {"<0915094d0937>", "<05d905b4>"}},
      {"<< /A 1 >> def", {"<</A1>", ">", "def"}},
      {"(a\\)b) c", {"(a\\)b)", "c"}},
      {"(unterminated", {"(unterminated"}},
      {"% a (comment\nfoo", {"foo"}},
      {"abc%comment\r\ndef", {"abc", "def"}},
      {"{begin} >>", {"{begin", "}", ">", ">"}},
      {"\t\f x \r\n", {"x"}},
      {std::string("abc\0def", 7), {"abc"}},
      {"", {}},
  };
  for (const TokenCase &c : cases) {
    EXPECT_EQ(tokenize(c.text), c.tokens) << c.text;
  }
}

TEST(CMapTokenizerTest, LongTokenKeepsItsFirstBytes) {
  std::string text = std::string(300, 'x') + " next";
  std::vector<std::string> tokens = tokenize(text);
  ASSERT_EQ(tokens.size(), 2u);
  // Of the 256 bytes of the buffer one is for the terminator. The other 45 x's are dropped and
  // must not come back as a second token.
  EXPECT_EQ(tokens[0], std::string(255, 'x'));
  EXPECT_EQ(tokens[1], "next");
  // A string token is cut the same way and still read to its end.
  tokens = tokenize("<" + std::string(300, '4') + "> z", 16);
  ASSERT_EQ(tokens.size(), 2u);
  // 16 bytes hold "<", 14 digits and the terminator.
  EXPECT_EQ(tokens[0], "<" + std::string(14, '4'));
  EXPECT_EQ(tokens[1], "z");
}

TEST(CMapTokenizerTest, FileSourceStopsAtItsLimit) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  fputs("abc def ghi", f);
  rewind(f);
  // Six bytes cover "abc de", so the second token ends in mid-word.
  CMapFileSource src{f, 6, false};
  CMapTokenizer tokenizer(&CMapFileSource::next, &src);
  char buf[32];
  int n;
  ASSERT_TRUE(tokenizer.nextToken(buf, sizeof(buf), &n));
  EXPECT_STREQ(buf, "abc");
  ASSERT_TRUE(tokenizer.nextToken(buf, sizeof(buf), &n));
  EXPECT_STREQ(buf, "de");
  EXPECT_FALSE(tokenizer.nextToken(buf, sizeof(buf), &n));
  EXPECT_TRUE(src.truncated);
  fclose(f);
}

} // namespace
