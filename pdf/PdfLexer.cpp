/*
 * Cuts PDF bytes into token objects: numbers, strings, names, commands, and markers for the end
 * and for errors. The bytes come from a list of streams read one after another, with those given
 * back through unreadBytes served first. readToken skips white space and comments, picks a reader
 * by the first byte and passes that byte on where the token needs it. Readers of numbers, names
 * and commands peek before they consume, so the byte that ends a token is left for the next. Names
 * and commands share tokenBuffer, whose text is duplicated before the next token overwrites it.
 */
#include "pdf/PdfLexer.h"

#include "base/ErrorReport.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/Stream.h"

#include <climits>
#include <cstring>
#include <memory>

namespace {

// 1: white space, 2: delimiter, 0: regular.
const unsigned char kCharClass[256] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x10
    1, 0, 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0, 0, 2, // 0x20  % ( ) /
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, // 0x30  < >
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, // 0x50  [ ]
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, // 0x70  { }
};

// Longest name or command token; one more byte holds the NUL.
const int kMaxTokenLength = 127;

// Gives -1 for whatever is not a hex digit, the end marker -1 included, so results of peekByte and
// readByte can be passed in unchecked.
int hexDigitValue(int c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

// The bytes of a string token. A ByteString grows in small steps and copies itself at each
// one, which makes a long string cost time quadratic in its length; the bytes are collected
// here with doubling and handed over once.
class StringBytes {
public:
  StringBytes() : data(nullptr), size(0), capacity(0) {}
  ~StringBytes() { memFree(data); }
  StringBytes(const StringBytes &) = delete;
  StringBytes &operator=(const StringBytes &) = delete;

  // The capacity runs 128, 256, 512 and so on, so a string of 300 bytes takes three allocations.
  void add(int c) {
    if (size == capacity) {
      // An impossible size fails in the allocator (std::bad_array_new_length).
      capacity = capacity == 0 ? 128 : (capacity > INT_MAX / 2 ? INT_MAX : 2 * capacity);
      // If this throws, data still points to the old block, which the destructor frees.
      data = static_cast<char *>(memReallocArray(data, capacity, 1));
    }
    data[size++] = static_cast<char>(c);
  }
  // For an empty string data is still null and size is 0.
  ByteString *take() const { return new ByteString(data, size); }

private:
  char *data;
  int size;
  int capacity;
};

} // namespace

PdfLexer::PdfLexer(XrefTable *xref, std::unique_ptr<Stream> stream) {
  // From here on the member releases the stream, also when a failed allocation ends this.
  current.becomeStream(stream.release());
  // The single stream is wrapped in a list of one, so that readByte needs no separate case for it.
  std::unique_ptr<PdfArray> list(new PdfArray(xref));
  PdfObject copy;
  current.copyTo(&copy);
  list->addItem(&copy);
  streams = list.release();
  streamIndex = 0;
  ownsStreams = true;
  current.streamRewind();
}

PdfLexer::PdfLexer(XrefTable *xref, PdfObject *content) {
  // Freed here when a failed allocation ends the constructor.
  std::unique_ptr<PdfArray> list;
  if (content->isArray()) {
    // The array is borrowed, not copied, so it has to outlive the lexer.
    streams = content->arrayValue();
    ownsStreams = false;
  } else {
    list.reset(new PdfArray(xref));
    // Content that is neither an array nor a stream leaves the list empty, and the first readByte
    // then returns -1.
    if (content->isStream()) {
      PdfObject copy;
      content->copyTo(&copy);
      list->addItem(&copy);
    }
    streams = list.get();
    ownsStreams = true;
  }
  streamIndex = 0;
  if (streams->count() > 0) {
    streams->getResolved(0, &current);
    if (current.isStream()) {
      current.streamRewind();
    }
  }
  list.release(); // the lexer's from here on
}

PdfLexer::~PdfLexer() {
  if (current.isStream()) {
    // The stream is finished while current still holds it; the release comes after.
    current.streamFinish();
  }
  current.release();
  if (ownsStreams) {
    delete streams;
  }
}

bool PdfLexer::isWhiteSpace(int c) {
  return c >= 0 && c <= 255 && kCharClass[c] == 1;
}

bool PdfLexer::isRegular(int c) {
  return c >= 0 && c <= 255 && kCharClass[c] == 0;
}

// The only reader that moves on to the next stream. When one is exhausted it is finished and
// released, the next is opened, and the loop tries again, so empty streams in the middle go
// unnoticed by the caller.
int PdfLexer::readByte() {
  if (unreadPos < unread.size()) {
    return static_cast<unsigned char>(unread[unreadPos++]);
  }
  for (;;) {
    if (current.isStream()) {
      int c = current.streamReadByte();
      if (c != -1) {
        return c;
      }
      current.streamFinish();
    }
    current.release();
    // An element that is not a stream is passed over like an empty one.
    if (streamIndex >= streams->count() - 1) {
      // With the index past the last element, further calls end here again and keep returning -1.
      streamIndex = streams->count();
      return -1;
    }
    ++streamIndex;
    streams->getResolved(streamIndex, &current);
    if (current.isStream()) {
      current.streamRewind();
    }
  }
}

// Does not look into the next stream: at the end of the current one it gives -1. Numbers, names
// and commands therefore stop at a stream boundary, so "12" ending one stream and "3" opening the
// next are two tokens, while strings, read with readByte, carry on across it.
int PdfLexer::peekByte() {
  if (unreadPos < unread.size()) {
    return static_cast<unsigned char>(unread[unreadPos]);
  }
  return current.isStream() ? current.streamPeekByte() : -1;
}

// Like readByte, but it stays in the current stream and returns -1 at its end.
int PdfLexer::readStreamByte() {
  if (unreadPos < unread.size()) {
    return static_cast<unsigned char>(unread[unreadPos++]);
  }
  return current.isStream() ? current.streamReadByte() : -1;
}

void PdfLexer::unreadBytes(const unsigned char *bytes, int count) {
  if (count <= 0) {
    return;
  }
  // Drops the bytes already served, then puts the new ones in front of those still waiting: giving
  // back "cd" and then "ab" reads as "abcd".
  unread.erase(0, unreadPos);
  unreadPos = 0;
  unread.insert(0, reinterpret_cast<const char *>(bytes), static_cast<size_t>(count));
}

void PdfLexer::skipToNextLine() {
  for (;;) {
    int c = readByte();
    if (c == -1 || c == '\n') {
      return;
    }
    if (c == '\r') {
      if (peekByte() == '\n') {
        readByte();
      }
      return;
    }
  }
}

int PdfLexer::position() {
  if (!current.isStream()) {
    return -1;
  }
  // Bytes given back were already read from the stream, so they are subtracted: with the stream at
  // 100 and three bytes waiting, the position is 97.
  return current.streamPosition() - static_cast<int>(unread.size() - unreadPos);
}

void PdfLexer::setPosition(unsigned int offset) {
  // Waiting bytes belong to the old position and would otherwise be served before those at the new
  // offset.
  unread.clear();
  unreadPos = 0;
  if (current.isStream()) {
    current.streamValue()->setPos(offset, 0);
  }
}

Stream *PdfLexer::currentStream() {
  return current.isStream() ? current.streamValue() : nullptr;
}

PdfObject *PdfLexer::shareCurrentStream(PdfObject *dst) {
  if (!current.isStream()) {
    dst->release();
    return dst;
  }
  return current.copyTo(dst);
}

PdfObject *PdfLexer::readToken(PdfObject *dst) {
  int c;
  bool comment = false;
  for (;;) {
    c = readByte();
    if (c == -1) {
      return dst->initEof();
    }
    // Inside a comment only CR or LF matters; the line end is consumed with it, and the search for
    // a token goes on.
    if (comment) {
      if (c == '\r' || c == '\n') {
        comment = false;
      }
    } else if (c == '%') {
      comment = true;
    } else if (kCharClass[c] != 1) {
      break;
    }
  }

  switch (c) {
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9':
  case '-':
  case '.':
    return readNumber(c, dst);
  case '(':
    return readLiteralString(dst);
  case '<':
    // A second '<' makes this a dictionary opener; otherwise the peeked byte stays unread as the
    // first byte of the hex string.
    if (peekByte() == '<') {
      readByte();
      return dst->initCmd(memDupString("<<"));
    }
    return readHexString(dst);
  case '>':
    if (peekByte() == '>') {
      readByte();
      return dst->initCmd(memDupString(">>"));
    }
    // The byte has been consumed, so after the error object the next call carries on behind it.
    reportError(position(), "Illegal character '>'");
    return dst->initError();
  case '/':
    return readName(dst);
  case '[':
  case ']':
    tokenBuffer[0] = static_cast<char>(c);
    tokenBuffer[1] = '\0';
    return dst->initCmd(memDupString(tokenBuffer));
  case ')':
  case '{':
  case '}':
    reportError(position(), "Illegal character '%c'", c);
    return dst->initError();
  default:
    return readCommand(c, dst);
  }
}

// Gives an integer unless a point is met, and a real from then on. "-12" collects 12 and negates
// it at the end; a lone "-" gives the integer 0 and a lone "." the real 0.
PdfObject *PdfLexer::readNumber(int c, PdfObject *dst) {
  bool negative = false;
  // Integer arithmetic wraps on overflow, as 32-bit unsigned values.
  unsigned int integer = 0;
  bool fraction = false;
  if (c == '-') {
    negative = true;
  } else if (c == '.') {
    fraction = true;
  } else {
    integer = static_cast<unsigned int>(c - '0');
  }
  while (!fraction) {
    c = peekByte();
    if (isDigit(c)) {
      readByte();
      integer = integer * 10 + static_cast<unsigned int>(c - '0');
    } else if (c == '.') {
      readByte();
      fraction = true;
    } else {
      // Negating as unsigned keeps the wrap defined; the same overflow in a signed int would not
      // be.
      unsigned int value = negative ? 0u - integer : integer;
      return dst->initInt(static_cast<int>(value));
    }
  }
  // Fraction digits are added with a shrinking scale: "12.5" starts from 12 and adds 0.1 * 5.
  double value = static_cast<double>(static_cast<int>(integer));
  double scale = 0.1;
  for (;;) {
    c = peekByte();
    // A minus among the fraction digits is reported and skipped, so "1.2-3" reads as 1.23. Before
    // the point it ends the number instead: "1-2" gives 1 and then -2.
    if (c == '-') {
      reportError(position(), "Badly formatted number");
      readByte();
    } else if (isDigit(c)) {
      readByte();
      value += scale * (c - '0');
      scale *= 0.1;
    } else {
      break;
    }
  }
  return dst->initReal(negative ? -value : value);
}

PdfObject *PdfLexer::readLiteralString(PdfObject *dst) {
  StringBytes bytes;
  // Counts open parentheses, the opening one included, so balanced pairs belong to the text:
  // "(a(b)c)" gives a(b)c.
  int depth = 1;
  bool done = false;
  while (!done) {
    // Stays -1 when this round adds no byte, as for the closing parenthesis or an escaped line
    // end.
    int out = -1;
    int c = readByte();
    switch (c) {
    case -1:
      // The bytes collected so far are still returned as a string.
      reportError(position(), "Unterminated string");
      done = true;
      break;
    case '(':
      ++depth;
      out = c;
      break;
    case ')':
      if (--depth == 0) {
        done = true;
      } else {
        out = c;
      }
      break;
    case '\\':
      c = readByte();
      switch (c) {
      case 'n':
        out = '\n';
        break;
      case 'r':
        out = '\r';
        break;
      case 't':
        out = '\t';
        break;
      case 'b':
        out = '\b';
        break;
      case 'f':
        out = '\f';
        break;
      case '\\':
      case '(':
      case ')':
        out = c;
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        // Takes up to three octal digits, peeking so that the first other byte stays unread.
        // "\053" gives 5 * 8 + 3 = 43, a plus sign; "\0053" gives byte 5 and then the character 3;
        // "\777" is 511, cut to 255.
        int value = c - '0';
        for (int i = 0; i < 2; ++i) {
          c = peekByte();
          if (c < '0' || c > '7') {
            break;
          }
          readByte();
          value = value * 8 + (c - '0');
        }
        out = value & 0xff;
        break;
      }
      case '\r':
        // A backslash before a line end joins the lines; CR LF counts as one line end.
        if (peekByte() == '\n') {
          readByte();
        }
        break;
      case '\n':
        break;
      case -1:
        reportError(position(), "Unterminated string");
        done = true;
        break;
      default:
        // Before other characters the backslash is dropped and the character kept.
        out = c;
        break;
      }
      break;
    default:
      out = c;
      break;
    }
    if (out >= 0) {
      bytes.add(out);
    }
  }
  return dst->initString(bytes.take());
}

PdfObject *PdfLexer::readHexString(PdfObject *dst) {
  StringBytes bytes;
  int accumulator = 0;
  int digits = 0;
  for (;;) {
    int c = readByte();
    if (c == '>') {
      break;
    }
    if (c == -1) {
      reportError(position(), "Unterminated hex string");
      break;
    }
    if (kCharClass[c] == 1) {
      continue;
    }
    int value = hexDigitValue(c);
    if (value < 0) {
      reportError(position(), "Illegal character <%02x> in hex string", c);
      // An illegal character counts as the digit 0, so the digits after it keep their places in
      // the pairs.
      value = 0;
    }
    accumulator = (accumulator << 4) + value;
    if (++digits == 2) {
      bytes.add(accumulator);
      accumulator = 0;
      digits = 0;
    }
  }
  // An odd last digit is taken as the high half of a byte: "<901>" gives 0x90 and 0x10.
  if (digits == 1) {
    bytes.add(accumulator << 4);
  }
  return dst->initString(bytes.take());
}

PdfObject *PdfLexer::readName(PdfObject *dst) {
  int n = 0;
  bool cut = false;
  for (;;) {
    int c = peekByte();
    if (!isRegular(c)) {
      break;
    }
    readByte();
    if (c == '#') {
      // "#" and two hex digits stand for one byte, so "/A#42" gives AB. A "#" with no hex digit
      // after it is kept as an ordinary character.
      int high = hexDigitValue(peekByte());
      if (high >= 0) {
        readByte();
        int low = hexDigitValue(readByte());
        if (low >= 0) {
          c = (high << 4) | low;
        } else {
          reportError(position(), "Illegal digit in hex char in name");
          c = high << 4;
        }
      }
    }
    // A longer name is read to its end and keeps its first bytes, so that the same long name
    // cut in two places (a resource key and an operand) still matches.
    if (n == kMaxTokenLength) {
      // The flag limits the report to one for each name, however many bytes are left over.
      if (!cut) {
        reportError(position(), "Name token too long");
        cut = true;
      }
      continue;
    }
    tokenBuffer[n++] = static_cast<char>(c);
  }
  // At most 127 bytes were stored, which leaves room for the NUL. A "/" with no regular character
  // after it gives an empty name.
  tokenBuffer[n] = '\0';
  return dst->initName(memDupString(tokenBuffer));
}

PdfObject *PdfLexer::readCommand(int c, PdfObject *dst) {
  int n = 0;
  tokenBuffer[n++] = static_cast<char>(c);
  for (;;) {
    c = peekByte();
    if (!isRegular(c)) {
      break;
    }
    readByte();
    if (n == kMaxTokenLength) {
      // Unlike a long name, which is read to its end, the command stops here, and the bytes still
      // unread go to the next token.
      reportError(position(), "Command token too long");
      break;
    }
    tokenBuffer[n++] = static_cast<char>(c);
  }
  tokenBuffer[n] = '\0';
  // The whole token is compared, with case, so "True" or "trueX" remains a command.
  if (std::strcmp(tokenBuffer, "true") == 0) {
    return dst->initBool(true);
  }
  if (std::strcmp(tokenBuffer, "false") == 0) {
    return dst->initBool(false);
  }
  if (std::strcmp(tokenBuffer, "null") == 0) {
    return dst->initNull();
  }
  return dst->initCmd(memDupString(tokenBuffer));
}
