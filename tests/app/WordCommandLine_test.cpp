// `quendra --to word` on the generated documents: the rich-text frame of the output, unique
// names with identical bytes, passwords and refused encryption.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/support/ProgramTest.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

// Occurrences of `needle` in `text`.
std::size_t count(const std::string &text, const std::string &needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// Braces of groups (escaped "\{", "\}" and "\\" are text) close in order and all close.
bool bracesBalanced(const std::string &rtf) {
  long depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}' && --depth < 0) {
      return false;
    }
  }
  return depth == 0;
}

class WordProgram : public ProgramTest {};

TEST_F(WordProgram, HelpNamesTheWordTarget) {
  std::string text;
  EXPECT_EQ(run({"--help"}, &text), 0);
  EXPECT_NE(text.find("word"), std::string::npos);
  EXPECT_NE(text.find(".doc"), std::string::npos);
}

TEST_F(WordProgram, BaseDocumentAndItsSecondCopy) {
  const std::string pdf = generated("h00_base.pdf");
  SKIP_WITHOUT(pdf);
  std::string text;
  ASSERT_EQ(run({"--to", "word", "--output-dir", out, pdf}, &text), 0) << text;
  const std::string doc = readFile(out + "/h00_base.doc");
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(doc.rfind("{\\rtf1\\ansi\\ansicpg936", 0), 0u);
  EXPECT_EQ(doc.back(), '}');
  for (unsigned char c : doc) {
    ASSERT_LT(c, 128u) << "not ASCII";
  }
  EXPECT_TRUE(bracesBalanced(doc));
  EXPECT_EQ(count(doc, "\\sect\\sbkpage"), 2u) << "three pages";

  ASSERT_EQ(run({"-t", "word", "-o", out, pdf}, &text), 0) << text;
  EXPECT_NE(text.find("h00_base(1).doc"), std::string::npos) << text;
  EXPECT_TRUE(readFile(out + "/h00_base(1).doc") == doc);
}

TEST_F(WordProgram, PasswordsAndRefusedEncryption) {
  const std::string locked = generated("h05_rc4_40.pdf");
  SKIP_WITHOUT(locked);
  const std::string wrong = dir.write("wrong.txt", "nope\n");
  const std::string user = dir.write("user.txt", "userpw\n");
  std::string text;
  EXPECT_NE(run({"-t", "word", "-o", out, "--user-password-file", wrong, locked}, &text), 0);
  EXPECT_TRUE(entries(out).empty()) << text;
  EXPECT_EQ(run({"-t", "word", "-o", out, "--user-password-file", user, locked}, &text), 0)
      << text;
  EXPECT_EQ(entries(out), std::vector<std::string>{"h05_rc4_40.doc"});
  EXPECT_EQ(readFile(out + "/h05_rc4_40.doc").rfind("{\\rtf1", 0), 0u);

  for (const char *name : {"h10_aes_128.pdf", "h11_aes_256.pdf"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(run({"-t", "word", "-o", out, "--user-password-file", user, generated(name)},
                  &text),
              0)
        << text;
  }
  EXPECT_EQ(entries(out), std::vector<std::string>{"h05_rc4_40.doc"});
}

} // namespace
