// Malformed and hostile files: every one ends opening with a result and a
// message instead of a hang, a crash or an absurd allocation.
#include "pdf/DocCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "pdf/XrefTable.h"

#include "support/PdfTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The smallest document that opens with one page: catalog 1, page tree 2, page 3. It is returned
// by value, so each test can replace or add objects by number without touching the others.
PdfObjects simpleDocument() {
  return {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>"}};
}

// Keeps the opened document alive together with what was written to stderr while it was opened.
struct Outcome {
  std::unique_ptr<OpenedDocument> opened;
  std::string messages;
};

// The capture covers the opening only. Messages from objects loaded later need a capture of their
// own, started after this one has ended, since googletest allows one stderr capture at a time.
Outcome openCapturing(const std::string &data) {
  testing::internal::CaptureStderr();
  Outcome out;
  out.opened = openFromBytes(data);
  out.messages = testing::internal::GetCapturedStderr();
  return out;
}

TEST(Hostile, PrevPointingToItsOwnSectionEndsTheChain) {
  std::string data = buildClassicPdf(simpleDocument());
  // Taken before the edit, but still right after it: the trailer that grows lies behind the table,
  // so nothing in front of it moves.
  size_t xref = offsetOf(data, "xref\n");
  std::string withPrev = data;
  withPrev.replace(offsetOf(withPrev, "/Root 1 0 R"), 11,
                   "/Root 1 0 R /Prev " + std::to_string(xref));
  // The trailer grew; startxref still points at the same section.
  Outcome out = openCapturing(withPrev);
  ASSERT_TRUE(out.opened->doc->ok()) << out.messages;
  EXPECT_EQ(out.opened->doc->pageCount(), 1);
}

TEST(Hostile, TwoSectionsPointingToEachOtherEndTheChain) {
  // The first section's Prev (a fixed-width placeholder, patched below) names
  // the second section, whose Prev names the first.
  std::string data = buildClassicPdf(simpleDocument(), " /Prev 0000000000");
  // The placeholder has ten digits and is overwritten by ten digits, so this offset and the
  // objects' offsets stay valid.
  size_t first = offsetOf(data, "xref\n");
  // Cuts off the old ending, so the second section starts exactly where "startxref" stood.
  data.resize(offsetOf(data, "startxref"));
  size_t second = data.size();
  // This section lists only the free entry 0. The catalog and page can be found only by following
  // Prev to the first section, so a page count of 1 shows it was read before the chain ended.
  data += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 4 /Root 1 0 R /Prev " +
          std::to_string(first) + " >>\nstartxref\n" + std::to_string(second) + "\n%%EOF\n";
  char patched[11];
  snprintf(patched, sizeof(patched), "%010zu", second);
  // The + 6 steps over "/Prev " to the first digit.
  data.replace(offsetOf(data, "/Prev 0000000000") + 6, 10, patched);
  Outcome out = openCapturing(data);
  ASSERT_TRUE(out.opened->doc->ok()) << out.messages;
  EXPECT_EQ(out.opened->doc->pageCount(), 1);
  // No message at all means the repeated section ended the chain quietly, without a rebuild of the
  // table.
  EXPECT_EQ(out.messages, "");
}

TEST(Hostile, StreamLengthReferringToItsOwnStream) {
  PdfObjects objs = simpleDocument();
  objs[3] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>";
  // Reading the length means loading object 4, which is the very object being loaded.
  objs[4] = "<< /Length 4 0 R >>\nstream\nBT ET\nendstream";
  Outcome out = openCapturing(buildClassicPdf(objs));
  ASSERT_TRUE(out.opened->doc->ok()) << out.messages;
  // The length cannot be read (the object is being loaded): it is reported, and the data end
  // at "endstream".
  PdfObject contents;
  // The content stream is loaded only when asked for, so its message is not among those captured
  // at opening.
  testing::internal::CaptureStderr();
  out.opened->doc->catalog()->page(1)->contentsResolved(&contents);
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("Bad 'Length' attribute in stream"), std::string::npos) << messages;
  ASSERT_TRUE(contents.isStream());
  std::string data;
  contents.streamRewind();
  for (int c; (c = contents.streamReadByte()) >= 0;)
    data += static_cast<char>(c);
  contents.streamFinish();
  EXPECT_EQ(data, "BT ET");
}

TEST(Hostile, ObjectStreamContainingItself) {
  // Object 3 (the page) is said to be in object stream 4, and object 4 in itself.
  std::string data = "%PDF-1.5\n";
  size_t o1 = data.size();
  data += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  size_t o2 = data.size();
  data += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
  std::string entries;
  // Packs one table row as /W [1 2 1] lays it out: a type byte, a two-byte field with the high
  // byte first, and one last byte. Object 1 at offset 9 becomes 01 00 09 00. Offsets have to stay
  // below 65536 to fit.
  auto entry = [&](int type, unsigned f2, int f3) {
    entries += (char)type;
    entries += (char)(f2 >> 8);
    entries += (char)(f2 & 0xff);
    entries += (char)f3;
  };
  entry(0, 0, 255);
  entry(1, (unsigned)o1, 0);
  entry(1, (unsigned)o2, 0);
  // Type 2 means the object sits in an object stream, here number 4 at index 0. Loading the page
  // needs object 4, and that needs object 4 again, so the page comes out null and the document
  // opens with no pages.
  entry(2, 4, 0);
  entry(2, 4, 0);
  // The cross-reference stream is object 5 and lists itself, so its offset must be known before
  // its data are complete.
  size_t x = data.size();
  entry(1, (unsigned)x, 0);
  data += "5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Root 1 0 R /Length " +
          std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\n";
  data += "startxref\n" + std::to_string(x) + "\n%%EOF\n";
  Outcome out = openCapturing(data);
  EXPECT_TRUE(out.opened->doc->ok()) << out.messages;
  EXPECT_EQ(out.opened->doc->pageCount(), 0);
  EXPECT_NE(out.messages.find("Kid object (page 1) is wrong type (null)"), std::string::npos)
      << out.messages;
}

TEST(Hostile, NegativePageCount) {
  PdfObjects objs = simpleDocument();
  objs[2] = "<< /Type /Pages /Kids [3 0 R] /Count -1 >>";
  Outcome out = openCapturing(buildClassicPdf(objs));
  ASSERT_TRUE(out.opened->doc->ok()) << out.messages;
  // The count comes from walking Kids, which holds one page, and not from the stated Count.
  EXPECT_EQ(out.opened->doc->pageCount(), 1);
  EXPECT_NE(out.messages.find("Page count in top-level pages object is incorrect"),
            std::string::npos);
}

TEST(Hostile, HugePageCount) {
  PdfObjects objs = simpleDocument();
  // This is the largest 32-bit int. Reserving room by it would ask for over two billion entries,
  // and adding one would overflow.
  objs[2] = "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>";
  Outcome out = openCapturing(buildClassicPdf(objs));
  ASSERT_TRUE(out.opened->doc->ok()) << out.messages;
  EXPECT_EQ(out.opened->doc->pageCount(), 1);
  EXPECT_NE(out.messages.find("Page count in top-level pages object is incorrect"),
            std::string::npos);
}

TEST(Hostile, HugeSizeInCrossReferenceStreamIsRebuilt) {
  std::string data = "%PDF-1.5\n";
  size_t o1 = data.size();
  data += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  size_t o2 = data.size();
  data += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  // The length is given because the literal starts with a zero byte, at which a plain C string
  // would end.
  std::string entries = std::string("\x00\x00\x00\xff", 4);
  entries += (char)1;
  entries += (char)(o1 >> 8);
  entries += (char)(o1 & 0xff);
  entries += (char)0;
  entries += (char)1;
  entries += (char)(o2 >> 8);
  entries += (char)(o2 & 0xff);
  entries += (char)0;
  size_t x = data.size();
  // Index [0 3] and the twelve bytes of entries agree with each other, so Size alone is what makes
  // the section unusable.
  data += "3 0 obj\n<< /Type /XRef /Size 2147483647 /Index [0 3] /W [1 2 1] /Length " +
          std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\n";
  // A plain trailer, from which the rebuild can learn the Root.
  data += "trailer\n<< /Size 3 /Root 1 0 R >>\n";
  data += "startxref\n" + std::to_string(x) + "\n%%EOF\n";
  Outcome out = openCapturing(data);
  EXPECT_NE(out.messages.find("PDF file is damaged - attempting to reconstruct xref table..."),
            std::string::npos);
  ASSERT_TRUE(out.opened->doc->ok()) << out.messages;
  EXPECT_EQ(out.opened->doc->pageCount(), 0);
  // The rebuilt table must be sized by the objects found and not by the stated Size.
  EXPECT_LT(out.opened->doc->xref()->size(), 1000);
}

TEST(Hostile, HugeClassicSubsectionIsRebuilt) {
  std::string data = buildClassicPdf(simpleDocument());
  // The table claims 200 million entries where four follow. Only text behind "xref" moves, so
  // startxref still points at the table.
  data.replace(offsetOf(data, "xref\n0 4\n"), 9, "xref\n0 200000000\n");
  Outcome out = openCapturing(data);
  EXPECT_NE(out.messages.find("PDF file is damaged - attempting to reconstruct xref table..."),
            std::string::npos);
  ASSERT_TRUE(out.opened->doc->ok()) << out.messages;
  EXPECT_EQ(out.opened->doc->pageCount(), 1);
}

TEST(Hostile, HugeObjectNumbersInRebuildAreSkipped) {
  // There is no startxref, so the table has to be rebuilt by scanning. The first odd number is
  // just below the largest int, the second does not fit in 64 bits; neither may make the table
  // grow.
  std::string data = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
                     "2147483646 0 obj\n<< >>\nendobj\n"
                     "99999999999999999999 0 obj\n<< >>\nendobj\n"
                     "trailer\n<< /Root 1 0 R >>\n";
  Outcome out = openCapturing(data);
  EXPECT_NE(out.messages.find("Bad object number"), std::string::npos);
  ASSERT_TRUE(out.opened->doc->ok()) << out.messages;
  EXPECT_LE(out.opened->doc->xref()->size(), 256);
}

TEST(Hostile, ManyUnclosedTrailersInRebuild) {
  // Each "trailer <<" would swallow the rest of the file if read to its end.
  std::string data = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  // Each line is 11 bytes, 220,000 in all. Reading every one to the end of the file would go
  // through about 2.2 billion bytes.
  for (int i = 0; i < 20000; ++i)
    data += "trailer <<\n";
  data += "trailer\n<< /Root 1 0 R >>\n";
  Outcome out = openCapturing(data);
  ASSERT_TRUE(out.opened->doc->ok());
  // The one complete trailer comes last and must still be found after all the broken ones.
  EXPECT_EQ(out.opened->doc->xref()->rootNumber(), 1);
}

TEST(Hostile, DeepPageTreeFailsTheCatalog) {
  // 10,000 nested intermediate nodes with one page at the bottom.
  const int depth = 10000;
  PdfObjects objs;
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  // Objects 2 to 10001 each hold the next as their only kid, and 10002 is the page. A walk that
  // recursed without a limit would use a stack frame or more per level.
  for (int i = 0; i < depth; ++i) {
    objs[2 + i] = "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>";
  }
  objs[2 + depth] = "<< /Type /Page /MediaBox [0 0 10 10] >>";
  Outcome out = openCapturing(buildClassicPdf(objs));
  EXPECT_FALSE(out.opened->doc->ok());
  EXPECT_EQ(out.opened->doc->errorCode(), kDocBadCatalog);
  EXPECT_NE(out.messages.find("Page tree too deep"), std::string::npos);
  EXPECT_NE(out.messages.find("Couldn't read page catalog"), std::string::npos);
}

TEST(Hostile, PageTreeLoopFailsTheCatalog) {
  PdfObjects objs = simpleDocument();
  objs[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
  // Object 4 lists the root of the tree again. The page before it is fine, yet the whole catalog
  // is refused instead of keeping that one page.
  objs[4] = "<< /Type /Pages /Kids [2 0 R] /Count 1 >>";
  Outcome out = openCapturing(buildClassicPdf(objs));
  EXPECT_EQ(out.opened->doc->errorCode(), kDocBadCatalog);
  EXPECT_NE(out.messages.find("Loop in page tree"), std::string::npos);
}

TEST(Hostile, SharedSubtreesDoNotMultiply) {
  // Each level lists the next one twice: 2^40 pages if walked naively.
  PdfObjects objs;
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  // Objects 2 to 41 point to the next level, and 42 is the page. No node is its own ancestor, so
  // watching for loops along the current path would not stop this walk.
  for (int i = 0; i < 40; ++i) {
    std::string next = std::to_string(3 + i) + " 0 R";
    objs[2 + i] = "<< /Type /Pages /Kids [" + next + " " + next + "] /Count 2 >>";
  }
  objs[42] = "<< /Type /Page >>";
  Outcome out = openCapturing(buildClassicPdf(objs));
  EXPECT_EQ(out.opened->doc->errorCode(), kDocBadCatalog);
}

TEST(Hostile, OutlineWithNextLoop) {
  PdfObjects objs = simpleDocument();
  objs[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>";
  objs[10] = "<< /First 11 0 R /Last 13 0 R >>";
  objs[11] = "<< /Title (a) /Next 12 0 R >>";
  // Entries 11 and 12 name each other as Next, and the Last entry, 13, does not exist. The outline
  // is read during opening, so getting a result at all shows that the loop ended.
  objs[12] = "<< /Title (b) /Next 11 0 R >>";
  Outcome out = openCapturing(buildClassicPdf(objs));
  ASSERT_TRUE(out.opened->doc->ok()) << out.messages;
}

TEST(Hostile, EmptyAndTinyInputs) {
  // The message is a part that must occur somewhere in the output. The last case has a usable
  // trailer but no object 1, so it gets past the table and fails at the catalog.
  struct Case {
    std::string data;
    DocOpenError error;
    const char *message;
  } cases[] = {
      {"", kDocDamaged, "Couldn't read xref table"},
      {"%PDF-1.4", kDocDamaged, "Couldn't find trailer dictionary"},
      {"startxref\n5", kDocDamaged, "May not be a PDF file (continuing anyway)"},
      {std::string(2000, '\0'), kDocDamaged, "Couldn't read xref table"},
      {"%PDF-1.4\ntrailer\n<< /Root 1 0 R >>", kDocBadCatalog,
       "Catalog object is wrong type (null)"},
  };
  for (const Case &c : cases) {
    // Cut to 40 characters so that the case of 2000 zero bytes does not flood a failure report.
    SCOPED_TRACE(c.data.substr(0, 40));
    Outcome out = openCapturing(c.data);
    EXPECT_FALSE(out.opened->doc->ok());
    EXPECT_EQ(out.opened->doc->errorCode(), c.error);
    EXPECT_NE(out.messages.find(c.message), std::string::npos) << out.messages;
  }
}

} // namespace
