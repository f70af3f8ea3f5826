/*
 * Decodes ASCIIHex, ASCII85, LZW and run-length data, pulling bytes from a source stream that each
 * decoder deletes with itself. Reads are lazy: readByte and peekByte hand out bytes from a small
 * decoded buffer and refill it from the source when it runs out, and -1 marks the end. An end flag
 * keeps a finished decoder from reading its source further until rewind clears it. For PostScript
 * output the filters nest: a decoder asks its source for filter text and adds its own line after
 * it.
 */
#include "pdf/BasicDecoders.h"

#include "base/ErrorReport.h"
#include "pdf/ByteString.h"
#include "pdf/RowPredictor.h"

#include <cctype>

namespace {

// PostScript level codes 0 and 1 are language level 1, which has none of these filters.
constexpr int kFirstLevel2Code = 2;

// White space as the PDF lexer sees it.
bool isPdfWhiteSpace(int c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The source's filter text, the indent and `own`, or null.
ByteString *appendFilterText(Stream *source, int psLevel, const char *indent, const char *own) {
  if (psLevel < kFirstLevel2Code) return nullptr;
  // The source's text comes first because its filter runs before this one. A null from it gives up
  // the whole chain, since this filter's line alone would not decode the data.
  ByteString *text = source->psFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->appendCString(indent);
  text->appendCString(own);
  return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ASCIIHexStream

ASCIIHexStream::ASCIIHexStream(Stream *source) : FilterStream(source) {}

ASCIIHexStream::~ASCIIHexStream() {
  delete source;
}

void ASCIIHexStream::rewind() {
  source->rewind();
  lookAhead = -1;
  atEnd = false;
}

// Takes the byte peekByte decoded and empties lookAhead, so that the next call decodes a new pair.
int ASCIIHexStream::readByte() {
  int c = peekByte();
  lookAhead = -1;
  return c;
}

int ASCIIHexStream::peekByte() {
  // Must come before the atEnd test: the last byte is decoded and atEnd set in the same call, and
  // the byte still has to be handed out.
  if (lookAhead >= 0) return lookAhead;
  if (atEnd) return -1;
  auto nextNonSpace = [this]() {
    int c;
    do {
      c = source->readByte();
    } while (c >= 0 && std::isspace(c));
    return c;
  };
  int high = nextNonSpace();
  if (high < 0 || high == '>') {
    atEnd = true;
    return -1;
  }
  int low = nextNonSpace();
  // An odd final digit is completed with 0, so "4>" gives 0x40.
  if (low == '>') {
    atEnd = true;
    low = '0';
  }
  int value = hexValue(high);
  // A character that is no hex digit is reported and counts as 0, but still takes its place in the
  // pair, so later pairs keep their alignment.
  if (value < 0) {
    reportError(position(), "Illegal character <%02x> in ASCIIHex stream", high);
    value = 0;
  }
  value <<= 4;
  if (low < 0) {
    atEnd = true;
    value = 0;
  } else {
    int v = hexValue(low);
    if (v < 0)
      reportError(position(), "Illegal character <%02x> in ASCIIHex stream", low);
    else
      value += v;
  }
  lookAhead = value;
  return value;
}

ByteString *ASCIIHexStream::psFilterText(int psLevel, const char *indent) {
  return appendFilterText(source, psLevel, indent, "/ASCIIHexDecode filter\n");
}

// The argument is ignored: what goes down to the source is the kind of data this filter reads,
// false for the text encodings and true for LZW and run-length.
bool ASCIIHexStream::isBinaryData(bool) {
  return source->isBinaryData(false);
}

// ---------------------------------------------------------------------------------------------
// ASCII85Stream

ASCII85Stream::ASCII85Stream(Stream *source) : FilterStream(source) {}

ASCII85Stream::~ASCII85Stream() {
  delete source;
}

void ASCII85Stream::rewind() {
  source->rewind();
  index = 0;
  count = 0;
  atEnd = false;
}

int ASCII85Stream::readByte() {
  if (index >= count && !fillGroup()) return -1;
  return output[index++];
}

int ASCII85Stream::peekByte() {
  if (index >= count && !fillGroup()) return -1;
  return output[index];
}

// Decodes the next group of up to five characters into `output`, first byte highest. False means
// no byte is left, and index and count are then both 0, so a later read comes back here and stops
// at atEnd.
bool ASCII85Stream::fillGroup() {
  index = 0;
  count = 0;
  if (atEnd) return false;
  auto nextNonSpace = [this]() {
    int c;
    do {
      c = source->readByte();
    } while (c >= 0 && isPdfWhiteSpace(c));
    return c;
  };
  int c = nextNonSpace();
  // A single 'z' stands for four zero bytes and is recognised only where a group starts.
  if (c == 'z') {
    for (int &b : output)
      b = 0;
    count = 4;
    return true;
  }
  if (c == '~' || c < 0) {
    atEnd = true;
    return false;
  }
  input[0] = c;
  int k = 1;
  while (k < 5) {
    c = nextNonSpace();
    if (c == '~' || c < 0) break;
    input[k++] = c;
  }
  count = 4;
  // A short last group of k characters yields k - 1 bytes. Padding with 'u', the highest digit
  // (84), keeps the cut-off low digits from lowering the bytes that are kept: "5l" becomes 20, 75,
  // 84, 84, 84, whose top byte is 65 ('A'), while zero digits would give 64. A lone character
  // yields nothing.
  if (k < 5) {
    for (int j = k; j < 5; ++j)
      input[j] = 'u';
    atEnd = true;
    count = k - 1;
  }
  uint32_t value = 0;
  for (int v : input)
    value = value * 85 + static_cast<uint32_t>(v - 33);
  for (int j = 0; j < 4; ++j)
    output[j] = static_cast<int>((value >> (24 - 8 * j)) & 0xFF);
  return count > 0;
}

ByteString *ASCII85Stream::psFilterText(int psLevel, const char *indent) {
  return appendFilterText(source, psLevel, indent, "/ASCII85Decode filter\n");
}

bool ASCII85Stream::isBinaryData(bool) {
  return source->isBinaryData(false);
}

// ---------------------------------------------------------------------------------------------
// LZWStream

LZWStream::LZWStream(Stream *source, int predictorKind, int columns, int colors,
                     int bitsPerComponent, int earlyChange)
    : FilterStream(source), earlyChange(earlyChange) {
  // Kind 1 means no prediction. If the predictor cannot be set up, it is dropped and the stream
  // delivers the plain LZW output.
  if (predictorKind != 1) {
    predictor = new RowPredictor(this, predictorKind, columns, colors, bitsPerComponent);
    if (!predictor->isOk()) {
      delete predictor;
      predictor = nullptr;
    }
  }
  // The single-byte entries are set once and survive clearTable, as new entries start at 258.
  // Codes 256 (clear) and 257 (end) get length 0 and are handled before any table lookup.
  for (int i = 0; i < kTableSize; ++i)
    table[i] = {i < 256 ? 1 : 0, 0, static_cast<uint8_t>(i)};
  clearTable();
}

LZWStream::~LZWStream() {
  delete predictor;
  delete source;
}

// Old entries need no wiping: a code is looked up only when it is below nextCode. Input bits
// already buffered are kept, because a clear code may end in the middle of a byte.
void LZWStream::clearTable() {
  nextCode = 258;
  codeWidth = 9;
  sequenceLength = 0;
  sequenceIndex = 0;
  firstCode = true;
}

void LZWStream::rewind() {
  source->rewind();
  clearTable();
  inputBuffer = 0;
  inputBits = 0;
  atEnd = false;
  if (predictor) predictor->reset();
}

int LZWStream::readByte() {
  if (predictor) return predictor->readByte();
  return getRawChar();
}

int LZWStream::peekByte() {
  if (predictor) return predictor->peekByte();
  if (sequenceIndex >= sequenceLength && !decodeNextCode()) return -1;
  return sequence[sequenceIndex];
}

// Reads LZW output without going through the predictor, unlike readByte.
int LZWStream::getRawChar() {
  if (sequenceIndex >= sequenceLength && !decodeNextCode()) return -1;
  return sequence[sequenceIndex++];
}

// Codes are packed highest bit first. With 9-bit codes, the bytes 0x80 0x0B give 256 and leave 7
// bits for the next code. Used bits stay in inputBuffer above inputBits and are masked off. Too
// few bits at the end of the source count as the end.
int LZWStream::readCode() {
  while (inputBits < codeWidth) {
    int c = source->readByte();
    if (c < 0) return -1;
    inputBuffer = (inputBuffer << 8) | static_cast<uint32_t>(c);
    inputBits += 8;
  }
  inputBits -= codeWidth;
  return static_cast<int>((inputBuffer >> inputBits) & ((1u << codeWidth) - 1));
}

// Expands one code into `sequence` and adds the table entry it completes. The previous sequence
// must still be in the buffer on entry, because the code equal to nextCode is built from it.
bool LZWStream::decodeNextCode() {
  if (atEnd) return false;
  int code;
  for (;;) {
    code = readCode();
    if (code == 256) {
      clearTable();
      continue;
    }
    if (code < 0 || code == 257) {
      atEnd = true;
      return false;
    }
    break;
  }
  // A clear code was already taken in the loop above, so a full table here has no room for another
  // entry. After the report the table restarts, and this code is read as the first one of a new
  // table.
  if (nextCode >= kTableSize) {
    reportError(position(), "Bad LZW stream - expected clear-table code");
    clearTable();
  }

  if (code < 256) {
    sequence[0] = static_cast<uint8_t>(code);
    sequenceLength = 1;
  } else if (code < nextCode) {
    // Rebuilt backwards through the prefix chain; each prefix is one byte shorter.
    int length = table[code].length;
    int c = code;
    for (int i = length - 1; i > 0; --i) {
      sequence[i] = table[c].last;
      c = table[c].prefix;
    }
    sequence[0] = static_cast<uint8_t>(c);
    sequenceLength = length;
  } else if (code == nextCode && !firstCode) {
    // The code names the entry about to be added: the previous sequence plus its own first byte.
    // Codes 65, 258 after a clear give "A", then "AA", and entry 258 becomes length 2, prefix 65,
    // last byte 'A'.
    sequence[sequenceLength] = sequence[0];
    ++sequenceLength;
  } else {
    // A code beyond the table, or the next code with no previous sequence to extend.
    reportError(position(), "Bad LZW stream - unexpected code");
    atEnd = true;
    sequenceLength = 0;
    sequenceIndex = 0;
    return false;
  }

  if (firstCode) {
    firstCode = false;
  } else {
    // The new entry is the previous code's sequence plus the first byte of the current one, so it
    // can only be added once the current code is expanded. The first code after a clear has no
    // predecessor and adds nothing.
    table[nextCode] = {table[previousCode].length + 1, previousCode, sequence[0]};
    ++nextCode;
    // EarlyChange comes from the file; keep the sum out of int overflow.
    long long limit = static_cast<long long>(nextCode) + earlyChange;
    // With earlyChange 1, codes grow to 10 bits when nextCode reaches 511; with 0, at 512. The
    // width stops at 12 bits.
    codeWidth = limit >= 2048 ? 12 : limit >= 1024 ? 11 : limit >= 512 ? 10 : 9;
  }
  previousCode = code;
  sequenceIndex = 0;
  return true;
}

ByteString *LZWStream::psFilterText(int psLevel, const char *indent) {
  // The text written below has no entries for a predictor, so a stream with one reports that it
  // cannot be expressed. EarlyChange is written only when 0, as 1 is the filter's default.
  if (psLevel < kFirstLevel2Code || predictor) return nullptr;
  ByteString *text = source->psFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->appendCString(indent);
  text->appendCString("<< ");
  if (earlyChange == 0) text->appendCString("/EarlyChange 0 ");
  text->appendCString(">> /LZWDecode filter\n");
  return text;
}

bool LZWStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}

// ---------------------------------------------------------------------------------------------
// RunLengthStream

RunLengthStream::RunLengthStream(Stream *source) : FilterStream(source) {}

RunLengthStream::~RunLengthStream() {
  delete source;
}

void RunLengthStream::rewind() {
  source->rewind();
  current = 0;
  end = 0;
  atEnd = false;
}

int RunLengthStream::readByte() {
  if (current >= end && !fillBuffer()) return -1;
  return buffer[current++];
}

int RunLengthStream::peekByte() {
  if (current >= end && !fillBuffer()) return -1;
  return buffer[current];
}

// Decodes one run into `buffer`, which must hold 128 bytes, the longest run of either kind. Length
// byte 128 ends the data.
bool RunLengthStream::fillBuffer() {
  current = 0;
  end = 0;
  if (atEnd) return false;
  int length = source->readByte();
  if (length < 0 || length == 128) {
    atEnd = true;
    return false;
  }
  if (length < 128) {
    end = length + 1;
    // A length byte of 0 to 127 is followed by one more literal byte than its value. If the source
    // ends early, the run keeps its length and is filled up with 255.
    for (int i = 0; i < end; ++i) {
      int c = source->readByte();
      buffer[i] = static_cast<uint8_t>(c < 0 ? 255 : c);
    }
  } else {
    // One byte is repeated 257 - length times: 254 gives 3 copies, 129 gives 128.
    end = 257 - length;
    int c = source->readByte();
    for (int i = 0; i < end; ++i)
      buffer[i] = static_cast<uint8_t>(c < 0 ? 255 : c);
  }
  return true;
}

ByteString *RunLengthStream::psFilterText(int psLevel, const char *indent) {
  return appendFilterText(source, psLevel, indent, "/RunLengthDecode filter\n");
}

bool RunLengthStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}
