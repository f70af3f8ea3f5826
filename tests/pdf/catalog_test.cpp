// Catalog, page tree, page attributes, security handler set-up, header and
// outline details of opening a document.
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Outline.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfParser.h"
#include "pdf/PtrList.h"
#include "pdf/SecurityHandler.h"
#include "pdf/Stream.h"
#include "pdf/TextString.h"
#include "pdf/XrefTable.h"

#include "support/PdfTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Opens small PDFs built in memory and checks what the document layer makes of them: page tree,
// inherited page attributes, encryption set-up, header and outline. An Outcome keeps the opened
// document together with what was printed to stderr while it opened, so a test can check a
// repaired value and the message about it side by side. Tests of the page tree go through
// openTree, which writes the catalog and puts the caller's node under it; others fill an object
// map themselves and call openCapturing. The security handler and the text string decoder are also
// run directly, without opening a file for each case.
struct Outcome {
  std::unique_ptr<OpenedDocument> opened;
  std::string messages;
  // The pointer is borrowed: the document stays owned by the Outcome and dies with it.
  PdfDocument *doc() const { return opened->doc.get(); }
  bool said(const std::string &text) const { return messages.find(text) != std::string::npos; }
};

// The capture covers opening only, so messages from later calls on the document do not show up in
// the Outcome. Googletest allows one stderr capture at a time, so this must not be called while
// another is active.
Outcome openCapturing(const std::string &data, const char *owner = nullptr,
                      const char *user = nullptr) {
  testing::internal::CaptureStderr();
  Outcome out;
  out.opened = openFromBytes(data, owner, user);
  out.messages = testing::internal::GetCapturedStderr();
  return out;
}

// Objects 1 and 2 are written after the copy of the caller's map and replace what it had under
// those numbers. Leaves therefore use numbers from 10 up.
Outcome openTree(const std::string &pagesBody, const PdfObjects &more) {
  PdfObjects objs = more;
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objs[2] = pagesBody;
  return openCapturing(buildClassicPdf(objs));
}

// Text for a Kids array: leaves(10, 3) gives "10 0 R 11 0 R 12 0 R ", and the space at the end
// does no harm inside the brackets.
std::string leaves(int first, int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += std::to_string(first + i) + " 0 R ";
  return s;
}

// Makes the page objects that leaves() refers to when both get the same arguments. The pages are
// bare, so attributes come from the node or from defaults.
PdfObjects leafObjects(int first, int n) {
  PdfObjects objs;
  for (int i = 0; i < n; ++i)
    objs[first + i] = "<< /Type /Page >>";
  return objs;
}

TEST(Catalog, PageCountRepairAndRealCount) {
  // Twelve kids stand against a Count of 10. The count found by walking the tree wins, and the
  // mismatch is reported without failing the document.
  Outcome more =
      openTree("<< /Type /Pages /Kids [" + leaves(10, 12) + "] /Count 10 >>", leafObjects(10, 12));
  ASSERT_TRUE(more.doc()->ok()) << more.messages;
  EXPECT_EQ(more.doc()->pageCount(), 12);
  EXPECT_TRUE(more.said("Page count in top-level pages object is incorrect"));
  // Leaves are numbered from 10, so object 21 is page 21 - 10 + 1 = 12. Object 22 is one past the
  // last leaf, and 0 is the answer for a reference that is no page.
  EXPECT_EQ(more.doc()->catalog()->pageNumberOfRef(21, 0), 12);
  EXPECT_EQ(more.doc()->catalog()->pageNumberOfRef(22, 0), 0);

  // A Count written as a real is taken as a number: 9.0 matches the nine kids, so nothing may be
  // printed.
  Outcome real =
      openTree("<< /Type /Pages /Kids [" + leaves(10, 9) + "] /Count 9.0 >>", leafObjects(10, 9));
  ASSERT_TRUE(real.doc()->ok()) << real.messages;
  EXPECT_EQ(real.doc()->pageCount(), 9);
  EXPECT_EQ(real.messages, "");
}

TEST(Catalog, KidsOfOtherKindsAreSkipped) {
  // The integer 5 stands where page 2 would be, hence "page 2" in the message. It uses up no page
  // number: object 11 becomes page 2 and the total agrees with Count, so the document still opens.
  Outcome out = openTree("<< /Type /Pages /Kids [10 0 R 5 11 0 R] /Count 2 >>", leafObjects(10, 2));
  ASSERT_TRUE(out.doc()->ok()) << out.messages;
  EXPECT_EQ(out.doc()->pageCount(), 2);
  EXPECT_TRUE(out.said("Kid object (page 2) is wrong type (integer)"));
  EXPECT_EQ(out.doc()->catalog()->page(2)->pageNumber(), 2);
}

TEST(Catalog, DirectPageHasNoReference) {
  // The second kid is written inside the Kids array and has no object number. Its reference is
  // reported as -1 -1, while the page itself still counts.
  Outcome out =
      openTree("<< /Type /Pages /Kids [10 0 R << /Type /Page >>] /Count 2 >>", leafObjects(10, 1));
  ASSERT_TRUE(out.doc()->ok()) << out.messages;
  EXPECT_EQ(out.doc()->catalog()->pageRef(1).number, 10);
  EXPECT_EQ(out.doc()->catalog()->pageRef(2).number, -1);
  EXPECT_EQ(out.doc()->catalog()->pageRef(2).generation, -1);
}

TEST(Catalog, FailuresGiveBadCatalog) {
  // The catalog and pages texts become objects 1 and 2, and "more" holds the leaves a case needs.
  // The message is only a part of the expected output.
  struct Case {
    const char *name;
    std::string catalog, pages;
    PdfObjects more;
    const char *message;
  } cases[] = {
      {"catalog not a dictionary", "5", "<< >>", {}, "Catalog object is wrong type (integer)"},
      {"Pages not a dictionary",
       "<< /Pages 7 >>",
       "<< >>",
       {},
       "Top-level pages object is wrong type (integer)"},
      {"Count missing",
       "<< /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [] >>",
       {},
       "Page count in top-level pages object is wrong type (null)"},
      {"Kids not an array",
       "<< /Pages 2 0 R >>",
       "<< /Type /Pages /Kids 3 /Count 1 >>",
       {},
       "Kids object (page 1) is wrong type (integer)"},
      {"leaf without Type",
       "<< /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [10 0 R] /Count 1 >>",
       {{10, "<< /MediaBox [0 0 1 1] >>"}},
       "Kids object (page 1) is wrong type (null)"},
      {"Contents an integer",
       "<< /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [10 0 R] /Count 1 >>",
       {{10, "<< /Type /Page /Contents 5 >>"}},
       "Page contents object (page 1) is wrong type (integer)"},
      {"Annots a name",
       "<< /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [10 0 R] /Count 1 >>",
       {{10, "<< /Type /Page /Annots /X >>"}},
       "Page annotations object (page 1) is wrong type (name)"},
  };
  // A case passes only if both messages appear: the one that names the faulty object and the
  // general one about the catalog. The error code is the same whichever level of the tree was
  // wrong.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so the map is copied before objects 1 and 2 are added.
    PdfObjects objs = c.more;
    objs[1] = c.catalog;
    objs[2] = c.pages;
    Outcome out = openCapturing(buildClassicPdf(objs));
    EXPECT_FALSE(out.doc()->ok());
    EXPECT_EQ(out.doc()->errorCode(), kDocBadCatalog);
    EXPECT_TRUE(out.said(c.message)) << out.messages;
    EXPECT_TRUE(out.said("Couldn't read page catalog"));
  }
}

TEST(Pages, BoxesAndRotation) {
  // The node text goes into the Pages node and the page text into its single leaf, so a case can
  // show which of the two supplies a value. A malformed box on the page counts as absent: with "[1
  // 2 3]" the node's 100 by 100 box is used.
  struct Case {
    const char *name;
    std::string node, page;
    // Corners are expected in order, lower left first, even if the file has them reversed. Without
    // a CropBox the crop equals the media box, and without either the page is 612 by 792.
    PageRect media, crop;
    // Angles are brought into the range from 0 up to 360: -90 + 360 = 270 and 450 - 360 = 90. A
    // real number does not count as a rotation, so "180.0" on the page leaves the node's 90 in
    // force.
    int rotate;
  } cases[] = {
      {"defaults", "", "", {0, 0, 612, 792}, {0, 0, 612, 792}, 0},
      {"reversed corners", "", "/MediaBox [612 792 0 0]", {0, 0, 612, 792}, {0, 0, 612, 792}, 0},
      {"three numbers",
       "/MediaBox [0 0 100 100]",
       "/MediaBox [1 2 3]",
       {0, 0, 100, 100},
       {0, 0, 100, 100},
       0},
      {"a name inside",
       "/MediaBox [0 0 100 100]",
       "/MediaBox [0 0 /A 5]",
       {0, 0, 100, 100},
       {0, 0, 100, 100},
       0},
      {"crop on the node, media on the page",
       "/CropBox [10 10 50 50]",
       "/MediaBox [0 0 300 300]",
       {0, 0, 300, 300},
       {10, 10, 50, 50},
       0},
      {"reals", "", "/MediaBox [0.5 0 10.25 20]", {0.5, 0, 10.25, 20}, {0.5, 0, 10.25, 20}, 0},
      {"Rotate -90", "", "/Rotate -90", {0, 0, 612, 792}, {0, 0, 612, 792}, 270},
      {"Rotate 450", "", "/Rotate 450", {0, 0, 612, 792}, {0, 0, 612, 792}, 90},
      {"Rotate inherited", "/Rotate 180", "", {0, 0, 612, 792}, {0, 0, 612, 792}, 180},
      {"real Rotate ignored",
       "/Rotate 90",
       "/Rotate 180.0",
       {0, 0, 612, 792},
       {0, 0, 612, 792},
       90},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = openTree("<< /Type /Pages /Kids [10 0 R] /Count 1 " + c.node + " >>",
                           {{10, "<< /Type /Page " + c.page + " >>"}});
    ASSERT_TRUE(out.doc()->ok()) << out.messages;
    PdfPage *page = out.doc()->catalog()->page(1);
    const PageRect &m = page->mediaBox();
    const PageRect &cr = page->cropBox();
    EXPECT_EQ(m.x1, c.media.x1);
    EXPECT_EQ(m.y1, c.media.y1);
    EXPECT_EQ(m.x2, c.media.x2);
    EXPECT_EQ(m.y2, c.media.y2);
    EXPECT_EQ(cr.x1, c.crop.x1);
    EXPECT_EQ(cr.y1, c.crop.y1);
    EXPECT_EQ(cr.x2, c.crop.x2);
    EXPECT_EQ(cr.y2, c.crop.y2);
    // No case sets an ArtBox, so it has to follow the crop box, including a crop box inherited
    // from the node.
    EXPECT_EQ(page->artBox().x2, c.crop.x2);
    EXPECT_EQ(page->rotate(), c.rotate);
  }
}

TEST(Pages, ResourcesAreInherited) {
  // Page 1 has no Resources and takes the node's dictionary. Page 2 has its own, which replaces
  // the inherited one as a whole; the two are not merged, so "A" is null there.
  Outcome out =
      openTree("<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 /Resources << /A 1 >> >>",
               {{10, "<< /Type /Page >>"}, {11, "<< /Type /Page /Resources << /B 2 >> >>"}});
  ASSERT_TRUE(out.doc()->ok()) << out.messages;
  PdfObject v;
  ASSERT_NE(out.doc()->catalog()->page(1)->resourceDict(), nullptr);
  out.doc()->catalog()->page(1)->resourceDict()->getRaw("A", &v);
  EXPECT_TRUE(v.isInt());
  out.doc()->catalog()->page(2)->resourceDict()->getRaw("A", &v);
  EXPECT_TRUE(v.isNull());
}

TEST(Catalog, NamedDestinations) {
  PdfObjects objs;
  // The name tree has a root with two leaves, and Limits gives the first and last key of each.
  // Looking up "b" falls within (a) to (c), leads to object 21 and gives 2.
  objs[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 20 0 R >> >>";
  objs[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  objs[20] = "<< /Kids [21 0 R 22 0 R] >>";
  objs[21] = "<< /Limits [(a) (c)] /Names [(a) 1 (b) 2 (c) 3] >>";
  // "q" lies within these limits but has no entry, so the lookup has to come back with null even
  // though the right leaf was reached.
  objs[22] = "<< /Limits [(d) (z)] /Names [(d) 4 (x) 5 (e) 6] >>";
  Outcome out = openCapturing(buildClassicPdf(objs));
  ASSERT_TRUE(out.doc()->ok()) << out.messages;
  struct Case {
    const char *name;
    const char *kind;
    int value;
  } cases[] = {{"b", "integer", 2},
               {"d", "integer", 4},
               {"x", "integer", 5},
               // Keys are taken to be sorted: "e" after the greater "x" is not found.
               {"e", "null", 0},
               {"q", "null", 0}};
  for (const Case &c : cases) {
    // The name lives on the stack and is passed by address, so the lookup must not take ownership
    // of it.
    ByteString name(c.name);
    PdfObject v;
    out.doc()->catalog()->lookupNamedDest(&name, &v);
    EXPECT_STREQ(v.kindName(), c.kind) << c.name;
    // Names that are not found give null, which has no integer to read; for those the kind alone
    // is checked.
    if (v.isInt()) {
      EXPECT_EQ(v.intValue(), c.value) << c.name;
    }
  }
}

TEST(Catalog, MetadataTextKeepsEveryByte) {
  // A large Metadata stream comes back whole (and is read in linear time).
  std::string xml;
  // Numbering the items makes each line different, so a block that is lost, repeated or moved
  // changes the text.
  for (int i = 0; xml.size() < 3u * 1024 * 1024; ++i) {
    xml += "<rdf:li>item " + std::to_string(i) + "</rdf:li>\n";
  }
  PdfObjects objs;
  objs[1] = "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>";
  objs[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  // Length is the exact size of the XML. The newline before "endstream" is not part of it and must
  // not turn up in the result.
  objs[3] = "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xml.size()) +
            " >>\nstream\n" + xml + "\nendstream";
  Outcome out = openCapturing(buildClassicPdf(objs));
  ASSERT_TRUE(out.doc()->ok()) << out.messages;
  ByteString *text = out.doc()->catalog()->metadataText();
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(static_cast<size_t>(text->length()), xml.size());
  EXPECT_EQ(std::string(text->chars(), text->length()), xml);
  // The caller owns the string that metadataText returns.
  delete text;
}

TEST(Header, VersionMessages) {
  // Versions up to 2.0 pass silently and 2.1 is the first to be remarked on. An unreadable number
  // gives version 0 with the version message; a wrong marker gives 0 with the other message only.
  // The document opens in all these cases.
  struct Case {
    const char *header;
    double version;
    bool versionMessage;
    bool notPdfMessage;
  } cases[] = {
      {"%PDF-1.4", 1.4, false, false}, {"%PDF-1.5", 1.5, false, false},
      {"%PDF-1.7", 1.7, false, false}, {"%PDF-2.0", 2.0, false, false},
      {"%PDF-2.1", 2.1, true, false},  {"%PDF-9.9", 9.9, true, false},
      {"%PDF-x.y", 0, true, false},    {"%PDX-1.4", 0, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.header);
    std::string data = buildClassicPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    // Eight characters replace eight, so the file keeps its length and the offsets in its
    // cross-reference table stay right.
    data.replace(0, 8, c.header);
    Outcome out = openCapturing(data);
    EXPECT_TRUE(out.doc()->ok()) << out.messages;
    EXPECT_DOUBLE_EQ(out.doc()->pdfVersion(), c.version);
    // Comparing with a flag also proves that the message is absent where it is not expected.
    // Adding 5 skips "%PDF-", which leaves "2.1" of "%PDF-2.1".
    EXPECT_EQ(out.said(std::string("PDF version ") + (c.header + 5) +
                       " -- this reader supports version 2.0 (continuing anyway)"),
              c.versionMessage)
        << out.messages;
    EXPECT_EQ(out.said("May not be a PDF file (continuing anyway)"), c.notPdfMessage);
  }
}

TEST(Header, FileNameCaseRetry) {
  // The process number in the name keeps test runs going on at the same time out of each other's
  // directory.
  std::string dir = "/tmp/quendra_doc_case_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string data = buildClassicPdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
  for (const char *name : {"sample.pdf", "UPPER.PDF"}) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
  }
  char cwd[4096];
  // The working directory belongs to the whole process, so it is saved here and put back at the
  // end for the tests that follow.
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // "Upper.pdf" shows the full order of attempts: neither that name nor "upper.pdf" exists, and
  // "UPPER.PDF" does. For "Other.pdf" all three spellings fail.
  struct Case {
    const char *asked;
    bool opens;
  } cases[] = {{"sample.pdf", true}, // as passed
               {"Sample.PDF", true}, // lower-cased
               {"Upper.pdf", true},  // upper-cased
               {"Other.pdf", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.asked);
    testing::internal::CaptureStderr();
    PdfDocument doc(new ByteString(c.asked), nullptr, nullptr);
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(doc.ok(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(doc.errorCode(), kDocOpenFailed);
      // The message must quote the name as it was asked for, not one of the spellings tried
      // afterwards.
      EXPECT_NE(messages.find(std::string("Couldn't open file '") + c.asked + "'"),
                std::string::npos);
    }
  }
  // The directory is left before it is removed, and its two files go first because rmdir only
  // takes an empty directory.
  EXPECT_EQ(chdir(cwd), 0);
  unlink((dir + "/sample.pdf").c_str());
  unlink((dir + "/UPPER.PDF").c_str());
  rmdir(dir.c_str());
}

// Parses one object from text (no table).
void parse(const std::string &text, PdfObject *dst) {
  PdfObject none;
  none.initNull();
  // The stream is given a pointer to these bytes, so the copy is kept until the stream is gone.
  std::string *copy = new std::string(text);
  MemStream *str = new MemStream(copy->data(), 0, (unsigned int)copy->size(), &none);
  {
    // The parser owns the lexer and the lexer owns the stream. The inner block destroys all three
    // before the text is deleted.
    PdfParser parser(nullptr, std::make_unique<PdfLexer>(nullptr, std::unique_ptr<Stream>(str)));
    parser.readObject(dst);
  }
  // The parsed object holds no reference into the text.
  delete copy;
}

// Two hex digits make one byte, so the 64 digits give a string of 32 bytes, the length the
// accepted cases use for both O and U.
const std::string k32 = "<" + std::string(64, 'a') + ">";

TEST(Security, HandlerSetUp) {
  // The handler's constructor wants a document. One plain, unencrypted document serves all cases,
  // as the encryption dictionary is passed in separately.
  Outcome base = openCapturing(buildClassicPdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}));
  ASSERT_TRUE(base.doc()->ok());
  struct Case {
    const char *name;
    std::string dict;
    bool ok;
    // Key length in bytes, with 0 meaning that it is not checked. Length in the dictionary is in
    // bits: 128 / 8 = 16, while 256 / 8 = 32 is capped at 16. Revision 2 stays at 5 whatever
    // Length says, and 5 is also the default. A Length of 32 gives 4, which is refused though
    // still reported. The crypt filter's Length of 16 is already in bytes.
    int keyLength;
    const char *message; // "" none
  } cases[] = {
      {"R2 ignores Length", "/V 1 /R 2 /Length 128", true, 5, ""},
      {"R3 Length 128", "/V 2 /R 3 /Length 128", true, 16, ""},
      {"R3 Length 40", "/V 2 /R 3 /Length 40", true, 5, ""},
      {"R3 Length 256 capped", "/V 2 /R 3 /Length 256", true, 16, ""},
      {"R3 without Length", "/V 2 /R 3", true, 5, ""},
      {"R3 Length 32 too short", "/V 2 /R 3 /Length 32", false, 4, "Weird encryption info"},
      {"V4 RC4 crypt filter", "/V 4 /R 4 /CF << /F << /CFM /V2 /Length 16 >> >> /StmF /F /StrF /F",
       true, 16, ""},
      {"V4 AES crypt filter",
       "/V 4 /R 4 /CF << /F << /CFM /AESV2 /Length 16 >> >> /StmF /F /StrF /F", false, 0,
       "Unsupported version/revision (4/4) of Standard security handler"},
      {"V4 different filters",
       "/V 4 /R 4 /CF << /F << /CFM /V2 >> /G << /CFM /V2 >> >> /StmF /F /StrF /G", false, 0,
       "Unsupported version/revision (4/4) of Standard security handler"},
      {"V5", "/V 5 /R 6", false, 0,
       "Unsupported version/revision (5/6) of Standard security handler"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PdfObject dict;
    // Filter, P, O and U are the same and well formed throughout, so only the case's own entries
    // can decide the outcome.
    parse("<< /Filter /Standard /P -4 /O " + k32 + " /U " + k32 + " " + c.dict + " >>", &dict);
    testing::internal::CaptureStderr();
    // The dictionary is examined in the constructor, so the capture has to surround this line;
    // isOk() then only tells the result.
    StandardSecurityHandler handler(base.doc(), &dict);
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handler.isOk(), c.ok);
    if (c.keyLength > 0) {
      EXPECT_EQ(handler.fileKeyLength(), c.keyLength);
    }
    if (*c.message) {
      EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
    if (c.ok) {
      EXPECT_EQ(messages, "");
    }
  }
}

TEST(Security, WeirdAndMissingHandlers) {
  // Here the dictionary is reached through a whole file, which shows that a handler that cannot be
  // set up stops the document from opening. The O string of 96 hex digits is 48 bytes, not the 32
  // that revision 2 needs.
  struct Case {
    const char *name;
    std::string encrypt;
    const char *message;
  } cases[] = {
      {"O of 48 bytes",
       "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(96, 'a') + "> /U " + k32 + " >>",
       "Weird encryption info"},
      {"P missing", "<< /Filter /Standard /V 1 /R 2 /O " + k32 + " /U " + k32 + " >>",
       "Weird encryption info"},
      {"no Filter", "<< /V 1 /R 2 >>",
       "Missing or invalid 'Filter' entry in encryption dictionary"},
      {"other handler", "<< /Filter /Custom >>", "Couldn't find the 'Custom' security handler"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument adds the Encrypt entry that makes object 3 the encryption dictionary.
    Outcome out = openCapturing(buildClassicPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                 {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                                                 {3, c.encrypt}},
                                                " /Encrypt 3 0 R"));
    EXPECT_FALSE(out.doc()->ok());
    EXPECT_EQ(out.doc()->errorCode(), kDocEncrypted);
    EXPECT_TRUE(out.said(c.message)) << out.messages;
  }
}

TEST(Outline, TitlesAndEntries) {
  EXPECT_EQ(pdfDocEncodingToUnicode('A'), 0x41u);
  // From here the codes 0x18 to 0xa0 are ones where PDFDocEncoding differs from Latin-1; 'A' and
  // 0xe9 are the same in both.
  EXPECT_EQ(pdfDocEncodingToUnicode(0x18), 0x02d8u);
  EXPECT_EQ(pdfDocEncodingToUnicode(0x80), 0x2022u);
  EXPECT_EQ(pdfDocEncodingToUnicode(0x9e), 0x017eu);
  EXPECT_EQ(pdfDocEncodingToUnicode(0xa0), 0x20acu);
  EXPECT_EQ(pdfDocEncodingToUnicode(0xe9), 0xe9u);
  // Codes without a character give 0 at this level. decodeTextString turns such bytes into U+FFFD
  // instead.
  for (int undefined : {0x00, 0x17, 0x7f, 0x9f, 0xad}) {
    EXPECT_EQ(pdfDocEncodingToUnicode((unsigned char)undefined), 0u) << undefined;
  }

  PdfObjects objs;
  objs[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>";
  objs[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  objs[10] = "<< /First 11 0 R /Last 12 0 R >>";
  // The doubled backslashes leave octal escapes for the PDF parser. \376\377 is the UTF-16 mark,
  // \000A and \000B are the two letters, and the last \000 is half a character.
  objs[11] =
      "<< /Title (\\376\\377\\000A\\000B\\000) /Next 12 0 R /First 13 0 R /Last 13 0 R /Count 1 >>";
  // Next points back to the first entry, so the list must end at two items and not go round. The
  // title byte \200 is 0x80, which PDFDocEncoding maps to the bullet U+2022.
  objs[12] = "<< /Title (\\200x) /Next 11 0 R >>";
  objs[13] = "<< /Title (child) >>";
  Outcome out = openCapturing(buildClassicPdf(objs));
  ASSERT_TRUE(out.doc()->ok()) << out.messages;
  PtrList *items = out.doc()->outline()->items();
  ASSERT_EQ(items->count(), 2);
  // PtrList hands out untyped pointers, so the cast has to name the type that was stored.
  auto *first = (OutlineEntry *)items->itemAt(0);
  auto *second = (OutlineEntry *)items->itemAt(1);
  // A trailing odd byte is ignored.
  ASSERT_EQ(first->titleLength(), 2);
  EXPECT_EQ(first->titleChars()[1], 0x42u);
  // The entry counts as open because its Count of 1 is positive.
  EXPECT_TRUE(first->isInitiallyOpen());
  ASSERT_EQ(second->titleLength(), 2);
  EXPECT_EQ(second->titleChars()[0], 0x2022u);
  // Children are read on demand: the pointer stays null until readChildren is called, even though
  // the entry has a First.
  EXPECT_EQ(first->children(), nullptr);
  first->readChildren();
  ASSERT_NE(first->children(), nullptr);
  EXPECT_EQ(first->children()->count(), 1);

  // A direct dictionary as "First" gives an empty list; no outline gives none.
  objs[10] = "<< /First << /Title (x) >> >>";
  Outcome direct = openCapturing(buildClassicPdf(objs));
  ASSERT_TRUE(direct.doc()->ok());
  ASSERT_NE(direct.doc()->outline()->items(), nullptr);
  EXPECT_EQ(direct.doc()->outline()->items()->count(), 0);
  // The catalog still refers to object 10, which now does not exist. Such a reference reads as
  // null, the same as having no outline.
  objs.erase(10);
  Outcome none = openCapturing(buildClassicPdf(objs));
  ASSERT_TRUE(none.doc()->ok());
  EXPECT_EQ(none.doc()->outline()->items(), nullptr);
}

} // namespace

// Text strings in their three encodings; the values are those of the PDF standard's
// PDFDocEncoding table, of UTF-16 and of UTF-8.
TEST(TextString, Encodings) {
  // U+FFFD, the Unicode replacement character, stands for input that cannot be decoded.
  const unsigned int kBad = 0xFFFD;
  const struct {
    const char *what;
    // Strings with zero bytes are given an explicit length, or they would end at the first zero.
    // Some literals are split because a hex escape takes in all hex digits that follow: "\xBFcaf"
    // would swallow the letters.
    std::string bytes;
    // The surrogate pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A language
    // escape is dropped together with its code, but if it is never closed only the escape
    // character goes. An odd last byte gives U+FFFD here, unlike in outline titles, where it is
    // ignored.
    std::vector<unsigned int> chars;
  } cases[] = {
      {"empty", "", {}},
      {"UTF-16 mark alone", "\xFE\xFF", {}},
      {"UTF-16", std::string("\xFE\xFF\x05\xD0\x00 ", 6), {0x05D0, 0x20}},
      {"surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), {0x1F600}},
      {"lone surrogates", std::string("\xFE\xFF\xD8\x3D\x00\x41\xDC\x00", 8), {kBad, 0x41, kBad}},
      {"odd last byte", std::string("\xFE\xFF\x00\x41\x00", 5), {0x41, kBad}},
      {"language escape",
       std::string("\xFE\xFF\x00\x1B\x00\x65\x00\x6E\x00\x1B\x00\x41", 12),
       {0x41}},
      {"escape never closed", std::string("\xFE\xFF\x00\x1B\x00\x41", 6), {0x41}},
      {"UTF-8",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9",
       {0x63, 0x61, 0x66, 0xE9}},
      {"UTF-8, invalid bytes", "\xEF\xBB\xBF\xC3(\xFF", {kBad, 0x28, kBad}},
      {"PDFDocEncoding",
       "a\x84"
       "b\xA0\x18\xE9",
       {0x61, 0x2014, 0x62, 0x20AC, 0x02D8, 0xE9}},
      {"PDFDocEncoding, white space and undefined bytes",
       std::string("\t\n\r\x7F\x00", 5),
       {0x09, 0x0A, 0x0D, kBad, kBad}},
      {"UTF-16 in the other byte order is not a mark",
       "\xFF\xFE"
       "A",
       {0xFF, 0xFE, 0x41}},
  };
  for (const auto &c : cases) {
    ByteString s(c.bytes.data(), static_cast<int>(c.bytes.size()));
    // The 7 checks that decodeTextString appends to the vector. It is taken off again before the
    // comparison; had the call cleared the vector, the erase would remove a decoded character
    // instead.
    std::vector<unsigned int> got = {7};
    decodeTextString(s, &got);
    got.erase(got.begin());
    EXPECT_EQ(got, c.chars) << c.what;
  }
}
