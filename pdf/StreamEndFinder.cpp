/*
 * Finds where stream data end by looking for the next "endstream" or "endobj". A question is
 * answered from the keywords already found when one starts late enough; otherwise the search reads
 * on from where it stopped. Read position, last bytes and keyword list therefore carry over
 * between questions.
 */
#include "pdf/StreamEndFinder.h"

#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <algorithm>
#include <cstring>

StreamEndFinder::StreamEndFinder(BaseStream *bytesA, unsigned int from)
    : bytes(bytesA), next(from) {}

StreamEndFinder::End StreamEndFinder::find(unsigned int dataStart) {
  auto after = [&] {
    return std::lower_bound(keywords.begin(), keywords.end(), dataStart,
                            [](const Keyword &k, unsigned int at) { return k.start < at; });
  };
  auto it = after();
  if (it == keywords.end() && !atEnd) {
    scanFor(dataStart);
    it = after();
  }
  // Data never end before they begin: with data and keyword both at 100 and a line feed at 99,
  // `dataEnd` is 99 and the answer 100.
  if (it != keywords.end()) {
    return {std::max(dataStart, it->dataEnd), it->endstream};
  }
  return {std::max(dataStart, next), false};
}

void StreamEndFinder::scanFor(unsigned int dataStart) {
  PdfObject none;
  none.initNull();
  BaseStream *reader = bytes->makeSubStream(next, false, 0, &none);
  if (!reader) {
    atEnd = true;
    return;
  }
  reader->rewind();
  const size_t known = keywords.size();
  for (;;) {
    const int c = reader->readByte();
    if (c < 0) {
      noteKeyword(next);
      atEnd = true;
      break;
    }
    // Only a keyword followed by a non-regular byte or the end of the bytes counts, so
    // "endstreams" does not.
    if (!PdfLexer::isRegular(c)) {
      noteKeyword(next);
    }
    if (windowLength == kWindow) {
      std::memmove(window, window + 1, kWindow - 1);
      --windowLength;
    }
    window[windowLength++] = static_cast<unsigned char>(c);
    ++next;
    // Tested after the byte is stored and `next` moved past it; stopping sooner would make the
    // next scan record the same keyword again.
    if (keywords.size() > known && keywords.back().start >= dataStart) {
      break;
    }
  }
  reader->finish();
  delete reader;
}

void StreamEndFinder::noteKeyword(unsigned int end) {
  static const char *const kKeywords[] = {"endstream", "endobj"};
  for (const char *keyword : kKeywords) {
    const int length = static_cast<int>(std::strlen(keyword));
    if (windowLength < length ||
        std::memcmp(window + windowLength - length, keyword, static_cast<size_t>(length)) != 0) {
      continue;
    }
    const unsigned int start = end - static_cast<unsigned int>(length);
    // The line end before the keyword (CR LF, LF or CR) is not data.
    unsigned int dataEnd = start;
    int before = windowLength - length - 1;
    if (before >= 0 && window[before] == '\n') {
      --dataEnd;
      --before;
      if (before >= 0 && window[before] == '\r') {
        --dataEnd;
      }
    } else if (before >= 0 && window[before] == '\r') {
      --dataEnd;
    }
    // Recorded in reading order, so `start` ascends as the binary search in find needs.
    keywords.push_back({start, dataEnd, keyword[3] == 's'});
    return;
  }
}
