// Opening documents: the fixtures made by tools/make_document_fixtures.py
// (classic, stream, hybrid, incremental, damaged and encrypted files) with the
// page counts qpdf reports and the boxes the generator defines.
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Outline.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "pdf/PtrList.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

#include "support/PdfTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kDataDir = QUENDRA_TEST_DATA "/document/";

struct Fixture {
  std::string file;
  int pages;
  std::string user;  // "-" none, "" empty
  std::string owner; // "-" none
  int error;
};

std::vector<Fixture> loadFixtures() {
  std::vector<Fixture> out;
  std::ifstream in(kDataDir + "fixtures.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Fixture f;
    fields >> f.file >> f.pages >> f.user >> f.owner >> f.error;
    if (f.user == "''") f.user = "";
    out.push_back(f);
  }
  return out;
}

std::unique_ptr<PdfDocument> open(const std::string &file, const char *owner, const char *user) {
  std::unique_ptr<ByteString> ownerPw(owner ? new ByteString(owner) : nullptr);
  std::unique_ptr<ByteString> userPw(user ? new ByteString(user) : nullptr);
  return std::make_unique<PdfDocument>(new ByteString((kDataDir + file).c_str()), ownerPw.get(),
                                       userPw.get());
}

// Text of a stream object's decoded data.
std::string streamText(PdfObject *obj) {
  std::string s;
  if (!obj->isStream()) return s;
  Stream *str = obj->streamValue();
  str->rewind();
  int c;
  while ((c = str->readByte()) >= 0)
    s += (char)c;
  str->finish();
  return s;
}

std::string stringOf(const PdfObject &obj) {
  return obj.isString() ? std::string(obj.stringValue()->chars(), obj.stringValue()->length())
                        : std::string("<not a string>");
}

// Fetches every object of the table; returns how many were found.
int fetchAll(XrefTable *xref) {
  int found = 0;
  for (int i = 0; i < xref->size(); ++i) {
    const XrefEntry *e = xref->entry(i);
    PdfObject obj;
    xref->loadObject(i, e->kind == kXrefInObjectStream ? 0 : e->generation, &obj);
    if (!obj.isNull()) ++found;
    if (obj.isStream()) streamText(&obj);
  }
  return found;
}

TEST(Document, FixturesOpenWithTheirPageCounts) {
  std::vector<Fixture> fixtures = loadFixtures();
  ASSERT_GE(fixtures.size(), 16u);
  for (const Fixture &f : fixtures) {
    SCOPED_TRACE(f.file);
    const char *user = f.user == "-" ? nullptr : f.user.c_str();
    auto doc = open(f.file, nullptr, user);
    EXPECT_EQ((int)doc->errorCode(), f.error);
    EXPECT_EQ(doc->ok(), f.error == 0);
    if (f.error != 0) continue;
    EXPECT_EQ(doc->pageCount(), f.pages);
    EXPECT_EQ(doc->isEncrypted(), f.owner != "-");
    EXPECT_GE(fetchAll(doc->xref()), 12);

    // Page 1's content stream decrypts and decodes to the text the generator wrote.
    PdfObject contents;
    doc->catalog()->page(1)->contentsResolved(&contents);
    // (In the rebuilt file the data run up to the "endstream" line, end of line included.)
    std::string text = streamText(&contents);
    if (f.file == "damaged.pdf" && !text.empty() && text.back() == '\n') text.pop_back();
    EXPECT_EQ(text, "BT /F1 12 Tf 72 700 Td (Hello from page 1) Tj ET");

    // A string of the info dictionary (inside an object stream in some files).
    PdfObject info, title;
    doc->xref()->docInfo(&info);
    if (info.isDict()) {
      info.dictGetResolved("Title", &title);
      EXPECT_EQ(stringOf(title), f.file == "incremental.pdf" ? "Updated title" : "Secret title");
    }
  }
}

TEST(Document, PasswordsOfEncryptedFixtures) {
  for (const Fixture &f : loadFixtures()) {
    if (f.owner == "-" || f.error != 0) continue;
    SCOPED_TRACE(f.file);
    // The owner password alone opens the file as owner.
    auto byOwner = open(f.file, f.owner.c_str(), nullptr);
    EXPECT_TRUE(byOwner->ok());
    EXPECT_TRUE(byOwner->xref()->ownerPasswordAccepted());
    // A right owner password with a wrong user password still opens as owner.
    auto both = open(f.file, f.owner.c_str(), "wrong");
    EXPECT_TRUE(both->ok());
    EXPECT_TRUE(both->xref()->ownerPasswordAccepted());
    // The user password opens, not as owner.
    auto byUser = open(f.file, nullptr, f.user.c_str());
    EXPECT_TRUE(byUser->ok());
    EXPECT_FALSE(byUser->xref()->ownerPasswordAccepted());
    // No password: only a file with an empty user password opens.
    auto none = open(f.file, nullptr, nullptr);
    EXPECT_EQ(none->ok(), f.user.empty());
    EXPECT_EQ((int)none->errorCode(), f.user.empty() ? 0 : 4);
    // Wrong passwords give the password error, even where the empty user
    // password would open the file: it is tried only when no password is given.
    auto wrong = open(f.file, "wrong", "wrong");
    EXPECT_EQ(wrong->errorCode(), kDocEncrypted);
    EXPECT_FALSE(wrong->ok());
  }
}

TEST(Document, AesIsRefusedWithPasswordError) {
  testing::internal::CaptureStderr();
  auto doc = open("aes_128.pdf", "owner", "user");
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(doc->ok());
  EXPECT_EQ(doc->errorCode(), kDocEncrypted);
  // qpdf writes AES-128 as V 4 / R 4 with the AESV2 crypt filter.
  EXPECT_NE(messages.find("Unsupported version/revision (4/4) of Standard security handler"),
            std::string::npos)
      << messages;
}

TEST(Document, PageTreeBoxesAndRotation) {
  std::ifstream in(kDataDir + "tree.expected");
  ASSERT_TRUE(in);
  struct Row {
    int page;
    PageRect media, crop, trim;
    int rotate;
  };
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Row r;
    s >> r.page >> r.media.x1 >> r.media.y1 >> r.media.x2 >> r.media.y2 >> r.crop.x1 >> r.crop.y1 >>
        r.crop.x2 >> r.crop.y2 >> r.trim.x1 >> r.trim.y1 >> r.trim.x2 >> r.trim.y2 >> r.rotate;
    rows.push_back(r);
  }
  ASSERT_EQ(rows.size(), 4u);
  auto same = [](const PageRect &a, const PageRect &b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
  };
  for (const char *file : {"classic.pdf", "stream_table.pdf", "hybrid.pdf", "objstm.pdf",
                           "junk_prefix.pdf", "renumbered.pdf", "damaged.pdf"}) {
    SCOPED_TRACE(file);
    auto doc = open(file, nullptr, nullptr);
    ASSERT_TRUE(doc->ok());
    ASSERT_EQ(doc->pageCount(), 4);
    for (const Row &r : rows) {
      SCOPED_TRACE(r.page);
      PdfPage *page = doc->catalog()->page(r.page);
      EXPECT_TRUE(same(page->mediaBox(), r.media));
      EXPECT_TRUE(same(page->cropBox(), r.crop));
      EXPECT_TRUE(same(page->trimBox(), r.trim));
      EXPECT_EQ(page->rotate(), r.rotate);
      EXPECT_EQ(page->attributes()->haveCropBox(), r.page == 2 || r.page == 3);
    }
  }
}

TEST(Document, IncrementalUpdateWins) {
  auto doc = open("incremental.pdf", nullptr, nullptr);
  ASSERT_TRUE(doc->ok());
  const PageRect &media = doc->catalog()->page(1)->mediaBox();
  EXPECT_EQ(media.x2, 100);
  EXPECT_EQ(media.y2, 200);
}

TEST(Document, JunkBeforeHeaderShiftsOffsets) {
  auto doc = open("junk_prefix.pdf", nullptr, nullptr);
  ASSERT_TRUE(doc->ok());
  EXPECT_EQ(doc->baseStream()->getStart(), 600u);
  EXPECT_DOUBLE_EQ(doc->pdfVersion(), 1.4);
}

TEST(Document, OutlineReadAtOpen) {
  auto doc = open("classic.pdf", nullptr, nullptr);
  ASSERT_TRUE(doc->ok());
  PtrList *items = doc->outline()->items();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->count(), 2);
  auto *intro = (OutlineEntry *)items->itemAt(0);
  auto *ab = (OutlineEntry *)items->itemAt(1);
  std::vector<unsigned int> introTitle(intro->titleChars(),
                                       intro->titleChars() + intro->titleLength());
  EXPECT_EQ(introTitle, (std::vector<unsigned int>{'I', 'n', 't', 'r', 'o'}));
  std::vector<unsigned int> abTitle(ab->titleChars(), ab->titleChars() + ab->titleLength());
  EXPECT_EQ(abTitle, (std::vector<unsigned int>{65, 66}));
  EXPECT_FALSE(intro->isInitiallyOpen());
  EXPECT_TRUE(ab->isInitiallyOpen());
}

TEST(Document, MissingFileIsOpenError) {
  auto doc =
      std::make_unique<PdfDocument>(new ByteString("/nonexistent/Missing.PDF"), nullptr, nullptr);
  EXPECT_FALSE(doc->ok());
  EXPECT_EQ(doc->errorCode(), kDocOpenFailed);
}

} // namespace
