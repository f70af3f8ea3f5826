/*
 * Checks three file helpers: joining a component to a path, reading text lines with any line
 * ending, and finding the home directory. The line tests go through lines(), which writes the
 * content to a temporary file and reads it back with a chosen buffer size.
 */
#include "pdf/FileHelpers.h"

#include "pdf/ByteString.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The path is edited in place and returned. ".." removes the last component, ignoring a trailing
// slash; it stops at "/" for absolute paths and gives ".." when a relative path has nothing left.
TEST(FileHelpers, JoinPathComponent) {
  struct Case {
    const char *path, *component, *expected;
  } cases[] = {
      {"/", "..", "/"},  {"abc", "..", ".."}, {"a/b/", "..", "a"},        {"a/b", "..", "a"},
      {"/a", "..", "/"}, {"", "..", ".."},    {"dir", "x", "dir/x"},      {"dir/", "x", "dir/x"},
      {"", "x", "x"},    {"dir", ".", "dir"}, {"/usr/lib", "..", "/usr"},
  };
  for (const Case &c : cases) {
    ByteString path(c.path);
    ByteString *result = joinPathComponent(&path, c.component);
    EXPECT_EQ(result, &path);
    EXPECT_STREQ(path.chars(), c.expected) << c.path << " + " << c.component;
  }
}

static std::vector<std::string> lines(const std::string &content, int size) {
  FILE *f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  std::rewind(f);
  std::vector<std::string> out;
  std::vector<char> buf(size);
  while (char *line = readTextLine(buf.data(), size, f)) {
    out.push_back(line);
  }
  std::fclose(f);
  return out;
}

TEST(FileHelpers, ReadTextLine) {
  using V = std::vector<std::string>;
  EXPECT_EQ(lines("one\ntwo\r\nthree\rfour", 64), (V{"one\n", "two\r\n", "three\r", "four"}));
  EXPECT_EQ(lines("", 64), V{});
  // A buffer of 4 holds three characters and the NUL, so long lines come back in pieces.
  EXPECT_EQ(lines("abcdefg\n", 4), (V{"abc", "def", "g\n"}));
  // CR LF split by the limit: the CR ends the line, the LF comes back on its own.
  EXPECT_EQ(lines("ab\r\nc", 4), (V{"ab\r", "\n", "c"}));
  EXPECT_EQ(lines("x\r", 64), (V{"x\r"}));
}

TEST(FileHelpers, UserHomeDirectory) {
  const char *old = std::getenv("HOME");
  // Copied because changing HOME may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  setenv("HOME", "/some/home", 1);
  std::unique_ptr<ByteString> home(userHomeDirectory());
  EXPECT_STREQ(home->chars(), "/some/home");
  unsetenv("HOME");
  std::unique_ptr<ByteString> fallback(userHomeDirectory());
  // The fallback depends on the machine, so only its being non-empty is checked.
  EXPECT_GT(fallback->length(), 0);
  if (old) {
    setenv("HOME", saved.c_str(), 1);
  }
}
