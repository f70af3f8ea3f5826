/*
 * Supplies bytes from a file, a memory buffer or another stream, and stacks decoders on top as a
 * stream dictionary asks. applyFilters runs wrapInFilters, which calls createFilter for each
 * filter name; each decoder owns the stream below it, so a read on the outermost one pulls bytes
 * up through the chain. FileStream decrypts while it fills its buffer and MemStream decrypts its
 * range at once, so decoders above them get decrypted bytes. File streams share one FILE position,
 * so a pass runs from rewind to finish. A filter that cannot be built becomes an EOFStream, which
 * yields no data.
 */
#include "pdf/Stream.h"

#include "base/ErrorReport.h"
#include "pdf/BasicDecoders.h"
#include "pdf/ByteString.h"
#include "pdf/Decrypt.h"
#include "pdf/FlateStream.h"
#include "pdf/Memory.h"

#include <cstdint>
#include <cstring>
#include <utility>

// A decoder chain is read and deleted recursively, one call per decoder; a "Filter" array
// longer than this would only be a way to exhaust the stack.
static const int kMaxFilters = 64;

// Makes the image decoders; installed by the image decoder library.
static ImageDecoderMaker imageDecoderMaker = nullptr;

void setImageDecoderMaker(ImageDecoderMaker maker) {
  imageDecoderMaker = maker;
}

Stream::~Stream() {}

int Stream::getRawChar() {
  reportError(-1, "Internal: called getRawChar() on non-predictor stream");
  return -1;
}

// A line longer than the buffer is split and the rest stays for the next call: with size 4,
// "abcdef" and LF come back as "abc", "def" and then an empty line, since the LF was still unread.
// An empty line gives an empty string, not null.
char *Stream::readLine(char *buffer, int size) {
  if (peekByte() == -1) {
    return nullptr;
  }
  int n = 0;
  while (n < size - 1) {
    int c = readByte();
    if (c == -1 || c == '\n') {
      break;
    }
    if (c == '\r') {
      if (peekByte() == '\n') {
        readByte();
      }
      break;
    }
    buffer[n++] = static_cast<char>(c);
  }
  if (size > 0) {
    buffer[n] = '\0';
  }
  return buffer;
}

ByteString *Stream::psFilterText(int, const char *) {
  return new ByteString();
}

void Stream::imageParams(int *, StreamColorMode *) {}

Stream *Stream::applyFilters(PdfObject *dict) {
  if (!dict->isDict()) {
    return this;
  }
  Stream *str = this;
  try {
    // str goes in by address so that, when an exception cuts the call short, it still names the
    // outermost decoder already finished.
    return wrapInFilters(dict, &str);
  } catch (...) {
    // Each decoder made so far gives its source back before it goes.
    while (str != this) {
      // releaseSource nulls the filter's pointer, so deleting the filter leaves the layers below
      // alive. The cast relies on every layer above this stream being a FilterStream, image
      // decoders included.
      FilterStream *filter = static_cast<FilterStream *>(str);
      str = filter->releaseSource();
      delete filter;
    }
    throw;
  }
}

Stream *Stream::wrapInFilters(PdfObject *dict, Stream **top) {
  PdfObject filter, params;
  dict->dictGetResolved("Filter", &filter);
  if (filter.isNull()) {
    dict->dictGetResolved("F", &filter);
  }
  dict->dictGetResolved("DecodeParms", &params);
  if (params.isNull()) {
    dict->dictGetResolved("DP", &params);
  }
  Stream *&str = *top;
  if (filter.isName()) {
    str = createFilter(filter.nameValue(), str, &params);
  } else if (filter.isArray()) {
    // The first name ends up innermost: [ASCII85Decode FlateDecode] gives Flate over ASCII85 over
    // this stream. Parameters pair with names by index; if they are not an array, each decoder
    // falls back to its defaults.
    PdfObject name, elementParams;
    for (int i = 0; i < filter.arrayCount(); ++i) {
      if (i == kMaxFilters) {
        reportError(position(), "Too many filters in stream");
        str = new EOFStream(str);
        break;
      }
      filter.arrayGetResolved(i, &name);
      if (params.isArray()) {
        params.arrayGetResolved(i, &elementParams);
      } else {
        elementParams.initNull();
      }
      if (name.isName()) {
        str = createFilter(name.nameValue(), str, &elementParams);
      } else {
        reportError(position(), "Bad filter name");
        str = new EOFStream(str);
      }
      name.release();
      elementParams.release();
    }
  } else if (!filter.isNull()) {
    reportError(position(), "Bad 'Filter' attribute in stream");
  }
  return str;
}

int intParam(PdfObject *params, const char *key, int defaultValue) {
  if (!params->isDict()) {
    return defaultValue;
  }
  PdfObject value;
  params->dictGetResolved(key, &value);
  return value.isInt() ? value.intValue() : defaultValue;
}

bool boolParam(PdfObject *params, const char *key, bool defaultValue) {
  if (!params->isDict()) {
    return defaultValue;
  }
  PdfObject value;
  params->dictGetResolved(key, &value);
  return value.isBool() ? value.boolValue() : defaultValue;
}

static bool isOneOf(const char *name, const char *full, const char *abbreviation) {
  return std::strcmp(name, full) == 0 || (abbreviation && std::strcmp(name, abbreviation) == 0);
}

// The image decoder maker is asked last, so it cannot replace a filter named above it. When it
// returns null it must leave source undeleted, because the EOFStream then takes it over.
Stream *Stream::createFilter(const char *name, Stream *source, PdfObject *params) {
  if (isOneOf(name, "ASCIIHexDecode", "AHx")) {
    return new ASCIIHexStream(source);
  }
  if (isOneOf(name, "ASCII85Decode", "A85")) {
    return new ASCII85Stream(source);
  }
  if (isOneOf(name, "LZWDecode", "LZW")) {
    return new LZWStream(source, intParam(params, "Predictor", 1), intParam(params, "Columns", 1),
                         intParam(params, "Colors", 1), intParam(params, "BitsPerComponent", 8),
                         intParam(params, "EarlyChange", 1));
  }
  if (isOneOf(name, "RunLengthDecode", "RL")) {
    return new RunLengthStream(source);
  }
  if (isOneOf(name, "FlateDecode", "Fl")) {
    return new FlateStream(source, intParam(params, "Predictor", 1), intParam(params, "Columns", 1),
                           intParam(params, "Colors", 1), intParam(params, "BitsPerComponent", 8));
  }
  if (imageDecoderMaker) {
    if (Stream *decoder = imageDecoderMaker(name, source, params)) {
      return decoder;
    }
  }
  reportError(position(), "Unknown filter '%s'", name);
  return new EOFStream(source);
}

// BaseStream

BaseStream::BaseStream(PdfObject *dictA) : decryptor(nullptr), dict(std::move(*dictA)) {}

BaseStream::~BaseStream() {
  delete decryptor;
}

PdfDict *BaseStream::streamDict() {
  return dict.isDict() ? dict.dictValue() : nullptr;
}

void BaseStream::enableDecryption(const unsigned char *fileKey, int keyLength, int objNum,
                                  int objGen) {
  // Made before the old one is deleted, so a failed allocation leaves decryptor pointing at a live
  // object.
  StreamDecryptor *const replacement = new StreamDecryptor(fileKey, keyLength, objNum, objGen);
  delete decryptor;
  decryptor = replacement;
}

// FileStream

FileStream::FileStream(FILE *fileA, unsigned int startA, bool limitedA, unsigned int lengthA,
                       PdfObject *dictA)
    : BaseStream(dictA), file(fileA), start(startA), limited(limitedA), length(lengthA),
      bufPtr(buf), bufEnd(buf), bufPos(startA), savedPos(0), saved(false) {}

FileStream::~FileStream() {
  finish();
}

// The position saved here lets one stream be read in the middle of another's pass: finish puts the
// FILE back where the outer stream's next fillBuffer expects it. There is room for one position
// only, so finish must come before the next rewind.
void FileStream::rewind() {
  savedPos = std::ftell(file);
  saved = true;
  std::fseek(file, static_cast<long>(start), SEEK_SET);
  bufPtr = bufEnd = buf;
  bufPos = start;
  if (decryptor) {
    decryptor->restart();
  }
}

void FileStream::finish() {
  if (saved) {
    std::fseek(file, savedPos, SEEK_SET);
    saved = false;
  }
}

// bufPos first moves past the bytes just used, then the read is cut at the end of the range. With
// start 1000 and length 300, the first fill takes 256 bytes at 1000, the second 44 at 1256, and
// the third finds 1300 and fails. Later calls add nothing to bufPos, as the buffer is then empty.
bool FileStream::fillBuffer() {
  bufPos += static_cast<unsigned int>(bufEnd - buf);
  bufPtr = bufEnd = buf;
  size_t n = sizeof(buf);
  if (limited) {
    uint64_t end = static_cast<uint64_t>(start) + length;
    if (bufPos >= end) {
      return false;
    }
    if (end - bufPos < n) {
      n = static_cast<size_t>(end - bufPos);
    }
  }
  n = std::fread(buf, 1, n, file);
  bufEnd = buf + n;
  if (n == 0) {
    return false;
  }
  if (decryptor) {
    for (char *p = buf; p < bufEnd; ++p) {
      *p = static_cast<char>(decryptor->decodeByte(static_cast<unsigned char>(*p)));
    }
  }
  return true;
}

void FileStream::setPos(unsigned int offset, int direction) {
  if (direction >= 0) {
    std::fseek(file, static_cast<long>(offset), SEEK_SET);
    bufPos = offset;
  } else {
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    if (size < 0) {
      size = 0;
    }
    // Capped at the file size because a seek to before the first byte would fail: offset 1024 in a
    // 600-byte file lands on 0.
    long back = static_cast<long>(offset) > size ? size : static_cast<long>(offset);
    std::fseek(file, -back, SEEK_END);
    long pos = std::ftell(file);
    bufPos = pos < 0 ? 0 : static_cast<unsigned int>(pos);
  }
  bufPtr = bufEnd = buf;
}

// startA is a file offset, not relative to this stream's start. The new stream does not seek, so
// it needs a rewind before its first read.
BaseStream *FileStream::makeSubStream(unsigned int startA, bool limitedA, unsigned int lengthA,
                                      PdfObject *dictA) {
  return new FileStream(file, startA, limitedA, lengthA, dictA);
}

void FileStream::moveStart(int delta) {
  start += static_cast<unsigned int>(delta);
  bufPtr = bufEnd = buf;
  bufPos = start;
}

// MemStream

MemStream::MemStream(char *buffer, unsigned int startA, unsigned int lengthA, PdfObject *dictA)
    : BaseStream(dictA), buf(buffer), start(startA), length(lengthA),
      bufEnd(buffer + startA + lengthA), bufPtr(buffer + startA) {}

MemStream::MemStream(std::shared_ptr<char> buffer, unsigned int startA, unsigned int lengthA,
                     PdfObject *dictA)
    : MemStream(buffer.get(), startA, lengthA, dictA) {
  ownedBuffer = std::move(buffer);
}

MemStream::~MemStream() = default;

void MemStream::rewind() {
  bufPtr = buf + start;
  if (decryptor) {
    decryptor->restart();
  }
}

// Offsets count from buf, not from start, and are clamped to the range. With start 100 and length
// 50, 20 from the end gives 130, while 60 from the end gives 90 and is raised to 100.
void MemStream::setPos(unsigned int offset, int direction) {
  uint64_t end = static_cast<uint64_t>(start) + length;
  uint64_t target;
  if (direction >= 0) {
    target = offset;
  } else {
    target = offset > end ? 0 : end - offset;
  }
  if (target < start) {
    target = start;
  } else if (target > end) {
    target = end;
  }
  bufPtr = buf + target;
}

// A range running past the end is shortened: from a stream of 100 bytes at 0, start 80 and length
// 50 give 20 bytes. The sums are 64-bit so that they cannot wrap.
BaseStream *MemStream::makeSubStream(unsigned int startA, bool limitedA, unsigned int lengthA,
                                     PdfObject *dictA) {
  uint64_t end = static_cast<uint64_t>(start) + length;
  if (startA > end) {
    startA = static_cast<unsigned int>(end);
  }
  uint64_t newLength = lengthA;
  if (!limitedA || static_cast<uint64_t>(startA) + lengthA > end) {
    newLength = end - startA;
  }
  MemStream *sub = new MemStream(buf, startA, static_cast<unsigned int>(newLength), dictA);
  sub->ownedBuffer = ownedBuffer;
  return sub;
}

// start and length change by the same amount, so bufEnd stays right. A negative delta counts as 0,
// and one beyond length leaves an empty stream.
void MemStream::moveStart(int delta) {
  unsigned int d = static_cast<unsigned int>(delta);
  if (delta < 0 || d > length) {
    d = delta < 0 ? 0 : length;
  }
  start += d;
  length -= d;
  bufPtr = buf + start;
}

void MemStream::enableDecryption(const unsigned char *fileKey, int keyLength, int objNum,
                                 int objGen) {
  BaseStream::enableDecryption(fileKey, keyLength, objNum, objGen);
  // The whole range is decrypted once into a buffer of the stream's own.
  char *copy = static_cast<char *>(memAlloc(static_cast<int>(length)));
  for (unsigned int i = 0; i < length; ++i) {
    copy[i] = static_cast<char>(decryptor->decodeByte(static_cast<unsigned char>(buf[start + i])));
  }
  // The read offset is taken before the reset, which may free the buffer that buf still points
  // into. The copy begins at 0, so positions are counted from there afterwards.
  long offset = bufPtr - (buf + start);
  ownedBuffer.reset(copy, memFree);
  buf = copy;
  start = 0;
  bufEnd = buf + length;
  bufPtr = buf + offset;
}

// EmbedStream

EmbedStream::EmbedStream(Stream *sourceA, PdfObject *dictA, bool limitedA, int lengthA)
    : BaseStream(dictA), source(sourceA), limited(limitedA), remaining(lengthA) {}

// The count drops even if the source has already ended. Only this stream's own reads are counted,
// so reading the source directly in between would shift the end.
int EmbedStream::readByte() {
  if (limited) {
    if (remaining <= 0) {
      return -1;
    }
    --remaining;
  }
  return source->readByte();
}

int EmbedStream::peekByte() {
  if (limited && remaining <= 0) {
    return -1;
  }
  return source->peekByte();
}

void EmbedStream::setPos(unsigned int, int) {
  reportError(-1, "Internal: called setPos() on EmbedStream");
}

BaseStream *EmbedStream::makeSubStream(unsigned int, bool, unsigned int, PdfObject *) {
  reportError(-1, "Internal: called makeSubStream() on EmbedStream");
  return nullptr;
}

unsigned int EmbedStream::getStart() {
  reportError(-1, "Internal: called getStart() on EmbedStream");
  return 0;
}

void EmbedStream::moveStart(int) {
  reportError(-1, "Internal: called moveStart() on EmbedStream");
}

// FilterStream and EOFStream

void FilterStream::setPos(unsigned int, int) {
  reportError(-1, "Internal: called setPos() on FilterStream");
}

// After releaseSource the pointer is null and nothing is deleted.
EOFStream::~EOFStream() {
  delete source;
}
