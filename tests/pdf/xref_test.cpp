// Reading cross-reference sections, the rebuild scan and object loading.
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

#include "support/PdfTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

PdfObjects simpleDocument() {
  return {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R >>"}};
}

// An XrefTable over bytes, with the messages it printed.
struct Table {
  std::string bytes;
  std::unique_ptr<MemStream> stream;
  std::unique_ptr<XrefTable> xref;
  std::string messages;
};

std::unique_ptr<Table> readTable(const std::string &data) {
  auto t = std::make_unique<Table>();
  t->bytes = data;
  PdfObject none;
  none.initNull();
  t->stream.reset(new MemStream(t->bytes.data(), 0, (unsigned int)t->bytes.size(), &none));
  testing::internal::CaptureStderr();
  t->xref = std::make_unique<XrefTable>(t->stream.get());
  t->messages = testing::internal::GetCapturedStderr();
  return t;
}

bool rebuilt(const Table &t) {
  return t.messages.find("PDF file is damaged - attempting to reconstruct xref table...") !=
         std::string::npos;
}

std::string load(XrefTable *xref, int num, int gen = 0) {
  PdfObject obj;
  xref->loadObject(num, gen, &obj);
  if (obj.isInt()) return std::to_string(obj.intValue());
  if (obj.isDict()) {
    PdfObject v;
    obj.dictGetRaw("V", &v);
    return v.isInt() ? "dict V=" + std::to_string(v.intValue()) : "dict";
  }
  return obj.kindName();
}

std::string bytesOfEntry(int type, unsigned offset, int gen, int w1 = 2) {
  std::string s;
  if (type >= 0) s += (char)type;
  for (int i = w1 - 1; i >= 0; --i)
    s += (char)((offset >> (8 * i)) & 0xff);
  s += (char)gen;
  return s;
}

TEST(Xref, MissingOrZeroStartxrefIsRebuilt) {
  std::string good = buildClassicPdf(simpleDocument());
  std::string zero = good.substr(0, good.rfind("startxref")) + "startxref\n0\n%%EOF\n";
  std::string none = good.substr(0, good.rfind("startxref")) + std::string(1100, ' ');
  for (const std::string &data : {zero, none}) {
    auto t = readTable(data);
    EXPECT_TRUE(rebuilt(*t));
    EXPECT_TRUE(t->xref->ok());
    EXPECT_EQ(load(t->xref.get(), 1), "dict");
  }
  auto t = readTable(good);
  EXPECT_FALSE(rebuilt(*t));
  EXPECT_EQ(t->xref->lastStartXref(), good.find("xref\n0"));
}

TEST(Xref, PrevGivenAsReferenceIsAnOffset) {
  PdfObjects objs = simpleDocument();
  objs[4] = "<< /V 1 >>";
  std::string data = buildClassicPdf(objs);
  size_t older = data.find("xref\n0");
  data.resize(data.rfind("startxref"));
  size_t off = data.size();
  data += "4 0 obj\n<< /V 2 >>\nendobj\n";
  size_t newer = data.size();
  char line[32];
  snprintf(line, sizeof(line), "%010zu 00000 n \n", off);
  data += std::string("xref\n4 1\n") + line + "trailer\n<< /Size 5 /Root 1 0 R /Prev " +
          std::to_string(older) + " 0 R >>\nstartxref\n" + std::to_string(newer) + "\n%%EOF\n";
  auto t = readTable(data);
  EXPECT_FALSE(rebuilt(*t)) << t->messages;
  // Object 4 comes from the newer section, object 1 from the older one.
  EXPECT_EQ(load(t->xref.get(), 4), "dict V=2");
  EXPECT_EQ(load(t->xref.get(), 1), "dict");
}

TEST(Xref, StreamSectionsWithIndexAndDefaultType) {
  struct Case {
    const char *name;
    const char *w;
    bool withType;
    const char *index; // "" for none
  } cases[] = {
      {"W 1 2 1, Index 0 4", "[1 2 1]", true, "/Index [0 4]"},
      {"W 1 2 1, no Index", "[1 2 1]", true, ""},
      {"W 0 2 1: all in use", "[0 2 1]", false, "/Index [0 4]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = "%PDF-1.5\n";
    size_t o1 = data.size();
    data += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    size_t o2 = data.size();
    data += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    size_t o3 = data.size();
    data += "3 0 obj\n7\nendobj\n";
    std::string e;
    e += bytesOfEntry(c.withType ? 0 : -1, 0, c.withType ? 255 : 0);
    e += bytesOfEntry(c.withType ? 1 : -1, (unsigned)o1, 0);
    e += bytesOfEntry(c.withType ? 1 : -1, (unsigned)o2, 0);
    e += bytesOfEntry(c.withType ? 1 : -1, (unsigned)o3, 0);
    size_t x = data.size();
    data += std::string("4 0 obj\n<< /Type /XRef /Size 4 /W ") + c.w + " " + c.index +
            " /Root 1 0 R /Length " + std::to_string(e.size()) + " >>\nstream\n" + e +
            "\nendstream\nendobj\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
    auto t = readTable(data);
    EXPECT_FALSE(rebuilt(*t)) << t->messages;
    EXPECT_EQ(t->xref->size(), 4);
    EXPECT_EQ(load(t->xref.get(), 3), "7");
    EXPECT_EQ(t->xref->entry(0)->kind, c.withType ? kXrefFree : kXrefInFile);
    EXPECT_EQ(t->xref->rootNumber(), 1);
  }
}

TEST(Xref, RenumberedFirstSubsection) {
  std::string data = buildClassicPdf(simpleDocument());
  data.replace(data.find("xref\n0 4\n"), 9, "xref\n1 4\n");
  auto t = readTable(data);
  EXPECT_FALSE(rebuilt(*t)) << t->messages;
  EXPECT_EQ(t->xref->entry(0)->kind, kXrefFree);
  EXPECT_EQ(t->xref->entry(0)->generation, 65535);
  EXPECT_EQ(load(t->xref.get(), 3), "dict");
}

// A hybrid file's classic table marks the objects of its object stream free;
// the cross-reference stream named by "XRefStm" still places them.
TEST(Xref, HybridStreamEntriesReplaceFreeClassicEntries) {
  auto t = readTable(readFile(QUENDRA_TEST_DATA "/document/hybrid.pdf"));
  EXPECT_FALSE(rebuilt(*t)) << t->messages;
  for (int num : {6, 7, 21, 22}) {
    ASSERT_NE(t->xref->entry(num), nullptr);
    EXPECT_EQ(t->xref->entry(num)->kind, kXrefInObjectStream) << num;
    EXPECT_EQ(load(t->xref.get(), num), "dict") << num;
  }
  // Objects the classic table lists stay where it puts them.
  EXPECT_EQ(t->xref->entry(3)->kind, kXrefInFile);
}

// An update whose trailer names the same cross-reference stream under both
// "XRefStm" and "Prev": the stream's own "Prev" still leads to the older sections.
TEST(Xref, XrefStmAlsoOnPrevChainFollowsItsPrev) {
  PdfObjects objs = simpleDocument();
  objs[5] = "<< /V 5 >>";
  std::string data = buildClassicPdf(objs);
  size_t older = data.find("xref\n0");
  data.resize(data.rfind("startxref"));
  size_t streamAt = data.size();
  std::string e = bytesOfEntry(1, (unsigned)streamAt, 0, 4);
  data += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 1] /Index [6 1] /Root 1 0 R /Prev " +
          std::to_string(older) + " /Length " + std::to_string(e.size()) + " >>\nstream\n" + e +
          "\nendstream\nendobj\n";
  size_t newer = data.size();
  data += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 7 /Root 1 0 R /Prev " +
          std::to_string(streamAt) + " /XRefStm " + std::to_string(streamAt) + " >>\nstartxref\n" +
          std::to_string(newer) + "\n%%EOF\n";
  auto t = readTable(data);
  EXPECT_FALSE(rebuilt(*t)) << t->messages;
  EXPECT_EQ(load(t->xref.get(), 5), "dict V=5");
  EXPECT_EQ(load(t->xref.get(), 1), "dict");
  EXPECT_EQ(t->xref->entry(6)->kind, kXrefInFile);
}

TEST(Xref, RebuildRules) {
  std::string data = "%PDF-1.4\n"
                     "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "4 0 obj\n1\nendobj\n"
                     "4 0 obj\n2\nendobj\n" // same generation, later: wins
                     "5 1 obj\n3\nendobj\n" // higher generation wins over the later 0
                     "5 0 obj\n4\nendobj\n"
                     " 6 0 obj\n5\nendobj\n" // indented: not recorded
                     "7 0 obj\n<< /Length 99 >>\nstream\nabc\nendstream\nendobj\n"
                     "trailer\n<< /Root 1 0 R >>\n";
  auto t = readTable(data);
  EXPECT_TRUE(rebuilt(*t));
  ASSERT_TRUE(t->xref->ok());
  EXPECT_EQ(t->xref->size(), 256);
  EXPECT_EQ(load(t->xref.get(), 4), "2");
  EXPECT_EQ(load(t->xref.get(), 5, 1), "3");
  EXPECT_EQ(load(t->xref.get(), 6), "null");

  // The stream is cut at its "endstream" line, whatever its Length says.
  PdfObject obj;
  t->xref->loadObject(7, 0, &obj);
  ASSERT_TRUE(obj.isStream());
  std::string text;
  obj.streamValue()->rewind();
  for (int c; (c = obj.streamValue()->readByte()) >= 0;)
    text += (char)c;
  EXPECT_EQ(text, "abc\n");

  unsigned int end = 0;
  unsigned int endstream = (unsigned int)data.find("endstream");
  EXPECT_TRUE(t->xref->findStreamEnd(0, &end));
  EXPECT_EQ(end, endstream);
  EXPECT_TRUE(t->xref->findStreamEnd(endstream, &end));
  EXPECT_EQ(end, endstream);
  EXPECT_FALSE(t->xref->findStreamEnd(endstream + 1, &end));
}

// Without any trailer the last object of type Catalog is the root; with none the rebuild fails,
// telling whether it found objects at all.
TEST(Xref, RebuildWithoutTrailerTakesTheLastCatalog) {
  auto t = readTable("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"
                     "2 0 obj\n<< /Type /Pages >>\nendobj\n"
                     "3 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "4 0 obj\n(not a catalog)\nendobj\n");
  EXPECT_TRUE(rebuilt(*t));
  ASSERT_TRUE(t->xref->ok());
  EXPECT_EQ(t->xref->rootNumber(), 3);
  EXPECT_EQ(t->xref->rootGeneration(), 0);
  EXPECT_EQ(t->messages.find("Couldn't find trailer dictionary"), std::string::npos);

  t = readTable("%PDF-1.4\n1 0 obj\n<< /Type /Pages >>\nendobj\n");
  EXPECT_FALSE(t->xref->ok());
  EXPECT_EQ(t->xref->errorCode(), 3);
  EXPECT_TRUE(t->xref->objectsFound());
  EXPECT_NE(t->messages.find("Couldn't find trailer dictionary"), std::string::npos);

  t = readTable("%PDF-1.4\n" + std::string(3000, '#') + "\n%%EOF\n");
  EXPECT_FALSE(t->xref->ok());
  EXPECT_FALSE(t->xref->objectsFound());
}

// An entry in use whose offset lies outside the file (negative, or past its end) makes the
// table damaged: the rebuild finds the object, and the trailer of the file names the root.
TEST(Xref, EntryOutsideTheFileIsRebuilt) {
  for (const char *offset : {"-000000001", "0000999999"}) {
    SCOPED_TRACE(offset);
    std::string data = buildClassicPdf(simpleDocument());
    const size_t entry = data.find("\n", data.find("65535 f \n")) + 1; // object 1's line
    data.replace(entry, 10, offset);
    auto t = readTable(data);
    EXPECT_TRUE(rebuilt(*t));
    ASSERT_TRUE(t->xref->ok());
    EXPECT_EQ(t->xref->rootNumber(), 1);
    EXPECT_EQ(load(t->xref.get(), 1), "dict");
    EXPECT_EQ(load(t->xref.get(), 3), "dict");
  }
}

// A document whose one object stream holds `count` small objects besides its catalog, pages
// tree, page and font; its cross-reference stream lists them all, or only objects 0 to 7
// (which leaves it fewer entries than the object stream has objects).
std::string manyObjectsPdf(int count, bool listAll) {
  std::vector<std::pair<int, std::string>> inStream = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 "
          "R >> >> /Contents 5 0 R >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  for (int i = 0; i < count; ++i) {
    inStream.emplace_back(8 + i, "<< /V " + std::to_string(8 + i) + " >>");
  }
  std::string header, body;
  for (const auto &[number, text] : inStream) {
    header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
    body += text + "\n";
  }
  const std::string content = "BT /F1 24 Tf 72 700 Td (Many objects) Tj ET";
  std::string out = "%PDF-1.5\n";
  const size_t contentAt = out.size();
  out += "5 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
         "\nendstream\nendobj\n";
  const size_t streamAt = out.size();
  out += "6 0 obj\n<< /Type /ObjStm /N " + std::to_string(inStream.size()) + " /First " +
         std::to_string(header.size()) + " /Length " + std::to_string(header.size() + body.size()) +
         " >>\nstream\n" + header + body + "\nendstream\nendobj\n";
  const size_t xrefAt = out.size();
  const int size = listAll ? 8 + count : 8;
  std::string rows;
  auto row = [&rows](int type, unsigned field2, unsigned field3) {
    rows += static_cast<char>(type);
    for (unsigned value : {field2, field3}) {
      for (int shift = 24; shift >= 0; shift -= 8) {
        rows += static_cast<char>((value >> shift) & 0xff);
      }
    }
  };
  for (int n = 0; n < size; ++n) {
    if (n == 5 || n == 6) {
      row(1, static_cast<unsigned>(n == 5 ? contentAt : streamAt), 0);
    } else if (n == 7) {
      row(1, static_cast<unsigned>(xrefAt), 0);
    } else if (n == 0) {
      row(0, 0, 65535);
    } else {
      row(2, 6, static_cast<unsigned>(n < 8 ? n - 1 : n - 4));
    }
  }
  out += "7 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
         " /W [1 4 4] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" +
         rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
  return out;
}

// An object stream of more than 65,000 objects is read whole, also when the table lists fewer
// objects than it holds.
TEST(Xref, ObjectStreamOfManyObjects) {
  const int count = 66000;
  for (bool listAll : {true, false}) {
    SCOPED_TRACE(listAll ? "all listed" : "objects 0 to 7 listed");
    std::unique_ptr<OpenedDocument> opened = openFromBytes(manyObjectsPdf(count, listAll));
    ASSERT_TRUE(opened->doc->ok());
    EXPECT_EQ(opened->doc->pageCount(), 1);
    XrefTable *xref = opened->doc->xref();
    EXPECT_EQ(load(xref, 4), "dict");
    EXPECT_EQ(load(xref, 8 + count - 1), listAll ? "dict V=" + std::to_string(8 + count - 1)
                                                 : std::string("null"));
  }
}

// The index an entry records for an object in an object stream is checked against the stream's
// own header: a number found at another index is taken from there.
TEST(Xref, ObjectStreamIndexThatDoesNotHoldTheNumber) {
  ObjectStreamPdf file;
  file.inFile = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
  ObjectStreamSpec stream{5, {}};
  for (int n = 10; n <= 14; ++n) {
    stream.objects.emplace_back(n, "<< /V " + std::to_string(n) + " >>");
  }
  file.streams.push_back(stream);
  file.recorded[11] = {5, 4};  // object 11 is at index 1
  file.recorded[12] = {5, 70}; // beyond the stream's five objects
  file.recorded[20] = {5, 2};  // not in the stream
  file.recorded[21] = {5, 99};
  auto t = readTable(file.build());
  ASSERT_FALSE(rebuilt(*t)) << t->messages;
  struct Case {
    const char *what;
    int number;
    std::string expected;
  } cases[] = {
      {"index right", 10, "dict V=10"},
      {"index right, after the others were read", 13, "dict V=13"},
      {"index of another object, number in the stream", 11, "dict V=11"},
      {"index beyond the stream, number in the stream", 12, "dict V=12"},
      {"number not in the stream", 20, "null"},
      {"number not in the stream, index beyond it", 21, "null"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(load(t->xref.get(), c.number), c.expected) << c.what;
  }
  // The object at the index another entry wrongly names is still its own.
  EXPECT_EQ(load(t->xref.get(), 14), "dict V=14");
}

// A producer that stores the index in two bytes although its object stream holds 65,542
// objects records the catalog at index 65,541 as 5: the document still opens.
TEST(Xref, ObjectStreamIndexesStoredModulo65536) {
  ObjectStreamPdf file;
  const std::string content = "BT /F1 24 Tf 72 700 Td (Wrapped index) Tj ET";
  file.inFile[5] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  ObjectStreamSpec stream{6, {}};
  const int fillers = 65538;
  for (int i = 0; i < fillers; ++i) {
    stream.objects.emplace_back(8 + i, std::to_string(i));
  }
  stream.objects.emplace_back(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  stream.objects.emplace_back(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                 "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>");
  stream.objects.emplace_back(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  stream.objects.emplace_back(1, "<< /Type /Catalog /Pages 2 0 R >>");
  ASSERT_EQ(stream.objects.size(), 65542u);
  file.streams.push_back(stream);
  file.indexBytes = 2;
  std::unique_ptr<OpenedDocument> opened = openFromBytes(file.build());
  ASSERT_TRUE(opened->doc->ok());
  EXPECT_EQ(opened->doc->pageCount(), 1);
  XrefTable *xref = opened->doc->xref();
  EXPECT_EQ(xref->entry(1)->generation, 5); // 65541 modulo 65536
  EXPECT_EQ(load(xref, 4), "dict");
  EXPECT_EQ(load(xref, 8 + 65535), "65535"); // recorded as 65535: right
  EXPECT_EQ(load(xref, 8), "0");
}

std::string streamData(PdfObject *obj) {
  if (!obj->isStream()) return std::string("not a stream: ") + obj->kindName();
  std::string out;
  Stream *str = obj->streamValue();
  str->rewind();
  for (int c; (c = str->readByte()) >= 0;)
    out += static_cast<char>(c);
  str->finish();
  return out;
}

// Streams whose "Length" does not tell where their data end, inside an object stream and as
// the cross-reference stream itself: their data end at "endstream".
TEST(Xref, StreamsWithoutUsableLengthInObjectStreamsAndAsTheTable) {
  for (const char *xrefLength : {"true", "", "30 0 R", "7", "100000"}) {
    SCOPED_TRACE(std::string("cross-reference stream Length: ") + xrefLength);
    ObjectStreamPdf file;
    ObjectStreamSpec stream{5, {}};
    stream.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                      {10, "<< >>\nstream\nhello\nendstream"},
                      {11, "<< /Length 2 >>\nstream\nhello\nendstream"},
                      {12, "<< /Length 40 >>\nstream\nhello\nendstream"},
                      {13, "<< /Length 5 >>\nstream\nhello\nendstream"},
                      {14, "<< /V 14 >>"}};
    file.streams.push_back(stream);
    if (std::string(xrefLength) != "true") file.xrefLength = xrefLength;
    auto t = readTable(file.build());
    ASSERT_TRUE(t->xref->ok());
    EXPECT_FALSE(rebuilt(*t)) << t->messages;
    const bool unusable = std::string(xrefLength).empty() || std::string(xrefLength) == "30 0 R";
    EXPECT_EQ(unusable, t->messages.find("Bad 'Length' attribute in stream") != std::string::npos)
        << t->messages;
    EXPECT_EQ(load(t->xref.get(), 1), "dict");
    for (int n : {10, 11, 12, 13}) {
      PdfObject obj;
      testing::internal::CaptureStderr();
      t->xref->loadObject(n, 0, &obj);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(streamData(&obj), "hello") << n;
    }
    EXPECT_EQ(load(t->xref.get(), 14), "dict V=14");
  }
}

// A document over a memory stream that counts the sub-streams cut at each offset: each
// object-stream decoding begins with one cut at that stream's object.
class CountingStream : public MemStream {
public:
  CountingStream(char *buffer, unsigned int length, PdfObject *dict)
      : MemStream(buffer, 0, length, dict) {}
  BaseStream *makeSubStream(unsigned int start, bool limited, unsigned int length,
                            PdfObject *dict) override {
    ++cuts[start];
    return MemStream::makeSubStream(start, limited, length, dict);
  }
  std::map<unsigned int, int> cuts;
};

// `count` object streams numbered 100, 101, ...; stream k holds objects 1000 * (k + 1) and
// up, each "<< /V number >>", and object 10 + k is a stream whose "Length" is the first object
// of the next object stream.
ObjectStreamPdf manyObjectStreams(int count, int perStream) {
  ObjectStreamPdf file;
  file.inFile = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
  for (int k = 0; k < count; ++k) {
    ObjectStreamSpec stream{100 + k, {}};
    for (int i = 0; i < perStream; ++i) {
      const int number = 1000 * (k + 1) + i;
      stream.objects.emplace_back(number, i == 0 ? "5" : "<< /V " + std::to_string(number) + " >>");
    }
    stream.objects.emplace_back(10 + k, "<< /Length " +
                                            std::to_string(1000 * ((k + 1) % count + 1)) +
                                            " 0 R >>\nstream\nhello\nendstream");
    file.streams.push_back(stream);
  }
  return file;
}

// Objects read in turn from two object streams decode each stream once, however often the
// reading alternates; reading through many streams stays right, and a stream object read from
// an object stream keeps its data after that object stream was put aside.
TEST(Xref, ObjectStreamsAreNotDecodedAgainAndAgain) {
  const int streams = 40;
  std::string bytes = manyObjectStreams(streams, 20).build();
  PdfObject none;
  none.initNull();
  CountingStream counting(bytes.data(), static_cast<unsigned int>(bytes.size()), &none);
  testing::internal::CaptureStderr();
  XrefTable xref(&counting);
  std::string messages = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(xref.ok()) << messages;
  auto decodings = [&](int objectStream) {
    const XrefEntry *e = xref.entry(objectStream);
    return e ? counting.cuts[e->offset] : -1;
  };
  for (int round = 0; round < 50; ++round) {
    for (int k : {0, 1}) {
      const int number = 1000 * (k + 1) + 1 + round % 19;
      ASSERT_EQ(load(&xref, number), "dict V=" + std::to_string(number));
    }
  }
  EXPECT_EQ(decodings(100), 1);
  EXPECT_EQ(decodings(101), 1);

  // A stream object of the first object stream whose length is in the second one.
  PdfObject kept;
  xref.loadObject(10, 0, &kept);
  ASSERT_TRUE(kept.isStream());
  // Through every object stream, twice; each stream object's length lies in the next one.
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < streams; ++k) {
      const int number = 1000 * (k + 1) + 7;
      ASSERT_EQ(load(&xref, number), "dict V=" + std::to_string(number));
      PdfObject str;
      xref.loadObject(10 + k, 0, &str);
      ASSERT_EQ(streamData(&str), "hello") << k;
    }
  }
  EXPECT_EQ(streamData(&kept), "hello");
}

TEST(Xref, ObjectHeaderMustNameTheObject) {
  std::string data = buildClassicPdf(simpleDocument());
  data.replace(data.find("3 0 obj"), 7, "9 0 obj");
  auto t = readTable(data);
  EXPECT_EQ(load(t->xref.get(), 3), "null");
  EXPECT_EQ(load(t->xref.get(), 3, 1), "null"); // generation mismatch
  EXPECT_EQ(load(t->xref.get(), 2), "dict");
  EXPECT_EQ(load(t->xref.get(), -1), "null");
  EXPECT_EQ(load(t->xref.get(), 100000), "null");
}

TEST(Xref, TrailerWithoutRootIsRebuilt) {
  std::string data = buildClassicPdf(simpleDocument());
  data.replace(data.find("/Root 1 0 R"), 11, "/Rooz 1 0 R");
  data += "trailer\n<< /Root 1 0 R >>\n";
  auto t = readTable(data);
  EXPECT_TRUE(rebuilt(*t));
  EXPECT_TRUE(t->xref->ok());
  EXPECT_EQ(t->xref->rootNumber(), 1);
}

TEST(Xref, DecryptionKeyAndPermissions) {
  auto t = readTable(buildClassicPdf(simpleDocument()));
  EXPECT_FALSE(t->xref->encrypted());
  EXPECT_EQ(t->xref->permissionFlags(), 0xfffc);
  unsigned char key[20] = {1, 2, 3};
  // P allows printing (4) and copying (16) only.
  t->xref->installDecryptionKey(4 | 16, false, key, 20, 2);
  EXPECT_TRUE(t->xref->encrypted());
  EXPECT_EQ(t->xref->keyLength(), 16);
  EXPECT_EQ(t->xref->encryptionVersion(), 2);
  EXPECT_TRUE(t->xref->mayPrint(false));
  EXPECT_FALSE(t->xref->mayChange(false));
  EXPECT_TRUE(t->xref->mayCopy(false));
  EXPECT_FALSE(t->xref->mayAnnotate(false));
  t->xref->installDecryptionKey(0, true, key, 5, 1);
  EXPECT_TRUE(t->xref->mayChange(false));
  EXPECT_FALSE(t->xref->mayChange(true));
}

} // namespace
