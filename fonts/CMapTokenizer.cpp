/*
 * Cuts CMap text into tokens, pulling bytes one at a time through a source callback that reads
 * from memory or from a file. nextToken skips white space and comments, then lets the first
 * character decide how the token ends. One byte of pushback lets a token stop before a delimiter
 * that belongs to the next one.
 */
#include "fonts/CMapTokenizer.h"

namespace {

bool isSpaceChar(int c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiterChar(int c) {
  switch (c) {
  case '%':
  case '(':
  case ')':
  case '/':
  case '<':
  case '>':
  case '[':
  case ']':
  case '{':
  case '}':
    return true;
  default:
    return false;
  }
}

} // namespace

int CMapTextSource::next(void *data) {
  CMapTextSource *src = static_cast<CMapTextSource *>(data);
  if (src->pos >= src->end || *src->pos == '\0') {
    return -1;
  }
  return static_cast<unsigned char>(*src->pos++);
}

int CMapFileSource::next(void *data) {
  CMapFileSource *src = static_cast<CMapFileSource *>(data);
  if (src->remaining <= 0) {
    // Reads one byte past the limit to tell a file that ends exactly there from one that was cut
    // short.
    if (!src->truncated && fgetc(src->file) != EOF) {
      src->truncated = true;
    }
    return -1;
  }
  int c = fgetc(src->file);
  if (c == EOF) {
    src->remaining = 0;
    return -1;
  }
  --src->remaining;
  return c;
}

CMapTokenizer::CMapTokenizer(CharSource sourceA, void *dataA)
    : source(sourceA), data(dataA), pushedBack(-1) {}

int CMapTokenizer::readChar() {
  if (pushedBack >= 0) {
    int c = pushedBack;
    pushedBack = -1;
    return c;
  }
  return source(data);
}

int CMapTokenizer::peekChar() {
  if (pushedBack < 0) {
    // At the end this stays -1, so a later call asks the source again, and both sources here then
    // repeat -1.
    pushedBack = source(data);
  }
  return pushedBack;
}

bool CMapTokenizer::nextToken(char *buf, int size, int *length) {
  int c;
  bool inComment = false;
  // Skip white space and comments.
  while (true) {
    c = readChar();
    if (c < 0) {
      if (size > 0) {
        buf[0] = '\0';
      }
      *length = 0;
      return false;
    }
    if (inComment) {
      if (c == '\n' || c == '\r') {
        inComment = false;
      }
    } else if (c == '%') {
      inComment = true;
    } else if (!isSpaceChar(c)) {
      break;
    }
  }

  int n = 0;
  auto store = [&](int ch) {
    if (n < size - 1) {
      buf[n++] = static_cast<char>(ch);
    }
  };
  store(c);
  if (c == '(') {
    bool escaped = false;
    while ((c = readChar()) >= 0) {
      store(c);
      // The character after a backslash cannot end the string: "(a\)b)" is one token.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == ')') {
        break;
      }
    }
  } else if (c == '<') {
    // White space inside a hexadecimal string is no part of it: "<0066 0069>" is "<00660069>".
    while ((c = readChar()) >= 0) {
      if (isSpaceChar(c)) {
        continue;
      }
      store(c);
      if (c == '>') {
        break;
      }
    }
  } else if (c != '[' && c != ']') {
    // Peeks first, so that in "12[" the bracket is left to become a token of its own.
    while ((c = peekChar()) >= 0 && !isSpaceChar(c) && !isDelimiterChar(c)) {
      readChar();
      store(c);
    }
  }
  if (size > 0) {
    buf[n] = '\0';
  }
  *length = n;
  return true;
}
