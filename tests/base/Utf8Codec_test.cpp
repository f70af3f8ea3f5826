#include "base/Utf8Codec.h"

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <gtest/gtest.h>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(Utf8Codec, Decode) {
  struct Case {
    std::string bytes;
    std::wstring wide;
    size_t consumed;
  } cases[] = {
      {"", L"", 0},
      {"abc", L"abc", 3},
      // Boundaries of each sequence length.
      {"\x7F", L"\x7F", 1},
      {"\xC2\x80", L"\x80", 2},
      {"\xDF\xBF", L"\x7FF", 2},
      {"\xE0\xA0\x80", L"\x800", 3},
      {"\xED\x9F\xBF", L"\xD7FF", 3},
      {"\xEE\x80\x80", L"\xE000", 3},
      {"\xEF\xBF\xBF", L"\xFFFF", 3},
      {"\xF0\x90\x80\x80", L"\x10000", 4},
      {"\xF4\x8F\xBF\xBF", L"\x10FFFF", 4},
      {"caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80", L"caf\xE9 \x4E2D\x6587 \x1F600",
       17},
      // Decoding ends at the first invalid sequence, with what came before it.
      {"a\xC0\x80"
       "b",
       L"a", 1},                    // overlong NUL
      {"\xC1\xBF", L"", 0},         // overlong two bytes
      {"\xE0\x9F\xBF", L"", 0},     // overlong three bytes
      {"\xF0\x8F\xBF\xBF", L"", 0}, // overlong four bytes
      {"x\xED\xA0\x80", L"x", 1},   // high surrogate
      {"\xED\xBF\xBF", L"", 0},     // low surrogate
      {"\xF4\x90\x80\x80", L"", 0}, // above U+10FFFF
      {"\xF5\x80\x80\x80", L"", 0},
      {"\xF8\x88\x80\x80\x80", L"", 0}, // old five-byte form
      {"\xFE", L"", 0},
      {"\xFF", L"", 0},
      {"ab\x80"
       "cd",
       L"ab", 2},             // stray continuation byte
      {"x\xE2\x82", L"x", 1}, // cut at the end
      {"\xE2\x82x", L"", 0},  // continuation missing
      {"\xE2\x82\xAC\xE2", L"\x20AC", 3},
      {"\xC3", L"", 0},
      {"\xF0\x9F\x98", L"", 0},
      {std::string("ab\0cd", 5), L"ab", 2}, // ends at NUL
  };
  for (const Case &c : cases) {
    size_t consumed = 99;
    EXPECT_EQ(utf8ToWide(c.bytes, &consumed), c.wide) << testing::PrintToString(c.bytes);
    EXPECT_EQ(consumed, c.consumed) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Codec, Encode) {
  struct Case {
    std::wstring wide;
    std::string bytes;
    size_t consumed;
  } cases[] = {
      {L"", "", 0},
      {L"A", "A", 1},
      {L"\x7F\x80", "\x7F\xC2\x80", 2},
      {L"\xE9", "\xC3\xA9", 1},
      {L"\x7FF\x800", "\xDF\xBF\xE0\xA0\x80", 2},
      {L"\x20AC", "\xE2\x82\xAC", 1},
      {L"\xFFFE", "\xEF\xBF\xBE", 1},
      {L"\x1F600", "\xF0\x9F\x98\x80", 1},
      {L"\x10FFFF", "\xF4\x8F\xBF\xBF", 1},
      // Encoding ends at the first value that is not a scalar value, and at NUL.
      {L"a\xD800"
       "b",
       "a", 1},
      {L"\xDFFF", "", 0},
      {L"a\x110000", "a", 1},
      {std::wstring{L'a', static_cast<wchar_t>(-1), L'b'}, "a", 1},
      {std::wstring(L"ab\0cd", 5), "ab", 2},
  };
  for (const Case &c : cases) {
    size_t consumed = 99;
    EXPECT_EQ(wideToUtf8(c.wide, &consumed), c.bytes) << testing::PrintToString(c.bytes);
    EXPECT_EQ(consumed, c.consumed) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Codec, IndependentOfTheProcessLocale) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(utf8ToWide("\xC3\xA9\xE4\xB8\xAD"), L"\xE9\x4E2D");
  EXPECT_EQ(wideToUtf8(L"\xE9\x4E2D"), "\xC3\xA9\xE4\xB8\xAD");
  std::setlocale(LC_ALL, saved.c_str());
}

// The C library's conversion under the "C.UTF-8" locale, for the same input: decoding up to
// the first invalid or incomplete sequence or NUL. The C library also takes the old forms
// above U+10FFFF, where strict UTF-8 stops.
class CLibraryUtf8 {
public:
  CLibraryUtf8() : loc(newlocale(LC_ALL_MASK, "C.UTF-8", nullptr)) {}
  ~CLibraryUtf8() {
    if (loc) {
      freelocale(loc);
    }
  }
  bool ok() const { return loc != nullptr; }

  std::wstring decode(const std::string &bytes, size_t *consumed) const {
    locale_t old = uselocale(loc);
    std::mbstate_t state{};
    std::wstring out;
    size_t i = 0;
    while (i < bytes.size()) {
      wchar_t w;
      size_t r = std::mbrtowc(&w, bytes.data() + i, bytes.size() - i, &state);
      if (r == 0 || r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2) ||
          static_cast<unsigned long>(w) > 0x10FFFF) {
        break;
      }
      out.push_back(w);
      i += r;
    }
    uselocale(old);
    *consumed = i;
    return out;
  }

  std::string encode(const std::wstring &wide, size_t *consumed) const {
    locale_t old = uselocale(loc);
    std::mbstate_t state{};
    std::string out;
    size_t i = 0;
    for (; i < wide.size(); ++i) {
      char buffer[MB_LEN_MAX];
      if (wide[i] == 0 || static_cast<unsigned long>(wide[i]) > 0x10FFFF) {
        break;
      }
      size_t r = std::wcrtomb(buffer, wide[i], &state);
      if (r == static_cast<size_t>(-1)) {
        break;
      }
      out.append(buffer, r);
    }
    uselocale(old);
    *consumed = i;
    return out;
  }

private:
  locale_t loc;
};

TEST(Utf8Codec, AgreesWithTheCLibraryOnRandomInput) {
  CLibraryUtf8 clib;
  ASSERT_TRUE(clib.ok()) << "the C.UTF-8 locale is missing";
  std::mt19937 random(20240607);
  // Bytes drawn mostly from the lead and continuation ranges, where the cases lie.
  const unsigned char pool[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3,
                                0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
  for (int n = 0; n < 50000; ++n) {
    std::string bytes(random() % 9, '\0');
    for (char &b : bytes) {
      b = static_cast<char>(random() % 4 == 0 ? random() % 256 : pool[random() % sizeof pool]);
    }
    size_t ours = 0, theirs = 0;
    std::wstring decoded = utf8ToWide(bytes, &ours);
    ASSERT_EQ(decoded, clib.decode(bytes, &theirs)) << testing::PrintToString(bytes);
    ASSERT_EQ(ours, theirs) << testing::PrintToString(bytes);
    // What was decoded encodes back to the same bytes.
    ASSERT_EQ(wideToUtf8(decoded), bytes.substr(0, ours));
  }
  const long values[] = {0,      1,       0x7F,     0x80,     0x7FF,      0x800,
                         0xD7FF, 0xD800,  0xDBFF,   0xDC00,   0xDFFF,     0xE000,
                         0xFFFF, 0x10000, 0x10FFFF, 0x110000, 0x7FFFFFFF, -1};
  for (int n = 0; n < 20000; ++n) {
    std::wstring wide(random() % 5, L'\0');
    for (wchar_t &w : wide) {
      long v = random() % 3 == 0 ? values[random() % (sizeof values / sizeof values[0])]
                                 : static_cast<long>(random() % 0x110000);
      w = static_cast<wchar_t>(v);
    }
    size_t ours = 0, theirs = 0;
    ASSERT_EQ(wideToUtf8(wide, &ours), clib.encode(wide, &theirs));
    ASSERT_EQ(ours, theirs);
  }
}

} // namespace
