/*
 * Checks PdfParser, first over strings in memory and then over complete PDF files with a
 * cross-reference table. Parsed objects are printed back to text and compared together with the
 * stderr messages, while streams are compared by their decoded bytes. Much of the testing concerns
 * where stream data end. Without a table a bad length gives an error object; with one, the end is
 * found from the "endstream" or "endobj" keyword. The file tests build a temporary PDF, open the
 * table over it and load objects by number, which in turn runs the parser.
 */
#include "pdf/PdfParser.h"

#include "pdf/ByteString.h"
#include "pdf/Decrypt.h"
#include "pdf/PdfLexer.h"
#include "pdf/Stream.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string printed(const PdfObject &obj) {
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  obj.writeTo(f);
  // Closing comes first: only then do data and size describe the complete output. The size is
  // used, not the terminator, so NUL bytes in strings survive.
  std::fclose(f);
  std::string out(data, size);
  std::free(data);
  return out;
}

// A parser without a table over a memory copy of the input.
struct Parse {
  // The stream is given a pointer into the member, not into the argument, so a temporary string
  // may be passed in.
  explicit Parse(const std::string &input) : data(input) {
    PdfObject d;
    d.initNull();
    MemStream *s = new MemStream(data.data(), 0, static_cast<unsigned>(data.size()), &d);
    parser = std::make_unique<PdfParser>(
        nullptr, std::make_unique<PdfLexer>(nullptr, std::unique_ptr<Stream>(s)));
  }
  // The objects up to the end of the input, printed, and the messages.
  std::vector<std::string> all(std::string *messages) {
    std::vector<std::string> out;
    testing::internal::CaptureStderr();
    PdfObject obj;
    // The end object stops the loop and is not part of the result. The limit of 100 ends the loop
    // if the parser never gets to the end.
    while (!parser->readObject(&obj)->isEof() && out.size() < 100) {
      out.push_back(printed(obj));
    }
    *messages = testing::internal::GetCapturedStderr();
    return out;
  }
  // Declared before the parser, so it is destroyed after the parser whose stream was given a
  // pointer to these bytes.
  std::string data;
  std::unique_ptr<PdfParser> parser;
};

std::string readAll(Stream *s) {
  std::string out;
  // Starts from the beginning whatever was read before, so the result is the whole stream.
  s->rewind();
  // An int, because the end mark -1 must stay distinct from the data byte 0xff.
  int c;
  while ((c = s->readByte()) != -1) {
    out.push_back(static_cast<char>(c));
  }
  s->finish();
  return out;
}

} // namespace

// "12 0 R" becomes a reference only when two integers and an R follow each other; "12 0 X" and "12
// R" come out as separate objects. An error token as a dictionary value ends the dictionary, which
// is why the ">>" in "<< /A ) >> 5" appears as an object of its own.
TEST(PdfParser, Objects) {
  using V = std::vector<std::string>;
  // Positions in messages are the lexer's, and the parser reads ahead: the stray 2 in "<< /A 1 2
  // /B 3 >>" lies at offset 8 but is reported at 12, after /B was read. For the long key it is 9
  // bytes up to and including its slash plus 128 characters, so 137.
  struct Case {
    std::string input;
    V expected;
    std::string messages;
  } cases[] = {
      {"<< /Type /Page /Kids [1 0 R 22 5 R] /Val -3.5 /S (a b) /N null /B true /Nested << /X "
       "[[1] [] <41>] >> >>",
       V{"<< /Type /Page /Kids [1 0 R 22 5 R] /Val -3.5 /S (a b) /N null /B true /Nested << /X "
         "[[1] [] (A)] >> >>"},
       ""},
      {"12 0 R 12 0 X 12 R", V{"12 0 R", "12", "0", "X", "12", "R"}, ""},
      {"[1 2", V{"[1 2]"}, "Error: End of file inside array\n"},
      {"<< /A 1 2 /B 3 >>", V{"<< /A 1 /B 3 >>"},
       "Error (12): Dictionary key must be a name object\n"},
      {"<< /A 1 /A 2 >>", V{"<< /A 1 /A 2 >>"}, ""},
      {"<< /A", V{"<< >>"}, "Error: End of file inside dictionary\n"},
      {"<< /A ) >> 5", V{"<< >>", ">>", "5"}, "Error (7): Illegal character ')'\n"},
      {"<< /A [1 2 << /B (abc", V{"<< /A [1 2 << /B (abc) >>] >>"},
       "Error: Unterminated string\nError: End of file inside dictionary\n"
       "Error: End of file inside array\nError: End of file inside dictionary\n"},
      {"obj endobj true", V{"obj", "endobj", "true"}, ""},
      // a key longer than a name may be stays one key, cut to its first 127 bytes
      {"<< /A 1 /" + std::string(127, 'F') + std::string(63, 'x') + " 5 0 R /Other 2 >>",
       V{"<< /A 1 /" + std::string(127, 'F') + " 5 0 R /Other 2 >>"},
       "Error (137): Name token too long\n"},
  };
  for (const Case &c : cases) {
    Parse p(c.input);
    std::string messages;
    EXPECT_EQ(p.all(&messages), c.expected) << c.input;
    EXPECT_EQ(messages, c.messages) << c.input;
  }
}

TEST(PdfParser, DuplicateKeysAnswerWithTheFirst) {
  Parse p("<< /K 1 /K 2 >>");
  PdfObject d, v;
  p.parser->readObject(&d);
  EXPECT_EQ(d.dictGetResolved("K", &v)->intValue(), 1);
}

TEST(PdfParser, NestingIsBounded) {
  using V = std::vector<std::string>;
  // Exactly at the limit: 256 levels are read without a message.
  std::string ok = std::string(256, '[') + std::string(256, ']');
  std::string messages;
  EXPECT_EQ(Parse(ok).all(&messages), V{ok});
  EXPECT_EQ(messages, "");

  // The 257th level is skipped whole and read as an error object.
  std::string deep = std::string(256, '[') + "[1 [2] << /A [3] >>]" + std::string(256, ']') + " 7";
  // The 7 is read as its own object only if the brackets inside the skipped level were matched up
  // correctly. The position 258 is 257 opening brackets plus the 1 that was read ahead.
  EXPECT_EQ(Parse(deep).all(&messages),
            (V{std::string(256, '[') + "<error>" + std::string(256, ']'), "7"}));
  EXPECT_EQ(messages, "Error (258): Too many nested arrays and dictionaries\n");

  // Hostile depths end with a report, not a crash.
  for (std::string unit : {"[", "<< /K [", "<< /K ", "[<</A"}) {
    // The units mix arrays and dictionaries because both count towards the same limit. With 100000
    // repeats, a parser that recursed once for each level could run out of stack.
    std::string input;
    for (int i = 0; i < 100000; ++i) {
      input += unit;
    }
    Parse p(input);
    PdfObject obj;
    testing::internal::CaptureStderr();
    p.parser->readObject(&obj);
    std::string out = testing::internal::GetCapturedStderr();
    // Searches for the one message instead of comparing the whole text, since unclosed containers
    // can produce others at the end of the input.
    EXPECT_NE(out.find("Too many nested arrays and dictionaries"), std::string::npos) << unit;
    EXPECT_FALSE(obj.isNone());
  }
}

TEST(PdfParser, StreamWithLength) {
  Parse p("<< /Length 5 >>\nstream\nhello\nendstream\nendobj");
  PdfObject obj, next;
  testing::internal::CaptureStderr();
  p.parser->readObject(&obj);
  // The second read shows that the parser consumed "endstream" and goes on right behind it, at
  // "endobj".
  p.parser->readObject(&next);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(obj.isStream());
  EXPECT_EQ(readAll(obj.streamValue()), "hello");
  PdfObject len;
  obj.streamValue()->streamDict()->getRaw("Length", &len);
  EXPECT_EQ(len.intValue(), 5);
  EXPECT_TRUE(next.isCmdEqual("endobj"));
}

TEST(PdfParser, StreamLineEnds) {
  // If only the CR of a CR LF pair were skipped, the data would start with LF and the length of 3
  // would cut off the c.
  for (std::string eol : {"\r\n", "\n", "\r"}) {
    Parse p("<</Length 3>>stream" + eol + "abc" + eol + "endstream");
    PdfObject obj;
    p.parser->readObject(&obj);
    ASSERT_TRUE(obj.isStream());
    EXPECT_EQ(readAll(obj.streamValue()), "abc");
  }
}

TEST(PdfParser, ShortLengthGrowsBy5000) {
  // 6011 bytes, longer than the declared length 3 plus the extension of 5000. The data therefore
  // end after 5003 bytes, inside the body and before the real "endstream".
  std::string body = "hello world" + std::string(6000, 'x');
  Parse p("<< /Length 3 >>\nstream\n" + body + "\nendstream");
  PdfObject obj;
  testing::internal::CaptureStderr();
  p.parser->readObject(&obj);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("Missing 'endstream'"), std::string::npos);
  ASSERT_TRUE(obj.isStream());
  EXPECT_EQ(readAll(obj.streamValue()), body.substr(0, 5003));
}

TEST(PdfParser, BadLengths) {
  struct Case {
    const char *what;
    std::string dict;
  } cases[] = {
      {"missing", "<< >>"},
      {"real", "<< /Length 5.0 >>"},
      {"negative", "<< /Length -5 >>"},
      {"reference without a table", "<< /Length 8 0 R >>"},
      {"reference to the object itself", "<< /Length 7 0 R >>"},
  };
  for (const Case &c : cases) {
    Parse p(c.dict + "\nstream\nhello\nendstream");
    PdfObject obj;
    testing::internal::CaptureStderr();
    // The last two arguments are the number and generation of the object being read. With 7 and 0
    // the case "/Length 7 0 R" refers to the very object under way.
    p.parser->readObject(&obj, nullptr, 0, 7, 0);
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(obj.isError()) << c.what;
    // reported at the start of the data
    std::string position = std::to_string(c.dict.size() + 8);
    // The 8 added to the dictionary's size is the line end, the six letters of "stream" and the
    // line end after it.
    EXPECT_EQ(messages, "Error (" + position + "): Bad 'Length' attribute in stream\n") << c.what;
  }
}

// An unknown filter still yields a stream object, but one without data. The stream underneath is
// kept and starts at offset 35, right after the "stream" line, which is also the position in the
// message.
TEST(PdfParser, StreamFiltersAreApplied) {
  Parse p("<< /Length 2 /Filter /Foo >>stream\nab\nendstream");
  PdfObject obj;
  testing::internal::CaptureStderr();
  p.parser->readObject(&obj);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages, "Error (35): Unknown filter 'Foo'\n");
  ASSERT_TRUE(obj.isStream());
  EXPECT_EQ(obj.streamValue()->streamKind(), kStreamOther);
  EXPECT_EQ(readAll(obj.streamValue()), "");
  EXPECT_EQ(obj.streamValue()->baseStream()->getStart(), 35u);
}

TEST(PdfParser, InlineImageDataIsNotTokenised) {
  // The image bytes are chosen to do harm if tokenised: a stray ')' gives an error message and
  // "<<" opens a dictionary.
  std::string data = "BI /W 2 /H 1 ID \x01)<<\xff\n EI Q";
  Parse p(data);
  PdfObject obj;
  testing::internal::CaptureStderr();
  std::vector<std::string> before;
  // Reads exactly up to "ID". The parser must not have read ahead past it, because the bytes that
  // follow are raw data.
  for (int i = 0; i < 6; ++i) {
    before.push_back(printed(*p.parser->readObject(&obj)));
  }
  EXPECT_EQ(before, (std::vector<std::string>{"BI", "/W", "2", "/H", "1", "ID"}));
  // The interpreter reads the data itself from the lexer's stream, up to "EI".
  Stream *s = p.parser->currentStream();
  ASSERT_NE(s, nullptr);
  std::string image;
  // Six bytes: 0x01, ')', two '<', 0xff and LF. The space after "ID" is already gone at this
  // point.
  for (int i = 0; i < 6; ++i) {
    image.push_back(static_cast<char>(s->readByte()));
  }
  EXPECT_EQ(image, "\x01)<<\xff\n");
  std::vector<std::string> after;
  while (!p.parser->readObject(&obj)->isEof()) {
    after.push_back(printed(obj));
  }
  EXPECT_EQ(after, (std::vector<std::string>{"EI", "Q"}));
  // The capture has been open since before the first object, so a message caused by reading image
  // bytes as tokens would show up here.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PdfParser, DecryptsStringsAndStreams) {
  const unsigned char key[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
  // The cipher is its own inverse, so the decryptor also serves to encrypt. A new one is made for
  // each text because its state moves on with each byte, and the key, object number 12 and
  // generation 0 must match those given to readObject below.
  auto encrypt = [&key](const std::string &plain) {
    StreamDecryptor rc4(key, 5, 12, 0);
    std::string out;
    for (char c : plain) {
      out.push_back(static_cast<char>(rc4.decodeByte(static_cast<unsigned char>(c))));
    }
    return out;
  };
  // Ciphertext may contain parentheses or backslashes, which would need escaping in a literal
  // string; hex digits avoid that.
  auto hex = [](const std::string &bytes) {
    std::string out = "<";
    char buf[3];
    for (char c : bytes) {
      // Without the cast a byte from 0x80 up could be negative and print as more than two digits,
      // which do not fit into the buffer.
      std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(c));
      out += buf;
    }
    return out + ">";
  };
  std::string secret = "secret text", data = "BT (x) Tj ET";
  std::string cipher = encrypt(data);
  Parse p("[" + hex(encrypt(secret)) + " /Name 3] << /Length " + std::to_string(cipher.size()) +
          " >>\nstream\n" + cipher + "\nendstream");
  PdfObject arr, str, item;
  p.parser->readObject(&arr, key, 5, 12, 0);
  // The string comes back as plain text, while the name and the number in the same array are left
  // as they are.
  EXPECT_EQ(printed(arr), "[(" + secret + ") /Name 3]");
  p.parser->readObject(&str, key, 5, 12, 0);
  ASSERT_TRUE(str.isStream());
  EXPECT_EQ(readAll(str.streamValue()), data);
}

// Streams read through a cross-reference table.
#include "pdf/XrefTable.h"

namespace {

// A PDF file made of the given object bodies (numbered from 1); with withXref a classic
// table and "startxref", otherwise only a trailer, so that the table is rebuilt.
struct PdfFile {
  // Writes the whole file into a string first, because the table needs the byte offset of each
  // object and "startxref" needs that of the table. The string then goes to a temporary file, over
  // which the stream and the table are opened.
  PdfFile(const std::vector<std::string> &bodies, bool withXref) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
      // Taken before the object is appended, so the offset points at the object's number.
      offsets.push_back(pdf.size());
      pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    size_t xrefOffset = pdf.size();
    if (withXref) {
      // Entry 0 is the head of the free list, so the table and /Size count one more than there are
      // bodies.
      pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
      char line[32];
      for (size_t off : offsets) {
        // Each entry is exactly 20 bytes long, with the space before the line feed included: 10
        // digits, 5 digits, the letter, two separating spaces and the two-byte line end.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
      }
    }
    pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\n";
    if (withXref) {
      pdf += "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    }
    f = std::tmpfile();
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    // Brings the buffered bytes into the file before the stream starts to read it.
    std::fflush(f);
    PdfObject d;
    d.initNull();
    base = std::make_unique<FileStream>(f, 0, false, 0, &d);
    testing::internal::CaptureStderr();
    xref = std::make_unique<XrefTable>(base.get());
    opening = testing::internal::GetCapturedStderr();
  }
  // The table holds a plain pointer to the base stream, which in turn reads from f, so they go in
  // the reverse order of their making.
  ~PdfFile() {
    xref.reset();
    base.reset();
    std::fclose(f);
  }
  // Loads object n; the messages go to *messages.
  PdfObject *load(int n, PdfObject *dst, std::string *messages) {
    // Covers only the loading; messages written later, while the stream's data are read, are not
    // part of the result.
    testing::internal::CaptureStderr();
    xref->loadObject(n, 0, dst);
    *messages = testing::internal::GetCapturedStderr();
    return dst;
  }
  FILE *f;
  std::unique_ptr<FileStream> base;
  std::unique_ptr<XrefTable> xref;
  // Messages written while the table was read or rebuilt.
  std::string opening;
};

std::string streamBody(const std::string &length, const std::string &data) {
  return "<< /Length " + length + " >>\nstream\n" + data + "\nendstream";
}

} // namespace

TEST(PdfParser, IndirectLengthResolvesThroughTheTable) {
  // Object 2 takes its length from object 3, the integer 5, which matches the five bytes of
  // "hello".
  PdfFile file({"<< /Type /Catalog >>", streamBody("3 0 R", "hello"), "5"}, true);
  ASSERT_TRUE(file.xref->ok());
  PdfObject obj;
  std::string messages;
  file.load(2, &obj, &messages);
  EXPECT_EQ(messages, "");
  ASSERT_TRUE(obj.isStream());
  EXPECT_EQ(readAll(obj.streamValue()), "hello");
}

TEST(PdfParser, LengthsThatWouldReadTheirOwnObjectAgain) {
  std::vector<std::string> bodies = {
      "<< /Type /Catalog >>",
      streamBody("2 0 R", "self"), // 2: its own length
      streamBody("4 0 R", "one"),  // 3 and 4: each other's lengths
      streamBody("3 0 R", "two"),
  };
  // 5 .. 24: each length is the next object, so loading one loads the rest of the chain
  // (and its length is a stream, not an int); the last length is an int
  for (int n = 5; n < 25; ++n) {
    // Object n names object n + 1 as its length, so object 5 leads through the whole chain up to
    // object 24.
    bodies.push_back(streamBody(std::to_string(n + 1) + " 0 R", "chain"));
  }
  // Becomes object 25, the length of object 24, and equals the five bytes of "chain".
  bodies.push_back("5");
  PdfFile file(bodies, true);
  ASSERT_TRUE(file.xref->ok());
  // Such a length is reported and not used: the data end at their "endstream".
  for (int n : {2, 3, 4, 5}) {
    PdfObject obj;
    std::string messages;
    file.load(n, &obj, &messages);
    ASSERT_TRUE(obj.isStream()) << n;
    EXPECT_EQ(readAll(obj.streamValue()), n == 2   ? "self"
                                          : n == 3 ? "one"
                                          : n == 4 ? "two"
                                                   : "chain");
    EXPECT_NE(messages.find("Bad 'Length' attribute in stream"), std::string::npos) << n;
  }
  // The end of the chain still loads.
  PdfObject obj;
  std::string messages;
  // Object 24 has a usable length, and loading the others before it must not have spoilt that.
  file.load(24, &obj, &messages);
  ASSERT_TRUE(obj.isStream()) << messages;
  EXPECT_EQ(readAll(obj.streamValue()), "chain");
}

// With a rebuilt table the data run up to "endstream" and keep the line end before it, even if the
// length is a valid but wrong number: object 2 declares 3 and gives all 12 bytes. Only the
// negative length and the string are reported as bad.
TEST(PdfParser, RebuiltTableCutsStreamsAtEndstream) {
  PdfFile file({"<< /Type /Catalog >>", streamBody("3", "hello world"),
                streamBody("-4", "negative"), streamBody("(x)", "string")},
               false);
  ASSERT_TRUE(file.xref->ok());
  EXPECT_NE(file.opening.find("attempting to reconstruct"), std::string::npos);
  struct Case {
    int object;
    const char *data;
    bool badLength;
  } cases[] = {{2, "hello world\n", false}, {3, "negative\n", true}, {4, "string\n", true}};
  for (const Case &c : cases) {
    PdfObject obj;
    std::string messages;
    file.load(c.object, &obj, &messages);
    ASSERT_TRUE(obj.isStream()) << c.object;
    EXPECT_EQ(readAll(obj.streamValue()), c.data);
    EXPECT_EQ(messages.find("Missing 'endstream'"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("Bad 'Length'") != std::string::npos, c.badLength) << messages;
  }
}

// A stream of the file whose "Length" is missing, unusable or wrong: its data end at the
// "endstream" keyword (less the line end before it), else at the object's "endobj"; the
// message stays.
TEST(PdfParser, StreamDataEndAtEndstreamWhenTheLengthDoesNotTell) {
  // The two flags tell the kinds of failure apart: badLength when the length is missing or no
  // usable number, missingEndstream when it is a usable number but no "endstream" follows at that
  // place. "No endstream, endobj" has both. The keyword must stand as a whole word, so
  // "endstreams" does not end the data.
  struct Case {
    const char *what;
    std::string body;
    std::string data;
    bool badLength;
    bool missingEndstream;
  } cases[] = {
      {"no Length", "<< >>\nstream\nhello\nendstream", "hello", true, false},
      {"real Length", "<< /Length 5.0 >>\nstream\nhello\nendstream", "hello", true, false},
      {"string Length", "<< /Length (5) >>\nstream\nhello\nendstream", "hello", true, false},
      {"Length of a missing object", "<< /Length 99 0 R >>\nstream\nhello\nendstream", "hello",
       true, false},
      {"negative Length", "<< /Length -3 >>\nstream\nhello\nendstream", "hello", true, false},
      {"Length too short", "<< /Length 3 >>\nstream\nhello\nendstream", "hello", false, true},
      {"Length past the object", "<< /Length 60 >>\nstream\nhello\nendstream", "hello", false,
       true},
      {"CR LF line ends", "<< >>\r\nstream\r\nhello\r\nendstream", "hello", true, false},
      {"empty data", "<< >>\nstream\n\nendstream", "", true, false},
      {"keyword right after the stream line", "<< >>\nstream\nendstream", "", true, false},
      {"keyword inside a longer word", "<< >>\nstream\nab endstreams cd\nendstream",
       "ab endstreams cd", true, false},
      {"no endstream, endobj", "<< >>\nstream\nhello", "hello", true, true},
      {"no endstream, Length too short", "<< /Length 2 >>\nstream\nhello", "hello", false, true},
  };
  std::vector<std::string> bodies = {"<< /Type /Catalog >>"};
  for (const Case &c : cases) {
    bodies.push_back(c.body);
  }
  bodies.push_back("(after)");
  PdfFile file(bodies, true);
  ASSERT_TRUE(file.xref->ok());
  // Any message here could mean that the table had been rebuilt, in which case streams end by
  // other rules and the cases below would test something else.
  ASSERT_EQ(file.opening, "");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    PdfObject obj;
    std::string messages;
    // Bodies are numbered from 1 and the catalog is the first, so case i is object i + 2.
    file.load(static_cast<int>(i) + 2, &obj, &messages);
    ASSERT_TRUE(obj.isStream()) << c.what << ": " << messages;
    EXPECT_EQ(readAll(obj.streamValue()), c.data) << c.what;
    // Compared with the flag in both directions, so an unexpected message fails as well as an
    // expected one that is absent.
    EXPECT_EQ(messages.find("Bad 'Length' attribute in stream") != std::string::npos, c.badLength)
        << c.what << ": " << messages;
    EXPECT_EQ(messages.find("Missing 'endstream'") != std::string::npos, c.missingEndstream)
        << c.what << ": " << messages;
  }
  // The object after them is read as usual.
  PdfObject after;
  std::string messages;
  // The "(after)" string follows the last case. The search for the end of that stream's data,
  // which has no "endstream" of its own, must not upset the loading of this object.
  file.load(static_cast<int>(std::size(cases)) + 2, &after, &messages);
  ASSERT_TRUE(after.isString());
}
