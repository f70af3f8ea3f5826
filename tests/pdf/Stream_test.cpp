/*
 * Checks the byte streams over files, memory and other streams, and the factory that stacks
 * decoders on them as a stream dictionary asks. The first tests cover positions, limits,
 * sub-streams, line reading and decryption. The later ones fill a Dict, let build apply its
 * filters to a memory stream and compare the resulting chain, from the outermost decoder to the
 * base, together with the captured error text. Readers call rewind before the first byte and
 * finish at the end; on a file this pair also saves and restores the shared file position.
 */
#include "pdf/Stream.h"

#include "codecs/CCITTFaxStream.h"
#include "pdf/ByteString.h"
#include "pdf/Decrypt.h"
#include "pdf/Memory.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A temporary file holding the given bytes, closed with the fixture.
struct TempFile {
  // Standard I/O needs a flush or a seek between writing and reading the same FILE. The streams
  // built on f do not close it, so the fixture has to outlive them; in the tests it is declared
  // first and therefore destroyed last.
  explicit TempFile(const std::string &bytes) {
    f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
  }
  ~TempFile() { std::fclose(f); }
  FILE *f;
};

// Reads from the current position without rewinding, so it returns just what is left. The result
// of readByte stays an int until the test against -1, which keeps a data byte of ff apart from the
// end.
std::string readAll(Stream *s) {
  std::string out;
  int c;
  while ((c = s->readByte()) != -1) {
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Returns its argument, so a null dictionary can be prepared inside the constructor call that
// needs it.
PdfObject *noDict(PdfObject *o) {
  return o->initNull();
}

// The character at offset i is the last digit of i, so a byte read from offset 42 must be '2'.
std::string digits(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s.push_back(static_cast<char>('0' + i % 10));
  }
  return s;
}

} // namespace

TEST(FileStream, LimitedRangeInsideABlock) {
  TempFile tf(digits(1000));
  PdfObject d;
  FileStream s(tf.f, 300, true, 37, noDict(&d));
  s.rewind();
  std::string got = readAll(&s);
  EXPECT_EQ(got, digits(1000).substr(300, 37));
  // Positions are offsets in the file, not in the range: 300 + 37 = 337.
  EXPECT_EQ(s.position(), 337);
  EXPECT_EQ(s.readByte(), -1); // stays at the end
  s.finish();

  // With the limit switched off, the length of 0 is ignored and the stream runs to the end of the
  // file.
  FileStream all(tf.f, 0, false, 0, noDict(&d));
  all.rewind();
  EXPECT_EQ(readAll(&all), digits(1000)); // several 256-byte blocks
  all.finish();
}

TEST(FileStream, RewindSavesAndFinishRestoresTheSharedPosition) {
  TempFile tf(digits(600));
  PdfObject d;
  FileStream outer(tf.f, 0, false, 0, noDict(&d));
  outer.rewind();
  for (int i = 0; i < 10; ++i) {
    outer.readByte(); // the first block is read: the FILE is now at 256
  }
  BaseStream *inner = outer.makeSubStream(500, true, 5, noDict(&d));
  // The inner rewind saves file position 256 before it seeks to 500. The outer stream still holds
  // bytes 10 to 255 in its buffer and will fetch its next block from wherever the FILE then
  // stands, so the inner finish must put 256 back. Without that, the outer stream would go on from
  // the wrong offset.
  inner->rewind();
  EXPECT_EQ(readAll(inner), "01234");
  inner->finish();
  EXPECT_EQ(std::ftell(tf.f), 256);
  delete inner;
  std::string rest = readAll(&outer);
  EXPECT_EQ(rest, digits(600).substr(10));
  outer.finish();
}

TEST(FileStream, SetPos) {
  TempFile tf(digits(100));
  PdfObject d;
  FileStream s(tf.f, 0, false, 0, noDict(&d));
  s.rewind();
  s.setPos(42);
  EXPECT_EQ(s.position(), 42);
  EXPECT_EQ(s.readByte(), '2');
  // A negative direction counts back from the end: 100 - 10 = 90. A distance larger than the file
  // stops at offset 0.
  s.setPos(10, -1);
  EXPECT_EQ(s.position(), 90);
  EXPECT_EQ(s.readByte(), '0');
  s.setPos(5000, -1); // larger than the file
  EXPECT_EQ(s.position(), 0);
  EXPECT_EQ(s.readByte(), '0');
  // The start moves from 0 to 3, and a later rewind goes to the new start.
  s.moveStart(3);
  EXPECT_EQ(s.getStart(), 3u);
  s.rewind();
  EXPECT_EQ(s.readByte(), '3');
  s.finish();
}

// The size includes the closing zero, so a buffer of 2 takes one character at a time. In the
// second case 'b' fills the buffer before the line end is seen, and the CR LF that follows is then
// returned as an empty line. A line feed at the very end of the input does not add another line,
// and empty input gives null at once.
TEST(Stream, ReadLine) {
  struct Case {
    std::string input;
    int size;
    std::vector<std::string> lines;
  } cases[] = {
      {"ab\r\ncd", 256, {"ab", "cd"}},
      {"ab\r\ncd", 2, {"a", "b", "", "c", "d"}},
      {"x\ry\n\nz\n", 256, {"x", "y", "", "z"}},
      {"", 256, {}},
  };
  for (const Case &c : cases) {
    PdfObject d;
    MemStream s(const_cast<char *>(c.input.data()), 0, static_cast<unsigned>(c.input.size()),
                noDict(&d));
    s.rewind();
    std::vector<std::string> got;
    std::vector<char> buf(c.size);
    while (char *line = s.readLine(buf.data(), c.size)) {
      got.push_back(line);
    }
    EXPECT_EQ(got, c.lines) << c.input << " / " << c.size;
  }
}

TEST(MemStream, PositionsAndSubStreams) {
  std::string data = digits(50);
  PdfObject d;
  // Start and length are 10 and 20, yet positions count from the beginning of the buffer, so the
  // valid ones run from 10 to 30, where 30 is the end.
  MemStream s(data.data(), 10, 20, noDict(&d)); // bytes 10 .. 29
  s.rewind();
  EXPECT_EQ(s.position(), 10);
  EXPECT_EQ(readAll(&s), data.substr(10, 20));
  s.setPos(0);
  EXPECT_EQ(s.position(), 10); // clamped to the start
  s.setPos(100);
  EXPECT_EQ(s.position(), 30); // and to the end
  s.setPos(5, -1);
  EXPECT_EQ(s.position(), 25);

  // Sub-stream starts are buffer offsets as well, not distances from the parent's start. From 25,
  // a request for 100 bytes leaves 30 - 25 = 5; without a limit, 12 leaves 18; and a start of 40
  // lies past the end and gives an empty stream.
  std::unique_ptr<BaseStream> sub(s.makeSubStream(25, true, 100, noDict(&d)));
  sub->rewind();
  EXPECT_EQ(readAll(sub.get()), data.substr(25, 5)); // clipped at the parent's end
  std::unique_ptr<BaseStream> open(s.makeSubStream(12, false, 0, noDict(&d)));
  open->rewind();
  EXPECT_EQ(readAll(open.get()), data.substr(12, 18));
  std::unique_ptr<BaseStream> past(s.makeSubStream(40, true, 5, noDict(&d)));
  past->rewind();
  EXPECT_EQ(readAll(past.get()), "");

  // The start moves from 10 to 14. The read position, which was 25, moves along with it: the next
  // read begins at 14 without a rewind.
  s.moveStart(4);
  EXPECT_EQ(s.getStart(), 14u);
  EXPECT_EQ(readAll(&s), data.substr(14, 16));
}

TEST(MemStream, DecryptionMatchesTheFileStream) {
  const unsigned char key[5] = {1, 2, 3, 4, 5};
  std::string plain = "BT /F1 12 Tf (secret text) Tj ET\n" + digits(300);
  std::string cipher = plain;
  // Encryption and decryption are the same operation here, so running the decryptor over plain
  // text produces the test's cipher text.
  StreamDecryptor enc(key, 5, 7, 0);
  for (char &c : cipher) {
    c = static_cast<char>(enc.decodeByte(static_cast<unsigned char>(c)));
  }
  // If the decryptor changed nothing, the comparisons below would hold without proving anything.
  ASSERT_NE(cipher, plain);

  PdfObject d;
  MemStream m(cipher.data(), 0, static_cast<unsigned>(cipher.size()), noDict(&d));
  m.enableDecryption(key, 5, 7, 0);
  m.rewind();
  EXPECT_EQ(readAll(&m), plain);
  // The second pass has to restart the key stream as well as the position, or the same bytes would
  // be combined with later key bytes and come out as garbage.
  m.rewind();
  EXPECT_EQ(readAll(&m), plain);

  TempFile tf("junk" + cipher);
  // The data begins at offset 4, behind "junk". The key stream must begin with the first byte of
  // the range, not with the first byte of the file.
  FileStream f(tf.f, 4, true, static_cast<unsigned>(cipher.size()), noDict(&d));
  f.enableDecryption(key, 5, 7, 0);
  f.rewind();
  EXPECT_EQ(readAll(&f), plain);
  f.rewind(); // the decryptor starts again
  EXPECT_EQ(readAll(&f), plain);
  f.finish();
}

TEST(EmbedStream, LimitedAndUnlimited) {
  std::string data = "inline-image-bytes EI";
  PdfObject d;
  MemStream content(data.data(), 0, static_cast<unsigned>(data.size()), noDict(&d));
  content.rewind();
  {
    // The embedded stream consumes bytes of content itself. Peeking at the limit must give -1
    // without taking a seventh byte, since the second stream below has to begin with the '-' that
    // follows "inline".
    EmbedStream e(&content, noDict(&d), true, 6);
    EXPECT_EQ(e.streamKind(), content.streamKind());
    EXPECT_EQ(e.peekByte(), 'i');
    EXPECT_EQ(readAll(&e), "inline");
    EXPECT_EQ(e.peekByte(), -1);
    EXPECT_EQ(e.position(), 6);
  }
  EmbedStream rest(&content, noDict(&d), false, 0);
  EXPECT_EQ(readAll(&rest), "-image-bytes EI");

  testing::internal::CaptureStderr();
  // An embedded stream cannot seek or be divided. These calls report an error and carry on, with
  // null or 0 as the result where one is needed.
  rest.setPos(3);
  EXPECT_EQ(rest.makeSubStream(0, false, 0, noDict(&d)), nullptr);
  EXPECT_EQ(rest.getStart(), 0u);
  rest.moveStart(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Internal: called setPos() on EmbedStream\n"
            "Error: Internal: called makeSubStream() on EmbedStream\n"
            "Error: Internal: called getStart() on EmbedStream\n"
            "Error: Internal: called moveStart() on EmbedStream\n");
}

// Stream dictionaries for the filter factory.
namespace {

// Builds a dictionary by chained calls: each method returns the same Dict, so several entries fit
// in one statement. Keys and names are handed over as fresh copies made by memDupString.
struct Dict {
  PdfObject obj;
  Dict() { obj.becomeDict(nullptr); }
  Dict &name(const char *key, const char *value) {
    PdfObject v;
    v.initName(memDupString(value));
    obj.dictAdd(memDupString(key), &v);
    return *this;
  }
  Dict &integer(const char *key, int value) {
    PdfObject v;
    v.initInt(value);
    obj.dictAdd(memDupString(key), &v);
    return *this;
  }
  Dict &boolean(const char *key, bool value) {
    PdfObject v;
    v.initBool(value);
    obj.dictAdd(memDupString(key), &v);
    return *this;
  }
  Dict &add(const char *key, PdfObject *value) {
    obj.dictAdd(memDupString(key), value);
    return *this;
  }
};

// An array of names, numbers (strings starting with a digit) and nulls ("null").
PdfObject *array(PdfObject *dst, std::vector<std::string> items) {
  dst->becomeArray(nullptr);
  for (const std::string &s : items) {
    PdfObject v;
    // The first character decides the kind, so {"Fl", "7", "A85"} becomes a name, the integer 7
    // and a name. The cast is needed because isdigit is undefined for negative char values.
    if (s == "null") {
      v.initNull();
    } else if (isdigit(static_cast<unsigned char>(s[0]))) {
      v.initInt(std::atoi(s.c_str()));
    } else {
      v.initName(memDupString(s.c_str()));
    }
    dst->arrayAdd(&v);
  }
  return dst;
}

// The kinds of the chain from the outermost stream down to the base.
std::vector<int> chain(Stream *s) {
  std::vector<int> kinds;
  while (true) {
    kinds.push_back(s->streamKind());
    // A stream that is not a FilterStream ends the walk, and its kind has already been recorded,
    // so the base is the last entry. An end-of-data stream is a filter too and shows up as
    // kStreamOther in front of the base or between decoders.
    FilterStream *f = dynamic_cast<FilterStream *>(s);
    if (!f) {
      break;
    }
    s = f->sourceStream();
  }
  return kinds;
}

// Owns the whole chain through top: deleting the outermost stream has to release the filters below
// it and the base. The destructor body runs before the members are destroyed, so data is still
// there when the streams over it go.
struct Built {
  std::string data = "0123456789";
  Stream *top = nullptr;
  std::string messages;
  std::vector<int> kinds;
  ~Built() { delete top; }
};

// Applies the filters of the dictionary to a MemStream positioned at byte 4.
void build(Built &b, Dict &dict) {
  // The base stream gets a copy of the dictionary, while the original stays with the caller and is
  // passed to applyFilters.
  PdfObject d;
  dict.obj.copyTo(&d);
  MemStream *base = new MemStream(b.data.data(), 0, 10, &d);
  // This position appears as the 4 in the expected "Error (4)" messages.
  base->setPos(4);
  // Capturing surrounds just applyFilters, so messages holds what the factory reported and nothing
  // from later reads.
  testing::internal::CaptureStderr();
  b.top = base->applyFilters(&dict.obj);
  b.messages = testing::internal::GetCapturedStderr();
  b.kinds = chain(b.top);
}

} // namespace

TEST(Stream, ApplyFiltersBuildsTheChain) {
  using K = std::vector<int>;
  // Filters are applied in the order of the array, so the last one named ends up outermost and
  // comes first in kinds.
  struct Case {
    const char *what;
    void (*fill)(Dict &);
    K kinds;
    const char *messages;
  } cases[] = {
      {"no filter", [](Dict &) {}, K{kStreamOther}, ""},
      {"single name", [](Dict &d) { d.name("Filter", "FlateDecode"); },
       K{kStreamFlate, kStreamOther}, ""},
      {"abbreviation F and Fl", [](Dict &d) { d.name("F", "Fl"); }, K{kStreamFlate, kStreamOther},
       ""},
      {"every decoder name",
       [](Dict &d) {
         PdfObject a;
         d.add("Filter", array(&a, {"AHx", "ASCII85Decode", "LZW", "RL", "CCF", "DCT",
                                    "JBIG2Decode", "JPXDecode", "RunLengthDecode"}));
       },
       K{kStreamRunLength, kStreamJpx, kStreamJbig2, kStreamDct, kStreamCcittFax, kStreamRunLength,
         kStreamLzw, kStreamAscii85, kStreamAsciiHex, kStreamOther},
       ""},
      {"unknown name", [](Dict &d) { d.name("Filter", "Crypt"); }, K{kStreamOther, kStreamOther},
       "Error (4): Unknown filter 'Crypt'\n"},
      {"number in the array",
       [](Dict &d) {
         PdfObject a;
         // A bad element does not stop the construction. An end-of-data stream takes the place of
         // the 7, and A85 is still put on top of it.
         d.add("Filter", array(&a, {"Fl", "7", "A85"}));
       },
       K{kStreamAscii85, kStreamOther, kStreamFlate, kStreamOther}, "Error (4): Bad filter name\n"},
      {"string filter",
       [](Dict &d) {
         PdfObject s;
         // A filter entry that is neither a name nor an array leaves the base unwrapped, which is
         // why kinds has a single entry here but two for an unknown name.
         d.add("Filter", s.initString(new ByteString("FlateDecode")));
       },
       K{kStreamOther}, "Error (4): Bad 'Filter' attribute in stream\n"},
      {"empty array",
       [](Dict &d) {
         PdfObject a;
         d.add("Filter", array(&a, {}));
       },
       K{kStreamOther}, ""},
  };
  for (const Case &c : cases) {
    Dict d;
    c.fill(d);
    Built b;
    build(b, d);
    EXPECT_EQ(b.kinds, c.kinds) << c.what;
    EXPECT_EQ(b.messages, c.messages) << c.what;
    // Decoders in place of real ones yield nothing; the chain reads and finishes cleanly.
    b.top->rewind();
    b.top->finish();
  }
}

TEST(Stream, TooManyFiltersEndTheData) {
  Dict d;
  PdfObject a;
  // The factory must stop at its limit instead of building 100000 nested streams. The end-of-data
  // stream goes on top of the 64 decoders, so a reader meets the end at once, and the message is
  // printed a single time.
  d.add("Filter", array(&a, std::vector<std::string>(100000, "AHx")));
  Built b;
  build(b, d);
  EXPECT_EQ(b.kinds.size(), 66u); // 64 decoders, the end-of-data stream and the base
  EXPECT_EQ(b.kinds[0], kStreamOther);
  EXPECT_EQ(b.messages, "Error (4): Too many filters in stream\n");
}

static CCITTFaxStream *fax(Stream *s) {
  return dynamic_cast<CCITTFaxStream *>(s);
}

TEST(Stream, FilterParametersByIndex) {
  // Filter [/CCF /CCF], DecodeParms [null << /K -1 /Columns 100 ... >>]
  Dict d;
  PdfObject filters, params, second;
  d.add("Filter", array(&filters, {"CCF", "CCITTFaxDecode"}));
  Dict p2;
  p2.integer("K", -1).integer("Columns", 100).integer("Rows", 7).boolean("EndOfBlock", false);
  p2.boolean("BlackIs1", true).boolean("EndOfLine", true).boolean("EncodedByteAlign", true);
  array(&params, {"null"});
  // Parameters pair with filters by index. This entry has index 1 and so belongs to the second
  // filter, the outer decoder; the null at index 0 leaves the inner one with its defaults.
  params.arrayAdd(&p2.obj);
  d.add("DecodeParms", &params);
  Built b;
  build(b, d);
  // This has to be an ASSERT: on a chain of another shape the casts below would give null and then
  // be dereferenced.
  ASSERT_EQ(b.kinds, (std::vector<int>{kStreamCcittFax, kStreamCcittFax, kStreamOther}));
  CCITTFaxStream *outer = fax(b.top);
  CCITTFaxStream *inner = fax(outer->sourceStream());
  EXPECT_EQ(outer->k(), -1);
  EXPECT_EQ(outer->columns(), 100);
  EXPECT_EQ(outer->rows(), 7);
  EXPECT_FALSE(outer->endOfBlock());
  EXPECT_TRUE(outer->blackIs1());
  EXPECT_TRUE(outer->endOfLine());
  EXPECT_TRUE(outer->encodedByteAlign());
  // the inner decoder got the defaults
  EXPECT_EQ(inner->k(), 0);
  EXPECT_EQ(inner->columns(), 1728);
  EXPECT_EQ(inner->rows(), 0);
  EXPECT_TRUE(inner->endOfBlock());
  EXPECT_FALSE(inner->blackIs1());
  EXPECT_FALSE(inner->endOfLine());
  EXPECT_FALSE(inner->encodedByteAlign());
}

TEST(Stream, ParameterShapesThatDoNotApply) {
  // A dictionary of parameters with a filter array applies to no element.
  {
    Dict d;
    PdfObject filters;
    d.add("Filter", array(&filters, {"CCF"}));
    Dict p;
    p.integer("Columns", 5);
    d.add("DecodeParms", &p.obj);
    Built b;
    build(b, d);
    EXPECT_EQ(fax(b.top)->columns(), 1728);
  }
  // An array of parameters with a single filter name gives the defaults.
  {
    Dict d;
    d.name("Filter", "CCF");
    PdfObject params;
    Dict p;
    p.integer("Columns", 5);
    params.becomeArray(nullptr);
    params.arrayAdd(&p.obj);
    d.add("DecodeParms", &params);
    Built b;
    build(b, d);
    EXPECT_EQ(fax(b.top)->columns(), 1728);
  }
  // "DP" stands in for "DecodeParms"; entries of the wrong kind keep their defaults.
  {
    Dict d;
    d.name("Filter", "CCF");
    Dict p;
    // Entries are judged one by one. Columns has the right kind and applies, while a name for K
    // and an integer for BlackIs1 leave those two at 0 and false.
    p.integer("Columns", 64).name("K", "Bad").integer("BlackIs1", 1);
    d.add("DP", &p.obj);
    Built b;
    build(b, d);
    EXPECT_EQ(fax(b.top)->columns(), 64);
    EXPECT_EQ(fax(b.top)->k(), 0);
    EXPECT_FALSE(fax(b.top)->blackIs1());
  }
  // JBIG2 globals: the factory releases its copy of the globals stream.
  {
    Dict d;
    d.name("Filter", "JBIG2Decode");
    // The buffer is declared before the objects that read from it, so it is destroyed after them.
    std::string g = "globals";
    PdfObject gd, globals;
    globals.becomeStream(new MemStream(g.data(), 0, 7, noDict(&gd)));
    Dict p;
    p.add("JBIG2Globals", &globals);
    d.add("DecodeParms", &p.obj);
    Built b;
    build(b, d);
    EXPECT_EQ(b.kinds, (std::vector<int>{kStreamJbig2, kStreamOther}));
  }
}

TEST(Stream, DefaultsAndInternalMessages) {
  std::string data = "abc";
  PdfObject d;
  MemStream *base = new MemStream(data.data(), 0, 3, noDict(&d));
  EOFStream eof(base);
  EXPECT_EQ(eof.baseStream(), base);
  EXPECT_EQ(eof.streamDict(), nullptr);
  EXPECT_EQ(eof.psFilterText(3, ""), nullptr);
  EXPECT_FALSE(eof.isBinaryData());
  // The base answers with an empty text that the caller must delete, unlike the null that the
  // end-of-data filter returned above.
  std::unique_ptr<ByteString> text(base->psFilterText(3, ""));
  EXPECT_EQ(text->length(), 0);
  EXPECT_TRUE(base->isBinaryData(true));
  EXPECT_FALSE(base->isEncoding());
  int bits = 0;
  StreamColorMode mode = kStreamColorNone;
  // The default leaves its arguments alone: bits keeps the 0 it was given.
  base->imageParams(&bits, &mode);
  EXPECT_EQ(bits, 0);
  testing::internal::CaptureStderr();
  eof.setPos(1);
  EXPECT_EQ(base->getRawChar(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Internal: called setPos() on FilterStream\n"
            "Error: Internal: called getRawChar() on non-predictor stream\n");
}

// With the real decoders: PNG "Up" rows 01 02 03 and 04 05 06 (3 columns), compressed with
// zlib and wrapped in ASCII85 by Python.
TEST(Stream, FilterChainDecodesWithParametersByIndex) {
  std::string data = "Gar8QA7B.[AnD5I!)rq4~>";
  Dict d;
  PdfObject filters, params;
  d.add("Filter", array(&filters, {"A85", "FlateDecode"}));
  Dict predictor;
  // The predictor sits at index 1 and reaches FlateDecode, not A85. Up adds the byte above, so the
  // second row is stored as differences: 1 + 3 = 4, 2 + 3 = 5 and 3 + 3 = 6.
  predictor.integer("Predictor", 12).integer("Columns", 3);
  array(&params, {"null"});
  params.arrayAdd(&predictor.obj);
  d.add("DecodeParms", &params);
  PdfObject copy;
  d.obj.copyTo(&copy);
  std::unique_ptr<Stream> top(
      (new MemStream(data.data(), 0, static_cast<unsigned>(data.size()), &copy))
          ->applyFilters(&d.obj));
  EXPECT_EQ(chain(top.get()), (std::vector<int>{kStreamFlate, kStreamAscii85, kStreamOther}));
  top->rewind();
  EXPECT_EQ(readAll(top.get()), std::string("\x01\x02\x03\x04\x05\x06"));
  top->finish();

  // "Fl" with its parameters under "DP": the zlib data straight from a memory buffer.
  const unsigned char zlibData[] = {0x78, 0x9c, 0x63, 0x62, 0x64, 0x62, 0x66, 0x62,
                                    0x66, 0x66, 0x06, 0x00, 0x00, 0x54, 0x00, 0x14};
  // The length is passed explicitly because the data contains zero bytes, at which a plain C
  // string would end.
  std::string raw(reinterpret_cast<const char *>(zlibData), sizeof zlibData);
  Dict d2;
  d2.name("F", "Fl");
  Dict p2;
  p2.integer("Predictor", 12).integer("Columns", 3);
  d2.add("DP", &p2.obj);
  PdfObject copy2;
  d2.obj.copyTo(&copy2);
  std::unique_ptr<Stream> flate(
      (new MemStream(raw.data(), 0, static_cast<unsigned>(raw.size()), &copy2))
          ->applyFilters(&d2.obj));
  flate->rewind();
  EXPECT_EQ(readAll(flate.get()), std::string("\x01\x02\x03\x04\x05\x06"));
  flate->finish();
}
