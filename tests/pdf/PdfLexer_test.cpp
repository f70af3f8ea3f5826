/*
 * Feeds byte strings to PdfLexer and compares the tokens and stderr messages it produces with
 * expected ones. An input string is wrapped in a memory stream, the lexer reads it token by token
 * up to the end, and each token is turned into text, so that a whole run compares as a list of
 * strings. Further tests drive the byte-level calls directly, join several content streams into
 * one input and read strings of megabytes. The streams get a pointer to the test's own string, so
 * that string has to live at least as long as the lexer.
 */
#include "pdf/PdfLexer.h"

#include "pdf/ByteString.h"
#include "pdf/Stream.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A short description of a token: kind and value.
std::string describe(const PdfObject &t) {
  // Large enough for both uses: a %g number, and a four-character escape with its terminator.
  char buf[64];
  switch (t.getKind()) {
  case kPdfInt:
    return "int " + std::to_string(t.intValue());
  case kPdfReal:
    std::snprintf(buf, sizeof buf, "real %g", t.realValue());
    return buf;
  case kPdfBool:
    return t.boolValue() ? "true" : "false";
  case kPdfNull:
    return "null";
  case kPdfName:
    return std::string("name ") + t.nameValue();
  case kPdfCmd:
    return std::string("cmd ") + t.cmdValue();
  // Bytes outside printable ASCII and the backslash itself come out as \xNN, so a real backslash
  // (\x5c) cannot be mistaken for the start of an escape.
  case kPdfString: {
    std::string out = "str ";
    const ByteString *s = t.stringValue();
    for (int i = 0; i < s->length(); ++i) {
      unsigned char c = static_cast<unsigned char>(s->charAt(i));
      if (c >= 0x20 && c < 0x7f && c != '\\') {
        out.push_back(static_cast<char>(c));
      } else {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
      }
    }
    return out;
  }
  case kPdfError:
    return "error";
  case kPdfEof:
    return "eof";
  default:
    return t.kindName();
  }
}

// Passes the string's own bytes with no copy made here, so callers must keep the string alive
// while the stream is in use. The null object stands where a stream dictionary would go.
MemStream *memStream(const std::string &data) {
  PdfObject d;
  d.initNull();
  return new MemStream(const_cast<char *>(data.data()), 0, static_cast<unsigned>(data.size()), &d);
}

// All tokens up to and including the end, and the messages they produced.
std::vector<std::string> tokens(PdfLexer &lexer, std::string *messages) {
  std::vector<std::string> out;
  testing::internal::CaptureStderr();
  PdfObject t;
  // The token is stored before the end test, so "eof" is the last entry of a complete list. The
  // limit of 1000 stops the loop if the lexer never reports the end.
  do {
    lexer.readToken(&t);
    out.push_back(describe(t));
  } while (!t.isEof() && out.size() < 1000);
  *messages = testing::internal::GetCapturedStderr();
  return out;
}

std::vector<std::string> lex(const std::string &input, std::string *messages) {
  // The lexer owns the stream and destroys it on return; the input string belongs to the caller
  // and outlives both.
  PdfLexer lexer(nullptr, std::unique_ptr<Stream>(memStream(input)));
  return tokens(lexer, messages);
}

} // namespace

// Number cases worth knowing: 2147483648 wraps to -2147483648 and 4294967297 to 1 (modulo 2^32),
// and a second point starts a new number, so 1.2.3 gives 1.2 and 0.3. An octal escape takes at
// most three digits: \7777 is 0777, kept as its low byte 0xff, followed by a plain 7. An odd hex
// digit is padded with zero, so <414> is 0x41 0x40.
TEST(PdfLexer, Tokens) {
  using V = std::vector<std::string>;
  // These lengths sit around the limit of 127 bytes: 127 passes unchanged, 128 is the first that
  // is cut, and the differing tails of the longer ones would show up if anything past the cut were
  // kept.
  std::string name127(127, 'n'), name128(128, 'n'), name129 = std::string(128, 'n') + "z";
  std::string name190 = std::string(127, 'n') + std::string(63, 'x');
  std::string cmd128(128, 'c');
  // The number in a message counts the bytes consumed so far. In "> ) { }" the second error says 3
  // because the ')' is the third byte; for an overlong name it is 129, the slash plus 128
  // characters.
  struct Case {
    std::string input;
    V expected;
    std::string messages;
  } cases[] = {
      // numbers
      {"12 -7 +1 - . 1.2.3",
       V{"int 12", "int -7", "cmd +1", "int 0", "real 0", "real 1.2", "real 0.3", "eof"}, ""},
      {"4.5-6", V{"real 4.56", "eof"}, "Error (3): Badly formatted number\n"},
      {"-.5 .25 007 --3", V{"real -0.5", "real 0.25", "int 7", "int 0", "int -3", "eof"}, ""},
      {"2147483648 4294967297", V{"int -2147483648", "int 1", "eof"}, ""},
      {"12abc", V{"int 12", "cmd abc", "eof"}, ""},
      // names
      {"/A#41 /a#20b /#G /", V{"name AA", "name a b", "name #G", "name ", "eof"}, ""},
      {"/#4G/x", V{"name @", "name x", "eof"}, "Error (4): Illegal digit in hex char in name\n"},
      {"/" + name127, V{"name " + name127, "eof"}, ""},
      {"/" + name128, V{"name " + name127, "eof"}, "Error (129): Name token too long\n"},
      // a longer name is consumed whole and cut to its first 127 bytes, reported once
      {"/" + name129, V{"name " + name127, "eof"}, "Error (129): Name token too long\n"},
      {"/" + name190 + "/B 1", V{"name " + name127, "name B", "int 1", "eof"},
       "Error (129): Name token too long\n"},
      {"/" + name129 + "#41#42 2", V{"name " + name127, "int 2", "eof"},
       "Error (129): Name token too long\n"},
      {"/A/B[/C]", V{"name A", "name B", "cmd [", "name C", "cmd ]", "eof"}, ""},
      {"/a#00b", V{"name a", "eof"}, ""},
      // at the end of the input the stream is gone: such messages carry no position
      // literal strings
      {"(a(b)c) ()", V{"str a(b)c", "str ", "eof"}, ""},
      {"(\\101\\7777\\0053)", V{"str A\\xff7\\x053", "eof"}, ""},
      {"(\\n\\r\\t\\b\\f\\\\\\(\\)\\q)", V{"str \\x0a\\x0d\\x09\\x08\\x0c\\x5c()q", "eof"}, ""},
      {"(one\\\ntwo\\\r\nthree\\\rfour)", V{"str onetwothreefour", "eof"}, ""},
      {"(a\r\nb)", V{"str a\\x0d\\x0ab", "eof"}, ""},
      {"(open (inner", V{"str open (inner", "eof"}, "Error: Unterminated string\n"},
      {"(tail\\", V{"str tail", "eof"}, "Error: Unterminated string\n"},
      // hex strings
      {"<414> <4 1\n4 2> <>", V{"str A@", "str AB", "str ", "eof"}, ""},
      {"<4(>", V{"str @", "eof"}, "Error (3): Illegal character <28> in hex string\n"},
      {"<41", V{"str A", "eof"}, "Error: Unterminated hex string\n"},
      // punctuation and keywords
      {"<<>>[]", V{"cmd <<", "cmd >>", "cmd [", "cmd ]", "eof"}, ""},
      {"> ) { }", V{"error", "error", "error", "error", "eof"},
       "Error (1): Illegal character '>'\nError (3): Illegal character ')'\n"
       "Error (5): Illegal character '{'\nError (7): Illegal character '}'\n"},
      {"true false null truex T*", V{"true", "false", "null", "cmd truex", "cmd T*", "eof"}, ""},
      {cmd128, V{"cmd " + std::string(127, 'c'), "eof"}, "Error (128): Command token too long\n"},
      // white space and comments
      {"% only a comment", V{"eof"}, ""},
      {"1%c\r2%c\n3 \t\x0c 4", V{"int 1", "int 2", "int 3", "int 4", "eof"}, ""},
  };
  for (const Case &c : cases) {
    std::string messages;
    EXPECT_EQ(lex(c.input, &messages), c.expected) << c.input;
    EXPECT_EQ(messages, c.messages) << c.input;
  }
}

TEST(PdfLexer, NulInInputIsWhiteSpace) {
  // The explicit length keeps the bytes after the NUL, where a plain C string would end. The
  // literal is split because "\02" would be read as one octal escape.
  std::string input("1\0"
                    "2",
                    3);
  std::string messages;
  EXPECT_EQ(lex(input, &messages), (std::vector<std::string>{"int 1", "int 2", "eof"}));
}

// The stream boundaries fall inside a number (12|34), inside a string (hel|lo) and between
// operators. The number must come out as two integers, not as 1234.
TEST(PdfLexer, ContentSplitOverTwoStreams) {
  std::string first = "q 12", second = "34 cm BT (hel";
  std::string third = "lo) Tj ET", last = " EMC";
  PdfObject content, item;
  content.becomeArray(nullptr);
  for (const std::string *s : {&first, &second, &third}) {
    content.arrayAdd(item.becomeStream(memStream(*s)));
  }
  PdfObject notAStream;
  content.arrayAdd(notAStream.initInt(5)); // passed over like an empty stream
  content.arrayAdd(item.becomeStream(memStream(last)));
  std::string messages;
  {
    PdfLexer lexer(nullptr, &content);
    // A number or an operator ends with its stream; a string goes on into the next one.
    EXPECT_EQ(tokens(lexer, &messages),
              (std::vector<std::string>{"cmd q", "int 12", "int 34", "cmd cm", "cmd BT",
                                        "str hello", "cmd Tj", "cmd ET", "cmd EMC", "eof"}));
    // Once the last stream is used up the lexer has no current stream, and the position is
    // reported as -1.
    EXPECT_EQ(lexer.position(), -1);
    EXPECT_EQ(lexer.currentStream(), nullptr);
  }
  EXPECT_EQ(messages, "");
  EXPECT_EQ(content.arrayCount(), 5); // the caller's array is untouched
}

TEST(PdfLexer, ByteOperations) {
  // Offsets: a is 0, CR LF 2 and 3, c 4, CR 6, e 7, LF 9, g 10. CR LF, a lone CR and a lone LF
  // each count as one line end, so the skips land on 4, 7 and 10.
  std::string data = "ab\r\ncd\ref\ngh";
  PdfLexer lexer(nullptr, std::unique_ptr<Stream>(memStream(data)));
  EXPECT_EQ(lexer.peekByte(), 'a');
  EXPECT_EQ(lexer.readByte(), 'a');
  lexer.skipToNextLine();
  EXPECT_EQ(lexer.position(), 4);
  lexer.skipToNextLine();
  EXPECT_EQ(lexer.readByte(), 'e');
  lexer.skipToNextLine();
  EXPECT_EQ(lexer.position(), 10);
  lexer.setPosition(1);
  EXPECT_EQ(lexer.readByte(), 'b');
  // From offset 2 the first three skips go to 4, 7 and 10; the fourth finds no line end after "gh"
  // and has to stop at the end of the input.
  lexer.skipToNextLine();
  lexer.skipToNextLine();
  lexer.skipToNextLine();
  lexer.skipToNextLine(); // at the end
  EXPECT_EQ(lexer.readByte(), -1);
  EXPECT_EQ(lexer.peekByte(), -1);
  EXPECT_TRUE(PdfLexer::isWhiteSpace(0));
  EXPECT_TRUE(PdfLexer::isWhiteSpace('\f'));
  EXPECT_FALSE(PdfLexer::isWhiteSpace('\v'));
  // -1 is what readByte gives at the end of the input; if it counted as white space, a loop
  // skipping white space would not stop there.
  EXPECT_FALSE(PdfLexer::isWhiteSpace(-1));
  EXPECT_FALSE(PdfLexer::isWhiteSpace(0xa0));
}

TEST(PdfLexer, SingleStreamContentKeepsTheCallersReference) {
  std::string data = "1 2";
  PdfObject content;
  content.becomeStream(memStream(data));
  {
    PdfLexer lexer(nullptr, &content);
    std::string messages;
    EXPECT_EQ(tokens(lexer, &messages), (std::vector<std::string>{"int 1", "int 2", "eof"}));
  }
  // The lexer is gone by now, so reading the first byte again shows that it released only its own
  // hold on the stream.
  content.streamRewind();
  EXPECT_EQ(content.streamReadByte(), '1');
}

// A stray '(' or '<' early in a large content stream makes one string token of the rest; it is
// read whole, and in time linear in its length.
TEST(PdfLexer, LongStringTokens) {
  const int size = 8 << 20;
  std::string body(size, 'x');
  for (int i = 0; i < size; i += 4096) {
    // The first byte of each 4096-byte block is a letter that changes from block to block, so a
    // block lost or repeated while the buffer grows changes the result.
    body[i] = static_cast<char>('a' + (i >> 12) % 26);
  }
  std::string literal = "(" + body; // unterminated
  std::string hex = "<";
  static const char digits[] = "0123456789abcdef";
  // Only the first quarter of the body is encoded: 2 MiB of bytes become 4 MiB of digits.
  for (int i = 0; i < size / 4; ++i) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  // The single last digit is padded with zero, which gives the final byte 0xa0.
  hex += "a>";
  struct Case {
    const std::string *input;
    std::string expected;
  } cases[] = {
      {&literal, body},
      {&hex, body.substr(0, size / 4) + "\xa0"},
  };
  for (const Case &c : cases) {
    PdfLexer lexer(nullptr, std::unique_ptr<Stream>(memStream(*c.input)));
    PdfObject t;
    // Captured only to keep the message about the unterminated literal out of the test output.
    testing::internal::CaptureStderr();
    lexer.readToken(&t);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(t.isString());
    ASSERT_EQ(t.stringValue()->length(), static_cast<int>(c.expected.size()));
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing megabytes of text.
    EXPECT_TRUE(std::string(t.stringValue()->chars(), c.expected.size()) == c.expected);
    EXPECT_EQ(t.stringValue()->chars()[c.expected.size()], '\0');
  }
}
