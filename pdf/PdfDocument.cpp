/*
 * Opens a PDF from a file or a ready stream and owns the parts built over it. Both constructors
 * end in loadStructure, which goes through header, cross-reference table, encryption, catalog and
 * outline in that order, since later steps use what earlier ones set up. A step that fails sets
 * errCode and leaves okFlag false, while a failed allocation throws after release has run. Page
 * links are held separately, replaced by loadPageLinks and handed out by detachLinks.
 */
#include "pdf/PdfDocument.h"

#include "base/ErrorReport.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Link.h"
#include "pdf/PdfPage.h"
#include "pdf/Outline.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfParser.h"
#include "pdf/SecurityHandler.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

const int kHeaderSearchLength = 1024;
// The same version twice, as text for the message and as a number for the comparison; the two have
// to change together.
const char *const kSupportedVersion = "2.0";
const double kSupportedVersionNumber = 2.0;

// A password that was not given reaches checkPasswords as a null pointer.
const char *textOf(const ByteString *s) {
  return s ? s->chars() : nullptr;
}

} // namespace

PdfDocument::PdfDocument(ByteString *fileNameA, const ByteString *ownerPassword,
                         const ByteString *userPassword, void *viewerData)
    : name(fileNameA), file(nullptr), stream(nullptr), viewer(viewerData), version(0),
      xrefTable(nullptr), docCatalog(nullptr), outlineTree(nullptr), pageLinks(nullptr),
      linksUseMediaBox(false), linksRotation(0), okFlag(false),
      errCode(kDocOk) {
  // A failed allocation frees what the document holds; the file name stays the caller's.
  try {
    openFile(ownerPassword, userPassword);
  } catch (...) {
    // Cleared first so that release does not delete the caller's name. The call to release is
    // needed because a destructor does not run for an object whose constructor throws.
    name = nullptr;
    release();
    throw;
  }
}

void PdfDocument::openFile(const ByteString *ownerPassword, const ByteString *userPassword) {
  file = fopen(name->chars(), "rb");
  if (!file) {
    // The name is tried as given, then all in lower case, then all in upper case. The change
    // covers the whole path, directories included, and is made on a copy, so name keeps its
    // spelling.
    ByteString lower(*name);
    lower.toLowerCase();
    file = fopen(lower.chars(), "rb");
    if (!file) {
      lower.toUpperCase();
      file = fopen(lower.chars(), "rb");
    }
  }
  if (!file) {
    reportError(-1, "Couldn't open file '%s'", name->chars());
    errCode = kDocOpenFailed;
    return;
  }
  PdfObject none;
  none.initNull();
  stream = new FileStream(file, 0, false, 0, &none);
  okFlag = loadStructure(ownerPassword, userPassword);
}

PdfDocument::PdfDocument(BaseStream *streamA, const ByteString *ownerPassword,
                         const ByteString *userPassword, void *viewerData)
    : name(nullptr), file(nullptr), stream(streamA), viewer(viewerData), version(0),
      xrefTable(nullptr), docCatalog(nullptr), outlineTree(nullptr), pageLinks(nullptr),
      linksUseMediaBox(false), linksRotation(0), okFlag(false),
      errCode(kDocOk) {
  try {
    okFlag = loadStructure(ownerPassword, userPassword);
  } catch (...) {
    stream = nullptr; // the caller's again
    release();
    throw;
  }
}

PdfDocument::~PdfDocument() {
  release();
}

// Goes against the order of construction: the outline entries keep the xref pointer, the xref
// table is built on the stream, and the stream on the FILE. Pointers are nulled as they go, so a
// second call finds nothing left to free.
void PdfDocument::release() {
  delete pageLinks;
  pageLinks = nullptr;
  delete outlineTree;
  outlineTree = nullptr;
  delete docCatalog;
  docCatalog = nullptr;
  delete xrefTable;
  xrefTable = nullptr;
  delete stream;
  stream = nullptr;
  if (file) fclose(file);
  file = nullptr;
  delete name;
  name = nullptr;
}

bool PdfDocument::loadStructure(const ByteString *ownerPassword, const ByteString *userPassword) {
  stream->rewind();
  readHeader();

  xrefTable = new XrefTable(stream);
  if (!xrefTable->ok()) {
    reportError(-1, "Couldn't read xref table");
    // The table's error codes are cast straight to DocOpenError, so their values have to agree
    // with that enum.
    errCode = (DocOpenError)xrefTable->errorCode();
    return false;
  }
  // Has to come before the catalog and the outline are read, because strings in an encrypted file
  // need the key installed here.
  if (!setupSecurity(ownerPassword, userPassword)) {
    errCode = kDocEncrypted;
    return false;
  }
  docCatalog = new DocCatalog(xrefTable);
  if (!docCatalog->ok()) {
    reportError(-1, "Couldn't read page catalog");
    errCode = kDocBadCatalog;
    return false;
  }
  // A document without an outline dictionary still opens; its tree just has null items.
  outlineTree = new OutlineTree(&docCatalog->outlines(), xrefTable);
  return true;
}

void PdfDocument::readHeader() {
  version = 0;
  char buf[kHeaderSearchLength + 1];
  for (int i = 0; i < kHeaderSearchLength; ++i) {
    int c = stream->readByte();
    // Past the end of a short file the buffer is filled with 0xff, which is neither a delimiter
    // nor the NUL that ends the scans below.
    buf[i] = (char)(c < 0 ? 0xff : c);
  }
  buf[kHeaderSearchLength] = '\0';

  int at = -1;
  // The last start tried is 1018, so the marker takes at most bytes 1018 to 1022 and at least one
  // buffered byte follows it.
  for (int i = 0; i <= kHeaderSearchLength - 6; ++i) {
    if (!strncmp(buf + i, "%PDF-", 5)) {
      at = i;
      break;
    }
  }
  if (at < 0) {
    reportError(-1, "May not be a PDF file (continuing anyway)");
    return;
  }
  // Moves the start past any bytes in front of the marker, before loadStructure builds the xref
  // table on this stream.
  stream->moveStart(at);

  // The first token after "%PDF-", delimited by blank, tab, LF or CR.
  auto isDelimiter = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  char *p = buf + at + 5;
  while (*p && isDelimiter(*p))
    ++p;
  char *end = p;
  while (*end && !isDelimiter(*end))
    ++end;
  if (end == p) {
    reportError(-1, "May not be a PDF file (continuing anyway)");
    return;
  }
  *end = '\0';
  double v = 0;
  // Reads the longest numeric prefix, independent of the locale; without one v stays 0.
  std::from_chars(p, end, v);
  version = v;
  // The digit test looks at the byte right after the marker, before blanks are skipped: "%PDF-
  // 1.4" gives version 1.4 but is still reported. The 0.0001 absorbs rounding, so 2.0 passes and
  // 2.1 is reported.
  if (!(buf[at + 5] >= '0' && buf[at + 5] <= '9') || version > kSupportedVersionNumber + 0.0001) {
    reportError(-1, "PDF version %s -- this reader supports version %s (continuing anyway)", p,
                kSupportedVersion);
  }
}

bool PdfDocument::setupSecurity(const ByteString *ownerPassword, const ByteString *userPassword) {
  PdfObject *trailer = xrefTable->trailer();
  PdfObject encrypt;
  if (trailer->isDict()) trailer->dictGetResolved("Encrypt", &encrypt);
  // No encryption dictionary means nothing to unlock, which counts as success.
  if (!encrypt.isDict()) return true;

  SecurityHandler *handler = SecurityHandler::create(this, &encrypt);
  if (!handler) return false;
  bool accepted = handler->checkPasswords(textOf(ownerPassword), textOf(userPassword));
  if (accepted) {
    xrefTable->installDecryptionKey(handler->permissionBits(), handler->ownerPasswordAccepted(),
                                    handler->fileKeyBytes(), handler->fileKeyLength(),
                                    handler->encryptionVersion());
  }
  delete handler;
  return accepted;
}

int PdfDocument::pageCount() const {
  return okFlag && docCatalog ? docCatalog->pageCount() : 0;
}

bool PdfDocument::isEncrypted() const {
  return xrefTable && xrefTable->encrypted();
}

bool PdfDocument::probeLinearized() {
  PdfObject none;
  none.initNull();
  BaseStream *sub = stream->makeSubStream(stream->getStart(), false, 0, &none);
  if (!sub) return false;
  bool linearized = false;
  {
    // The lexer takes over the substream and the parser the lexer, so both are gone at the end of
    // this block. No xref table is passed, as the tokens wanted here stand directly in the file: a
    // number, a number, "obj" and a dictionary.
    PdfParser parser(nullptr, std::make_unique<PdfLexer>(nullptr, std::unique_ptr<Stream>(sub)));
    PdfObject num, gen, cmd, dict;
    parser.readObject(&num);
    parser.readObject(&gen);
    parser.readObject(&cmd);
    if (num.isInt() && gen.isInt() && cmd.isCmdEqual("obj")) {
      parser.readObject(&dict);
      if (dict.isDict()) {
        PdfObject lin;
        dict.dictGetRaw("Linearized", &lin);
        linearized = lin.isNumber() && lin.numberValue() > 0;
      }
    }
  }
  return linearized;
}

bool PdfDocument::copyToFile(const ByteString *path) {
  FILE *out = fopen(path->chars(), "wb");
  if (!out) {
    reportError(-1, "Couldn't open file '%s'", path->chars());
    return false;
  }
  stream->rewind();
  char buf[4096];
  int n = 0;
  int c;
  bool okWrite = true;
  while ((c = stream->readByte()) >= 0) {
    buf[n++] = (char)c;
    if (n == (int)sizeof(buf)) {
      // After a failed write the && skips the later ones, though the stream is still read to its
      // end.
      okWrite = okWrite && fwrite(buf, 1, n, out) == (size_t)n;
      n = 0;
    }
  }
  if (n > 0) okWrite = okWrite && fwrite(buf, 1, n, out) == (size_t)n;
  stream->finish();
  // fclose stands first so that it runs even after a failed write; it also flushes buffered bytes,
  // so its own failure counts.
  okWrite = fclose(out) == 0 && okWrite;
  return okWrite;
}

//------------------------------------------------------------------------
// Links (rendering is in gfx/PageRender.cpp)

PageLinkList *PdfDocument::detachLinks() {
  PageLinkList *list = pageLinks;
  // Forgetting the list makes the caller its owner: neither release nor the next loadPageLinks
  // deletes it.
  pageLinks = nullptr;
  return list;
}

void PdfDocument::loadPageLinks(PdfPage *page) {
  delete pageLinks;
  PdfObject annots;
  page->annotationsResolved(&annots);
  pageLinks = new PageLinkList(&annots, docCatalog->baseUri());
}
