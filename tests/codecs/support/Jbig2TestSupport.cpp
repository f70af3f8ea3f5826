/*
 * Makes JBIG2 test input bit by bit, decodes it through the PDF stream filters, and prepares
 * reference pictures for comparison. decodeJbig2 is the centre: it wraps the bytes in a stream
 * dictionary and returns the decoded data with the messages captured meanwhile.
 * decodeCutsAndCorruptions feeds it damaged copies and drops the results. readPbmInverted and
 * maskPadding bring pictures to one form, so that rows can be compared byte for byte.
 */
#include "Jbig2TestSupport.h"

#include "pdf/Memory.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void MsbBitWriter::bits(uint64_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    // `used` starts at 8 and align() sets it back to 8, so a new byte is added only when a bit
    // needs it. bits(5, 3) on a fresh writer gives 0xA0.
    if (used == 8) {
      out.push_back(0);
      used = 0;
    }
    if ((value >> i) & 1) out.back() = static_cast<char>(out.back() | (0x80 >> used));
    ++used;
  }
}

// Every character other than '1' writes a 0 bit, so a space in the text would count as a bit.
void MsbBitWriter::bitText(const char *text) {
  for (const char *p = text; *p; ++p)
    bits(*p == '1' ? 1 : 0, 1);
}

static PdfObject *nameObject(PdfObject *o, const char *text) {
  return o->initName(memDupString(text));
}

Jbig2Result decodeJbig2(const std::string &page, const std::string &globals, int passes) {
  Jbig2Result result;
  // Modifiable copies, declared outside the lambda so that the buffers outlast the streams built
  // on them.
  std::string pageBytes = page;
  std::string globalBytes = globals;
  result.messages = capturedMessages([&] {
    PdfObject dict;
    dict.becomeDict(nullptr);
    PdfObject filter;
    nameObject(&filter, "JBIG2Decode");
    dict.dictAdd(memDupString("Filter"), &filter);
    if (!globals.empty()) {
      PdfObject none;
      none.initNull();
      Stream *g =
          new MemStream(globalBytes.data(), 0, static_cast<unsigned>(globalBytes.size()), &none);
      PdfObject gobj, parms;
      gobj.becomeStream(g);
      parms.becomeDict(nullptr);
      parms.dictAdd(memDupString("JBIG2Globals"), &gobj);
      dict.dictAdd(memDupString("DecodeParms"), &parms);
    }
    PdfObject streamDict;
    dict.copyTo(&streamDict);
    Stream *base =
        new MemStream(pageBytes.data(), 0, static_cast<unsigned>(pageBytes.size()), &streamDict);
    Stream *top = base->applyFilters(&dict);
    for (int pass = 0; pass < passes; ++pass) {
      top->rewind();
      // Each pass starts empty, so the result shows what the stream gives after its last rewind,
      // not the passes joined together.
      result.data.clear();
      for (int c; (c = top->readByte()) >= 0;)
        result.data.push_back(static_cast<char>(c));
      top->finish();
    }
    delete top;
    dict.release();
  });
  return result;
}

void decodeCutsAndCorruptions(const std::string &page, const std::string &globals, uint32_t *seed) {
  // A xorshift generator that advances the caller's seed, so a run can be repeated from the same
  // start. The seed must not be 0, because it would then stay 0.
  auto next = [&] {
    *seed ^= *seed << 13;
    *seed ^= *seed >> 17;
    *seed ^= *seed << 5;
    return *seed;
  };
  if (page.empty()) return;
  for (size_t i = 1; i <= 16; ++i)
    decodeJbig2(page.substr(0, page.size() * i / 17), globals);
  for (int i = 0; i < 200; ++i) {
    std::string damaged = page;
    int edits = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < edits; ++k) {
      size_t at = next() % damaged.size();
      switch (next() % 3) {
      case 0:
        damaged[at] = static_cast<char>(next());
        break;
      case 1:
        damaged[at] = static_cast<char>(damaged[at] ^ (1 << (next() % 8)));
        break;
      default:
        damaged[at] = static_cast<char>(0xFF);
        break;
      }
    }
    decodeJbig2(damaged, globals);
  }
}

bool runQuietly(const std::vector<std::string> &args) {
  std::string out;
  return runProgram(args, &out);
}

std::string findProgram(const std::string &name) {
  return toolAvailable(name) ? name : std::string();
}

bool readPbmInverted(const std::string &pbm, Picture *picture) {
  // P4, whitespace, width, whitespace, height, one whitespace byte, rows.
  size_t pos = 0;
  auto skipSpace = [&] {
    while (pos < pbm.size()) {
      if (pbm[pos] == '#') {
        while (pos < pbm.size() && pbm[pos] != '\n')
          ++pos;
      } else if (std::isspace(static_cast<unsigned char>(pbm[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
  };
  auto number = [&](int *v) {
    skipSpace();
    size_t start = pos;
    *v = 0;
    while (pos < pbm.size() && std::isdigit(static_cast<unsigned char>(pbm[pos])))
      *v = *v * 10 + (pbm[pos++] - '0');
    return pos > start;
  };
  if (pbm.compare(0, 2, "P4") != 0) return false;
  pos = 2;
  if (!number(&picture->width) || !number(&picture->height)) return false;
  // Exactly one byte is skipped here: skipSpace could also swallow leading pixel bytes that look
  // like white space or '#'.
  ++pos;
  size_t size = size_t((picture->width + 7) / 8) * size_t(picture->height);
  if (pbm.size() < pos + size) return false;
  picture->rows = pbm.substr(pos, size);
  // The padding bits are inverted too, so maskPadding is needed before rows are compared.
  for (char &c : picture->rows)
    c = static_cast<char>(~c);
  return true;
}

std::string maskPadding(const std::string &rows, int width, int height) {
  std::string out = rows;
  int rowBytes = (width + 7) / 8;
  if (width % 8 == 0 || rowBytes == 0) return out;
  // At width 10, 0xFF00 >> 2 is 0x3FC0, whose low byte 0xC0 keeps the two pixels in the row's last
  // byte.
  unsigned char mask = static_cast<unsigned char>(0xFF00 >> (width % 8));
  for (int y = 0; y < height; ++y) {
    size_t i = size_t(y) * rowBytes + rowBytes - 1;
    if (i < out.size()) out[i] = static_cast<char>(out[i] & mask);
  }
  return out;
}

std::string jbig2ScratchDir() {
  // Made on the first call and shared by all later calls in the process, so tests need distinct
  // file names in it.
  static const std::string dir = processTempDir("quendra-codecs-");
  return dir;
}
