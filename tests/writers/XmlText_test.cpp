/*
 * Checks the XML text filters and the web link helpers on fixed inputs, each with its exact
 * expected result.
 */
#include "writers/WebLink.h"
#include "writers/XmlText.h"

#include <gtest/gtest.h>

#include <string>

TEST(XmlTextTest, DropsWhatXmlCannotHold) {
  // The first input is split after \x0001 because a hex escape takes in every hex digit that
  // follows, and B is one. The inputs 0x110000 and 0x11C00 need a wchar_t of 32 bits.
  struct Case {
    std::wstring in;
    std::string out;
  } cases[] = {
      {L"A\x0001" L"B\xFFFE" L"C", "ABC"},
      {std::wstring(L"a\0b", 3), "ab"},
      {L"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {L"\x000B\x000C\x000E\x001F\xFFFF", ""},
      {L"\xD800x\xDFFF", "x"},
      {std::wstring(1, static_cast<wchar_t>(0x110000)) + L"y", "y"},
      {L"caf\x00E9 \x4E2D\x6587", "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87"},
      {std::wstring(1, static_cast<wchar_t>(0x11C00)), "\xF0\x91\xB0\x80"},
      {L"\xE000\xFFFD", "\xEE\x80\x80\xEF\xBF\xBD"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(xmlLegalUtf8(c.in), c.out);
  }
}

TEST(XmlTextTest, EscapesMarkupInContentAndAttributes) {
  EXPECT_EQ(xmlText(L"a<b>&\"'"), "a&lt;b&gt;&amp;\"'");
  EXPECT_EQ(xmlAttribute(L"a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&apos;");
  EXPECT_EQ(xmlAttribute(std::string("http://x.org/a?b=1&c=2")), "http://x.org/a?b=1&amp;c=2");
}

TEST(WebLinkTest, SchemesAndPercentEncoding) {
  EXPECT_TRUE(isHyperlinkTarget("http://x.org"));
  EXPECT_TRUE(isHyperlinkTarget("HTTPS://x.org"));
  EXPECT_TRUE(isHyperlinkTarget("mailto:a@b.c"));
  EXPECT_TRUE(isHyperlinkTarget("ftp://h/f"));
  EXPECT_FALSE(isHyperlinkTarget("javascript:alert(1)"));
  EXPECT_FALSE(isHyperlinkTarget("file:///etc/passwd"));
  EXPECT_FALSE(isHyperlinkTarget("x.org/no-scheme"));
  // Bytes beyond ASCII are encoded one by one, so the UTF-8 pair C3 A9 of a single letter becomes
  // %C3%A9.
  EXPECT_EQ(percentEncodeUrl("http://x.org/a b\"{}\\\xC3\xA9"),
            "http://x.org/a%20b%22%7B%7D%5C%C3%A9");
  // The ampersand stays bare here; escaping it for markup is left to xmlAttribute.
  EXPECT_EQ(percentEncodeUrl("http://x.org/a?b=1&c=2"), "http://x.org/a?b=1&c=2");
}
