/*
 * Encodes a source stream on demand as hexadecimal, ASCII85 or run-length data, or passes it on up
 * to a byte limit. In the three coding classes, readByte and peekByte serve the bytes between
 * current and end, and call fill for the next coded piece once these are used up. After the last
 * piece atEnd makes fill refuse until rewind, which resets this state and the source together.
 */
#include "pdf/StreamEncoders.h"

StreamEncoder::StreamEncoder(Stream *source) : FilterStream(source) {}

// The source is queried here, so it must still exist when the encoder is deleted.
StreamEncoder::~StreamEncoder() {
  // The stream being encoded belongs to the caller; only encoders below are ours.
  if (source->isEncoding()) delete source;
}

// ---------------------------------------------------------------------------------------------

FixedLengthEncoder::FixedLengthEncoder(Stream *source, int limit)
    : StreamEncoder(source), limit(limit) {}

void FixedLengthEncoder::rewind() {
  source->rewind();
  passed = 0;
}

// A negative limit means no limit; 0 gives no data at all.
int FixedLengthEncoder::readByte() {
  if (limit >= 0 && passed >= limit) return -1;
  ++passed;
  return source->readByte();
}

int FixedLengthEncoder::peekByte() {
  if (limit >= 0 && passed >= limit) return -1;
  return source->peekByte();
}

bool FixedLengthEncoder::isBinaryData(bool) {
  return source->isBinaryData(true);
}

// ---------------------------------------------------------------------------------------------

ASCIIHexEncoder::ASCIIHexEncoder(Stream *source) : StreamEncoder(source) {}

void ASCIIHexEncoder::rewind() {
  source->rewind();
  current = end = 0;
  lineLength = 0;
  atEnd = false;
}

int ASCIIHexEncoder::readByte() {
  if (current >= end && !fill()) return -1;
  return static_cast<uint8_t>(buffer[current++]);
}

int ASCIIHexEncoder::peekByte() {
  if (current >= end && !fill()) return -1;
  return static_cast<uint8_t>(buffer[current]);
}

bool ASCIIHexEncoder::fill() {
  static const char kDigits[] = "0123456789abcdef";
  current = end = 0;
  if (atEnd) return false;
  int c = source->readByte();
  if (c < 0) {
    buffer[end++] = '>';
    atEnd = true;
    return true;
  }
  // The break waits for the next byte, so 32 source bytes fill a line of 64 digits and only a 33rd
  // starts a new one. One call thus stores at most three characters.
  if (lineLength >= 64) {
    buffer[end++] = '\n';
    lineLength = 0;
  }
  buffer[end++] = kDigits[(c >> 4) & 0x0F];
  buffer[end++] = kDigits[c & 0x0F];
  lineLength += 2;
  return true;
}

// ---------------------------------------------------------------------------------------------

ASCII85Encoder::ASCII85Encoder(Stream *source) : StreamEncoder(source) {}

void ASCII85Encoder::rewind() {
  source->rewind();
  current = end = 0;
  lineLength = 0;
  atEnd = false;
}

int ASCII85Encoder::readByte() {
  if (current >= end && !fill()) return -1;
  return static_cast<uint8_t>(buffer[current++]);
}

int ASCII85Encoder::peekByte() {
  if (current >= end && !fill()) return -1;
  return static_cast<uint8_t>(buffer[current]);
}

// The break follows the character that finds lineLength at 64, so a full line holds 65 characters.
void ASCII85Encoder::put(char c) {
  buffer[end++] = c;
  if (lineLength == 64) {
    buffer[end++] = '\n';
    lineLength = 0;
  } else {
    ++lineLength;
  }
}

bool ASCII85Encoder::fill() {
  current = end = 0;
  if (atEnd) return false;
  uint32_t value = 0;
  int n = 0;
  while (n < 4) {
    int c = source->readByte();
    if (c < 0) break;
    value = (value << 8) | static_cast<uint32_t>(c);
    ++n;
  }
  // The short form stands for four zero bytes; a shorter final group of zeros is written as
  // digits.
  if (n == 4 && value == 0) {
    put('z');
  } else if (n > 0) {
    // A short group is padded with zero bytes and gives n + 1 digits: the single byte 0x4D becomes
    // 0x4D000000, whose first two base-85 digits, 24 and 63, are written as codes 57 and 96.
    value <<= 8 * (4 - n);
    char digits[5];
    for (int i = 4; i >= 0; --i) {
      digits[i] = static_cast<char>(value % 85 + 33);
      value /= 85;
    }
    for (int i = 0; i <= n; ++i)
      put(digits[i]);
  }
  if (n < 4) {
    // Stored without put, so that no line break can split the end mark.
    buffer[end++] = '~';
    buffer[end++] = '>';
    atEnd = true;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

RunLengthEncoder::RunLengthEncoder(Stream *source) : StreamEncoder(source) {}

void RunLengthEncoder::rewind() {
  source->rewind();
  current = end = 0;
  carriedCount = 0;
  atEnd = false;
}

int RunLengthEncoder::readByte() {
  if (current >= end && !fill()) return -1;
  return buffer[current++];
}

int RunLengthEncoder::peekByte() {
  if (current >= end && !fill()) return -1;
  return buffer[current];
}

// Bytes handed back by fill come out first, in order. There are never more than two, as the next
// fill takes both before it can hand back others.
int RunLengthEncoder::next() {
  if (carriedCount > 0) {
    int c = carried[0];
    carried[0] = carried[1];
    --carriedCount;
    return c;
  }
  return source->readByte();
}

bool RunLengthEncoder::fill() {
  current = end = 0;
  if (atEnd) return false;
  int first = next();
  if (first < 0) {
    atEnd = true;
    return false;
  }
  int second = next();
  if (second < 0) {
    buffer[0] = 0;
    buffer[1] = static_cast<uint8_t>(first);
    end = 2;
    atEnd = true;
    return true;
  }
  if (first == second) {
    int n = 2;
    while (n < 128) {
      int c = next();
      if (c < 0) break;
      if (c != first) {
        carried[carriedCount++] = c;
        break;
      }
      ++n;
    }
    // A decoder repeats the byte 257 minus this value times, so a run of 3 is stored as 254.
    buffer[0] = static_cast<uint8_t>(257 - n);
    buffer[1] = static_cast<uint8_t>(first);
    end = 2;
    return true;
  }
  // Bytes 1 2 3 3 5 show the hand-back: the second 3 matches the last one stored, both are carried
  // over, and 1 1 2 is written (count less one, then the data). The next fill gives 255 3, the
  // last 0 5.
  uint8_t *run = buffer + 1;
  run[0] = static_cast<uint8_t>(first);
  run[1] = static_cast<uint8_t>(second);
  int n = 2;
  while (n < 128) {
    int c = next();
    if (c < 0) break;
    if (c == run[n - 1]) {
      // Two equal bytes start the next run.
      carried[carriedCount++] = run[n - 1];
      carried[carriedCount++] = c;
      --n;
      break;
    }
    run[n++] = static_cast<uint8_t>(c);
  }
  buffer[0] = static_cast<uint8_t>(n - 1);
  end = n + 1;
  return true;
}
