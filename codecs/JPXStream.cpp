/*
 * Decodes a whole JPEG 2000 image on rewind and then serves its samples as interleaved, bit-packed
 * rows. rewind() clears all state and calls decodeAll(), which reads either JP2 boxes or a bare
 * codestream; both routes end in readCodestream(), which parses the main header and then tile-part
 * after tile-part. Packet bytes gather in each tile's pool for JPXTileDecoder, whose finish() runs
 * once the codestream has been read. fillOutput() then walks the tiles in raster order, and a null
 * image makes it produce nothing. Coding options that cannot be decoded are gathered as flags and
 * refused together at the end of a header. imageParams() is a separate scan over the same source,
 * so a rewind() must come between it and reading samples.
 */
#include "codecs/JPXStream.h"

#include "base/ErrorReport.h"
#include "codecs/DecoderLimits.h"
#include "codecs/JPXTile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

enum Marker {
  kSOC = 0x4F,
  kSIZ = 0x51,
  kCOD = 0x52,
  kCOC = 0x53,
  kTLM = 0x55,
  kPLM = 0x57,
  kPLT = 0x58,
  kQCD = 0x5C,
  kQCC = 0x5D,
  kRGN = 0x5E,
  kPOC = 0x5F,
  kPPM = 0x60,
  kPPT = 0x61,
  kCRG = 0x63,
  kCOM = 0x64,
  kSOT = 0x90,
  kEPH = 0x92,
  kSOD = 0x93,
  kEOC = 0xD9,
};

// Tells the callers whether a two-byte length follows the marker. Reading a length after one of
// these bare markers would swallow codestream bytes as a segment, so they must be sorted out
// before readSegment().
bool hasLength(int marker) {
  return !((marker >= 0x30 && marker <= 0x3F) || marker == kSOC || marker == kEPH ||
           marker == kSOD || marker == kEOC);
}

// Packs the four characters big-endian, the way readBytes(4) assembles a box type, so the two
// compare directly as integers.
constexpr uint32_t boxType(const char (&name)[5]) {
  return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
         (uint32_t(uint8_t(name[2])) << 8) | uint32_t(uint8_t(name[3]));
}

constexpr uint32_t kBoxJp2Header = boxType("jp2h");
constexpr uint32_t kBoxImageHeader = boxType("ihdr");
constexpr uint32_t kBoxBitsPerComponent = boxType("bpcc");
constexpr uint32_t kBoxColorSpec = boxType("colr");
constexpr uint32_t kBoxPalette = boxType("pclr");
constexpr uint32_t kBoxComponentMap = boxType("cmap");
constexpr uint32_t kBoxChannelDefs = boxType("cdef");
constexpr uint32_t kBoxCodestream = boxType("jp2c");

// Limits of the codestream syntax: components of SIZ, tiles addressed by SOT's 16-bit
// index, decomposition levels, code-block size exponents.
constexpr uint32_t kMaxComponents = 16384;
constexpr int64_t kMaxTiles = 65535;
// Levels are counted without the lowest resolution, so a coding style carries up to 33 precinct
// sizes, index 0 to 32.
constexpr uint32_t kMaxLevels = 32;
constexpr uint32_t kMaxBlockExponent = 10;
// Width and height exponents together stay at 12 or below, which bounds a code-block to 2^12 =
// 4096 coefficients, the largest area JPXBlockDecoder::decode accepts. A 64 x 64 block (6 + 6) and
// a 1024 x 4 block (10 + 2) both just fit.
constexpr uint32_t kMaxBlockExponentSum = 12;
// Bookkeeping of one tile-component before its tile is built, counted with the samples
// against the sample limit so that tiles times components stays bounded.
constexpr int64_t kTileComponentBytes = 256;
// Output bytes produced per refill.
constexpr size_t kOutputChunk = 4096;

// Rounds towards positive infinity for either sign, given b > 0: ceilDiv(7, 2) is 4 and
// ceilDiv(-7, 2) is -3, since C++ division truncates towards zero.
int64_t ceilDiv(int64_t a, int64_t b) {
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Big-endian fields of a marker segment; false once the segment is short.
class SegmentReader {
public:
  // Keeps a reference, not a copy: the vector must outlive the reader and stay unchanged while
  // fields are read from it.
  explicit SegmentReader(const std::vector<uint8_t> &data) : d(data) {}
  bool u8(uint32_t *v) { return read(1, v); }
  bool u16(uint32_t *v) { return read(2, v); }
  bool u32(uint32_t *v) { return read(4, v); }
  size_t left() const { return d.size() - pos; }

private:
  bool read(int n, uint32_t *v) {
    // A short read consumes nothing and leaves *v as it was. A loop such as while (r.u16(&v))
    // therefore stops cleanly and ignores an odd last byte.
    if (left() < static_cast<size_t>(n)) return false;
    uint32_t x = 0;
    for (int i = 0; i < n; ++i)
      x = (x << 8) | d[pos++];
    *v = x;
    return true;
  }
  const std::vector<uint8_t> &d;
  size_t pos = 0;
};

// A region of interest is skipped with a note, whatever the error settings: the image is still
// decoded, its samples perhaps wrong.
void noteRegionOfInterest() {
  reportNote("JPEG 2000 image uses a region of interest (RGN marker), which is not supported; "
             "it may be drawn wrongly");
}

// Code-block style bits this decoder follows: predictable termination changes nothing in
// decoding. Every other option (arithmetic coding bypass, context resets, termination on
// each pass, vertically causal contexts, segmentation symbols) changes how the coefficients
// are coded.
constexpr int kDecodedBlockStyles = 0x10;

} // namespace

JPXStream::JPXStream(Stream *sourceA) : FilterStream(sourceA) {}

// The stream owns the source it was constructed with.
JPXStream::~JPXStream() {
  delete source;
}

ByteString *JPXStream::psFilterText(int, const char *) {
  return nullptr;
}

bool JPXStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}

// Formats into a fixed buffer, so a message longer than 255 characters is cut, and reports it at
// the source's current position. It only reports; the caller decides whether decoding goes on.
void JPXStream::error(const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  reportError(source->position(), "%s", text);
}

// Reports all the flags gathered in unsupported as one message and marks the stream refused. It
// returns false in every case, so that callers can end parsing with "return refuseUnsupported()".
bool JPXStream::refuseUnsupported() {
  // Entry i names the flag with value 1 << i, so the order here must match the kUnsupported
  // constants.
  static const char *const names[] = {"precinct partitions",
                                      "SOP markers",
                                      "EPH markers",
                                      "code-block style options",
                                      "progression order changes (POC marker)",
                                      "packed packet headers (PPM or PPT marker)"};
  std::vector<const char *> met;
  for (size_t i = 0; i < std::size(names); ++i)
    if (unsupported & (1 << i)) met.push_back(names[i]);
  std::string list;
  // Joins the names as a sentence would: three of them become "a, b and c", two become "a and b".
  for (size_t i = 0; i < met.size(); ++i) {
    if (i > 0) list += i + 1 == met.size() ? " and " : ", ";
    list += met[i];
  }
  reportError(source->position(),
              "JPEG 2000 image with %s is not supported; the image is left out", list.c_str());
  refused = true;
  return false;
}

// Source reading

int JPXStream::nextByte() {
  // Codestream and box bytes are all consumed through here, because readTilePart() subtracts two
  // values of bytesRead to find out how much of a tile-part its header took. A direct
  // source->readByte() elsewhere would make the packet data length wrong; peeking does no harm.
  const int c = source->readByte();
  if (c >= 0) ++bytesRead;
  return c;
}

// Big-endian, for n up to 4. At the end of the data *value stays unset, although the bytes before
// it have been consumed.
bool JPXStream::readBytes(int n, uint32_t *value) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const int c = nextByte();
    if (c < 0) return false;
    v = (v << 8) | static_cast<uint32_t>(c);
  }
  *value = v;
  return true;
}

bool JPXStream::skipBytes(int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (nextByte() < 0) return false;
  return true;
}

// Scans forward to the next marker and returns its second byte, with both bytes consumed. Bytes
// before an FF are skipped, a run of FFs counts as one, and FF 00 is not a marker: from 12 FF FF
// 90 it returns 0x90. False means that the data ended first.
bool JPXStream::findMarker(int *marker) {
  for (;;) {
    int c;
    do {
      c = nextByte();
      if (c < 0) return false;
    } while (c != 0xFF);
    do {
      c = nextByte();
      if (c < 0) return false;
    } while (c == 0xFF);
    if (c != 0x00) {
      *marker = c;
      return true;
    }
  }
}

// Reads the segment after a marker. The length counts its own two bytes, so a length of 10 leaves
// 8 bytes in seg. When it returns false, either the data ended and seg holds what arrived, or the
// length was below 2 and seg is empty.
bool JPXStream::readSegment(std::vector<uint8_t> *seg) {
  seg->clear();
  uint32_t length;
  if (!readBytes(2, &length)) return false;
  for (uint32_t i = 2; i < length; ++i) {
    const int c = nextByte();
    if (c < 0) return false;
    seg->push_back(static_cast<uint8_t>(c));
  }
  return length >= 2;
}

// Rewind and decoding

void JPXStream::rewind() {
  // Everything a previous pass left behind is reset before parsing: bytesRead, the flags, the
  // partial output byte in acc, and the image itself. Parsing appends to pools and tiles, so it
  // has to start from a fresh JPXImage.
  source->rewind();
  boxes = JPXBoxInfo();
  image.reset(new JPXImage);
  bytesRead = 0;
  unsupported = 0;
  refused = false;
  outBuf.clear();
  outPos = 0;
  acc = 0;
  accBits = 0;
  bool ok = decodeAll();
  // Tiles are finished only after the whole codestream has been read, because the tile-parts of
  // one tile may be spread among those of others. The loop ends at the first tile that fails.
  for (size_t i = 0; ok && i < image->tiles.size(); ++i) {
    JPXTile &t = image->tiles[i];
    ok = JPXTileDecoder::finish(*image, t) == kJPXTileOk;
    // Only the samples are needed from here on.
    std::vector<uint8_t>().swap(t.pool);
    // Swapping with an empty temporary releases the memory at once, whereas clear() would keep the
    // capacity for as long as the image lives.
    std::vector<JPXChunk>().swap(t.chunks);
    for (JPXTileComponent &tc : t.comps) {
      std::vector<JPXCodeBlock>().swap(tc.blocks);
      std::vector<JPXResolution>().swap(tc.resolutions);
    }
  }
  if (!ok) {
    // A failed decode drops the image as a whole, including tiles that were already complete;
    // fillOutput() takes the null pointer as the end of the data.
    image.reset();
    return;
  }
  // Output positions are absolute reference-grid coordinates, not offsets from the image's corner,
  // so they start at the image offset.
  curX = image->xOffset;
  curY = image->yOffset;
}

bool JPXStream::decodeAll() {
  // A bare codestream starts with the FF of its first marker. It is reported but still decoded,
  // without any box information.
  if (source->peekByte() == 0xFF) {
    error("Naked JPEG 2000 codestream, missing JP2/JPX wrapper");
    return readCodestream();
  }
  return readBoxes();
}

// Walks the boxes up to the codestream and succeeds only if one is found and decoded. In the
// switch, ok = false stands for data that ran out and is reported after it, while cases that
// return false have reported their own error.
bool JPXStream::readBoxes() {
  for (;;) {
    if (source->peekByte() < 0) return false; // no codestream
    uint32_t length, type;
    if (!readBytes(4, &length) || !readBytes(4, &type)) {
      error("Unexpected EOF in JPX stream");
      return false;
    }
    int64_t dataLength;
    if (length == 1) {
      uint32_t high, low;
      if (!readBytes(4, &high) || !readBytes(4, &low)) {
        error("Unexpected EOF in JPX stream");
        return false;
      }
      if (high != 0) {
        error("JPX stream contains a box larger than 2^32 bytes");
        return false;
      }
      dataLength = int64_t(low) - 16;
    } else if (length == 0) {
      dataLength = 0; // runs to the end
    } else {
      dataLength = int64_t(length) - 8;
    }
    // A length smaller than the box's own header would give a negative size: 4 - 8 = -4 becomes 0,
    // and nothing is skipped.
    dataLength = std::max<int64_t>(dataLength, 0);

    int64_t used = 0;
    bool ok = true;
    switch (type) {
    case kBoxJp2Header: // a superbox: its boxes follow
      continue;
    case kBoxImageHeader: {
      uint32_t height, width, count, bpc, compression, unknownColor, ipr;
      if (!readBytes(4, &height) || !readBytes(4, &width) || !readBytes(2, &count) ||
          !readBytes(1, &bpc) || !readBytes(1, &compression) || !readBytes(1, &unknownColor) ||
          !readBytes(1, &ipr)) {
        ok = false;
        break;
      }
      // Size of the fields just read: 4 + 4 + 2 and four single bytes.
      used = 14;
      if (compression != 7) {
        error("Unknown compression type in JPX stream");
        return false;
      }
      boxes.haveImageHeader = true;
      boxes.width = width;
      boxes.height = height;
      boxes.componentCount = static_cast<int>(count);
      // The header's single depth serves for all components until a bits per component box
      // replaces it entry by entry, which is why that box has to come later.
      boxes.bitsPerComponent.assign(count, static_cast<uint8_t>(bpc));
      break;
    }
    case kBoxBitsPerComponent: {
      if (!boxes.haveImageHeader) {
        error("Found bits per component box before image header box in JPX stream");
        return false;
      }
      if (dataLength != boxes.componentCount) {
        error("Invalid bits per component box in JPX stream");
        return false;
      }
      for (int i = 0; i < boxes.componentCount && ok; ++i) {
        uint32_t b;
        ok = readBytes(1, &b);
        if (ok) boxes.bitsPerComponent[static_cast<size_t>(i)] = static_cast<uint8_t>(b);
      }
      used = dataLength;
      break;
    }
    case kBoxColorSpec:
      if (!readColorSpec(dataLength, &used, &ok)) return false;
      break;
    case kBoxPalette:
      ok = readPalette(&used);
      break;
    case kBoxComponentMap: {
      boxes.componentMap.clear();
      // Four bytes make one entry; a remainder of one to three bytes is left to the skip after the
      // switch.
      for (int64_t i = 0; i < dataLength / 4 && ok; ++i) {
        uint32_t component, kind, column;
        ok = readBytes(2, &component) && readBytes(1, &kind) && readBytes(1, &column);
        if (ok)
          boxes.componentMap.push_back(
              {static_cast<int>(component), static_cast<int>(kind), static_cast<int>(column)});
        used += 4;
      }
      boxes.haveComponentMap = ok;
      break;
    }
    case kBoxChannelDefs: {
      boxes.channelDefs.clear();
      uint32_t count = 0;
      ok = readBytes(2, &count);
      used = 2;
      for (uint32_t i = 0; i < count && ok; ++i) {
        uint32_t index, kind, association;
        ok = readBytes(2, &index) && readBytes(2, &kind) && readBytes(2, &association);
        if (ok)
          boxes.channelDefs.push_back(
              {static_cast<int>(index), static_cast<int>(kind), static_cast<int>(association)});
        used += 6;
      }
      boxes.haveChannelDefs = ok;
      break;
    }
    case kBoxCodestream:
      // Missing boxes are reported but do not stop the decoding, since the codestream has its own
      // sizes and depths. Boxes after the codestream are not read.
      if (!boxes.haveImageHeader) error("JPX stream is missing the image header box");
      if (!boxes.haveColorSpec) error("JPX stream has no supported color spec");
      return readCodestream();
    default:
      break;
    }
    // A box's length is authoritative: what was not read of it is skipped.
    if (!ok || (dataLength > used && !skipBytes(dataLength - used))) {
      error("Unexpected EOF in JPX stream");
      return false;
    }
  }
}

// Has two ways to fail: *ok = false with a true result means that the data ended, which
// readBoxes() reports, while a false result means a rejected colour space that is already
// reported. *used tells the caller how much of the box has been consumed.
bool JPXStream::readColorSpec(int64_t dataLength, int64_t *used, bool *ok) {
  uint32_t method, precedence, approximation;
  *ok = readBytes(1, &method) && readBytes(1, &precedence) && readBytes(1, &approximation);
  if (!*ok) return true;
  *used = 3;
  // Method 1 is an enumerated space; the other methods are skipped.
  if (method != 1) return true;
  JPXBoxInfo::ColorSpec spec;
  spec.method = 1;
  // The precedence byte is signed, so 0xFF is -1 and ranks below 0.
  spec.precedence = static_cast<int8_t>(precedence);
  spec.approximation = static_cast<int>(approximation);
  *ok = readBytes(4, &spec.enumerated);
  if (!*ok) return true;
  *used = 7;
  static const uint32_t kAccepted[] = {0, 1, 3, 4, 9, 11, 12, 13, 16, 17, 18, 20, 21, 22, 23, 24};
  bool accepted =
      std::find(std::begin(kAccepted), std::end(kAccepted), spec.enumerated) != std::end(kAccepted);
  // This space carries parameters, so the size of the box decides: 7 bytes are the three leading
  // bytes and the space number alone, and 35 add seven 4-byte values (7 + 28). Another size is an
  // error.
  if (spec.enumerated == 14) {
    // CIELab: the default ranges, offsets and illuminant, or all seven values.
    accepted = dataLength == 7 || dataLength == 35;
    if (dataLength == 7) {
      const uint32_t defaults[7] = {100, 0, 255, 128, 255, 96, 0x00443530};
      std::copy(defaults, defaults + 7, spec.lab);
    } else if (dataLength == 35) {
      for (int i = 0; i < 7 && *ok; ++i)
        *ok = readBytes(4, &spec.lab[i]);
      *used = 35;
      if (!*ok) return true;
    }
  }
  if (!accepted) {
    error("Error in JPX color spec");
    return false;
  }
  // Of several accepted specifications the one with the highest precedence wins, and on a tie the
  // earlier one stays.
  if (!boxes.haveColorSpec || spec.precedence > boxes.colorSpec.precedence) {
    boxes.colorSpec = spec;
    boxes.haveColorSpec = true;
  }
  return true;
}

bool JPXStream::readPalette(int64_t *used) {
  JPXBoxInfo::Palette &pal = boxes.palette;
  pal = JPXBoxInfo::Palette();
  uint32_t entries, columns;
  if (!readBytes(2, &entries) || !readBytes(1, &columns)) return false;
  pal.entries = static_cast<int>(entries);
  pal.columns = static_cast<int>(columns);
  *used = 3;
  for (uint32_t c = 0; c < columns; ++c) {
    uint32_t b;
    if (!readBytes(1, &b)) return false;
    pal.bits.push_back(static_cast<uint8_t>(b));
    ++*used;
  }
  // Each value takes whole bytes; signed columns are sign-extended.
  for (uint32_t e = 0; e < entries; ++e)
    for (uint32_t c = 0; c < columns; ++c) {
      const int depth = (pal.bits[c] & 0x7F) + 1;
      // A depth of 10 bits takes 2 bytes and a depth of 8 takes 1.
      const int bytes = (depth + 7) / 8;
      uint32_t v = 0;
      for (int k = 0; k < bytes; ++k) {
        uint32_t b;
        if (!readBytes(1, &b)) return false;
        v = (v << 8) | b;
      }
      // A signed 8-bit entry 0xF0 has bit 7 set and becomes 0xFFFFFFF0, that is -16. The depth <
      // 32 test comes first because shifting a 32-bit value by 32 or more is undefined.
      if ((pal.bits[c] & 0x80) && depth < 32 && ((v >> (depth - 1)) & 1)) v |= ~0u << depth;
      pal.values.push_back(static_cast<int>(v));
      *used += bytes;
    }
  boxes.havePalette = true;
  return true;
}

// Reads the main header up to the first SOT, checks that SIZ, COD and QCD were all seen, and then
// reads the tile-parts. COC and QCC are overrides and must follow the defaults they override.
bool JPXStream::readCodestream() {
  bool haveSiz = false, haveCod = false, haveQcd = false;
  std::vector<uint8_t> seg;
  for (;;) {
    int m;
    if (!findMarker(&m)) {
      error("Error in JPX codestream");
      return false;
    }
    if (m == kSOT) break;
    if (m == kSOC) continue;
    if (!hasLength(m)) {
      error("Unknown marker segment %02x in JPX stream", m);
      continue;
    }
    // The result matters only for segments that are skipped. The parsed ones get seg as it is, and
    // their field reads fail when a required field is missing.
    const bool complete = readSegment(&seg);
    switch (m) {
    case kSIZ:
      if (!readSiz(seg)) return false;
      haveSiz = true;
      break;
    case kCOD:
      if (!readCod(seg, nullptr)) return false;
      haveCod = true;
      break;
    case kCOC:
      if (!haveCod) {
        error("JPX COC marker segment before COD segment");
        return false;
      }
      if (!readCoc(seg, nullptr)) return false;
      break;
    case kQCD:
      if (!readQcd(seg, nullptr, false)) return false;
      haveQcd = true;
      break;
    case kQCC:
      if (!haveQcd) {
        error("JPX QCC marker segment before QCD segment");
        return false;
      }
      if (!readQcd(seg, nullptr, true)) return false;
      break;
    case kRGN:
      noteRegionOfInterest();
      if (!complete) return false;
      break;
    case kPOC:
    case kPPM:
      // Only noted here, so that the message after the header can name every unsupported option at
      // once instead of the first one met.
      unsupported |= m == kPOC ? kUnsupportedPoc : kUnsupportedPackedHeaders;
      if (!complete) {
        if (m == kPPM) error("Error in JPX PPM marker segment");
        return false;
      }
      break;
    case kTLM:
    case kPLM:
    case kCRG:
    case kCOM:
      if (!complete) {
        error("Error in JPX %s marker segment", m == kTLM   ? "TLM"
                                                : m == kPLM ? "PLM"
                                                : m == kCRG ? "CRG"
                                                            : "COM");
        return false;
      }
      break;
    default:
      error("Unknown marker segment %02x in JPX stream", m);
      break;
    }
  }
  if (!haveSiz) {
    error("Missing SIZ marker segment in JPX stream");
    return false;
  }
  if (!haveCod) {
    error("Missing COD marker segment in JPX stream");
    return false;
  }
  if (!haveQcd) {
    error("Missing QCD marker segment in JPX stream");
    return false;
  }
  // Refused before the first tile-part, so no packet data is read for an image that cannot be
  // decoded.
  if (unsupported) return refuseUnsupported();
  // Both readTilePart() and this loop rely on the SOT marker having been consumed already, first
  // by the header loop and later by findMarker() below.
  for (;;) {
    if (!readTilePart()) return false;
    int m = -1;
    if (findMarker(&m) && m == kSOT) continue;
    if (m == kEOC) return true;
    error("Missing EOC marker in JPX codestream");
    return false;
  }
}

bool JPXStream::readSiz(const std::vector<uint8_t> &seg) {
  SegmentReader r(seg);
  uint32_t rsiz, xs, ys, xo, yo, xt, yt, xto, yto, count;
  if (!r.u16(&rsiz) || !r.u32(&xs) || !r.u32(&ys) || !r.u32(&xo) || !r.u32(&yo) || !r.u32(&xt) ||
      !r.u32(&yt) || !r.u32(&xto) || !r.u32(&yto) || !r.u16(&count) || count == 0 ||
      count > kMaxComponents) {
    error("Error in JPX SIZ marker segment");
    return false;
  }
  // The codestream and the image header box must agree, since the per-component data from the
  // boxes was sized by the box's count.
  if (boxes.haveImageHeader && static_cast<int>(count) != boxes.componentCount) {
    error("Different number of components in JPX SIZ marker segment");
    return false;
  }
  std::vector<JPXComponentInfo> comps(count);
  int maxPrecision = 1;
  for (JPXComponentInfo &ci : comps) {
    uint32_t ssiz, xr, yr;
    // Depths above 16 bits are refused, which also keeps the sample masks and the bit accumulator
    // in fillOutput() within their types.
    if (!r.u8(&ssiz) || !r.u8(&xr) || !r.u8(&yr) || (ssiz & 0x7F) + 1 > 16 || xr == 0 || yr == 0) {
      error("Error in JPX SIZ marker segment");
      return false;
    }
    ci.isSigned = (ssiz & 0x80) != 0;
    ci.precision = static_cast<int>(ssiz & 0x7F) + 1;
    ci.xSep = static_cast<int>(xr);
    ci.ySep = static_cast<int>(yr);
    maxPrecision = std::max(maxPrecision, ci.precision);
  }
  // Zero tile sizes, an empty image, and tiles starting after the image are refused.
  if (xt == 0 || yt == 0 || xs <= xo || ys <= yo || xto > xo || yto > yo) {
    error("Error in JPX SIZ marker segment");
    return false;
  }
  // Tiles are counted from the tile grid's origin, not from the image's: with xs 1000, xto 0 and
  // xt 256 there are 4 across, the last one only partly covered.
  const int64_t across = ceilDiv(int64_t(xs) - xto, xt);
  const int64_t down = ceilDiv(int64_t(ys) - yto, yt);
  // The quotient test runs before the product is formed, so across * down cannot overflow when it
  // is compared with kMaxTiles.
  if (across <= 0 || down <= 0 || across >= 0x7FFFFFFF / down || across * down > kMaxTiles) {
    error("Bad tile count in JPX SIZ marker segment");
    return false;
  }
  // Samples of every component as ints, plus the tile-component records, within the limit.
  const int64_t limit = DecoderLimits::maxSampleBytes();
  int64_t bytes = across * down * int64_t(count) * kTileComponentBytes;
  for (const JPXComponentInfo &ci : comps) {
    const int64_t w = ceilDiv(xs, ci.xSep) - ceilDiv(xo, ci.xSep);
    const int64_t h = ceilDiv(ys, ci.ySep) - ceilDiv(yo, ci.ySep);
    if (w > 0 && h > 0) {
      // Compares by division because 4 * w * h could overflow for large sizes. Setting bytes just
      // past the limit makes the common check below refuse the image.
      if (h > limit / 4 / w) {
        bytes = limit + 1;
        break;
      }
      bytes += 4 * w * h;
    }
    if (bytes > limit) break;
  }
  if (bytes > limit) {
    error("Error in JPX SIZ marker segment");
    return false;
  }
  // The image is filled in only after all checks have passed, so a rejected SIZ leaves it
  // untouched.
  JPXImage &im = *image;
  im.xSize = xs;
  im.ySize = ys;
  im.xOffset = xo;
  im.yOffset = yo;
  im.xTileSize = xt;
  im.yTileSize = yt;
  im.xTileOffset = xto;
  im.yTileOffset = yto;
  im.tilesAcross = static_cast<int>(across);
  im.tilesDown = static_cast<int>(down);
  im.comps = std::move(comps);
  // Fraction bits of the 9/7 path: 16, fewer above 10-bit samples so that values stay
  // within an int.
  im.fractionBits = std::min(16, 26 - maxPrecision);
  im.tiles.assign(static_cast<size_t>(across * down), JPXTile());
  // A null entry means that no COC or QCC of the main header named this component.
  im.componentCoding.assign(count, nullptr);
  im.componentQuant.assign(count, nullptr);
  return true;
}

namespace {

// The style part shared by COD and COC, after Scod/Scoc: levels, code-block size and
// style, transform, precinct sizes.
bool readCodingStyle(SegmentReader &r, int style, JPXCodingStyle *cs) {
  uint32_t levels, xcb, ycb, blockStyle, transform;
  if (!r.u8(&levels) || !r.u8(&xcb) || !r.u8(&ycb) || !r.u8(&blockStyle) || !r.u8(&transform))
    return false;
  // The stored exponents are 2 less than the real ones, hence the + 2 and, for the sum, the + 4:
  // xcb = ycb = 4 means 64 x 64, whose sum of 12 is just allowed.
  if (levels > kMaxLevels || xcb + 2 > kMaxBlockExponent || ycb + 2 > kMaxBlockExponent ||
      xcb + ycb + 4 > kMaxBlockExponentSum)
    return false;
  cs->style = style;
  cs->levels = static_cast<int>(levels);
  cs->blockWidthExp = static_cast<int>(xcb) + 2;
  cs->blockHeightExp = static_cast<int>(ycb) + 2;
  cs->blockStyle = static_cast<int>(blockStyle);
  cs->transform = transform == 1 ? 1 : 0;
  // One size per resolution, levels + 1 in all. They are present in the segment only when bit 0 of
  // the style is set; otherwise each gets the largest size.
  for (uint32_t i = 0; i <= levels; ++i) {
    uint32_t size = 0xFF; // 2^15 x 2^15
    if ((style & 1) && !r.u8(&size)) return false;
    cs->precincts[i] = static_cast<uint8_t>(size);
  }
  return true;
}

// Component index of COC and QCC: two bytes when there are more than 256 components.
bool readComponentIndex(SegmentReader &r, size_t count, uint32_t *c) {
  const bool ok = count > 256 ? r.u16(c) : r.u8(c);
  // With no SIZ read yet, count is 0 and any index is rejected, so the callers never index an
  // empty component list.
  return ok && *c < count;
}

} // namespace

// A null tile means the main header, whose style is the image's default; otherwise the style
// belongs to that tile alone. The segment is validated in either case, even when its content is
// then ignored.
bool JPXStream::readCod(const std::vector<uint8_t> &seg, JPXTile *tile) {
  SegmentReader r(seg);
  JPXCodingStyle cs;
  uint32_t scod, progression, layers, mct;
  if (!r.u8(&scod) || !r.u8(&progression) || !r.u16(&layers) || !r.u8(&mct) ||
      !readCodingStyle(r, static_cast<int>(scod), &cs)) {
    error("Error in JPX COD marker segment");
    return false;
  }
  cs.progression = static_cast<int>(progression);
  cs.layers = static_cast<int>(layers);
  cs.mct = static_cast<int>(mct);
  // A tile's structures are built with its first tile-part; later changes are ignored.
  if (tile && tile->built) return true;
  if (scod & 2) unsupported |= kUnsupportedSop;
  if (scod & 4) unsupported |= kUnsupportedEph;
  if (cs.blockStyle & ~kDecodedBlockStyles) unsupported |= kUnsupportedBlockStyle;
  // Tiles and components point into the pool, so its elements must keep their addresses when more
  // styles are added.
  image->codingPool.push_back(cs);
  (tile ? tile->coding : image->coding) = &image->codingPool.back();
  return true;
}

bool JPXStream::readCoc(const std::vector<uint8_t> &seg, JPXTile *tile) {
  SegmentReader r(seg);
  const size_t count = image->comps.size();
  uint32_t c, scoc;
  JPXCodingStyle cs;
  if (!readComponentIndex(r, count, &c) || !r.u8(&scoc) ||
      !readCodingStyle(r, static_cast<int>(scoc), &cs)) {
    error("Error in JPX COC marker segment");
    return false;
  }
  if (tile && tile->built) return true;
  if (cs.blockStyle & ~kDecodedBlockStyles) unsupported |= kUnsupportedBlockStyle;
  image->codingPool.push_back(cs);
  if (tile) {
    tile->componentCoding.resize(count, nullptr);
    tile->componentCoding[c] = &image->codingPool.back();
  } else {
    image->componentCoding[c] = &image->codingPool.back();
  }
  return true;
}

// Serves QCD and QCC, which differ only in the component index that comes first and in where the
// result is stored.
bool JPXStream::readQcd(const std::vector<uint8_t> &seg, JPXTile *tile, bool isQcc) {
  SegmentReader r(seg);
  const size_t count = image->comps.size();
  JPXQuantStyle q;
  q.fromQcc = isQcc;
  uint32_t c = 0, sq;
  bool ok = (!isQcc || readComponentIndex(r, count, &c)) && r.u8(&sq);
  if (ok) {
    q.style = static_cast<int>(sq & 0x1F);
    q.guardBits = static_cast<int>(sq >> 5);
    uint32_t v = 0;
    // The style sets the layout of the steps: 0 has one byte per band with the exponent in the top
    // five bits, 1 has a single 16-bit step, and 2 has a 16-bit step per band, again with the
    // exponent on top. The number of steps for 0 and 2 follows from the segment's length.
    if (q.style == 0) {
      while (r.u8(&v))
        q.steps.push_back(static_cast<uint16_t>(v));
    } else if (q.style == 1) {
      ok = r.u16(&v);
      q.steps.push_back(static_cast<uint16_t>(v));
    } else if (q.style == 2) {
      while (r.u16(&v))
        q.steps.push_back(static_cast<uint16_t>(v));
    } else {
      ok = false;
    }
    // At most 31 magnitude bits per band.
    for (uint16_t step : q.steps) {
      const int exponent = q.style == 0 ? step >> 3 : step >> 11;
      // With 2 guard bits, an exponent of 30 gives 31 and passes, while 31 gives 32 and is
      // refused. The bound matches the magnitude field of JPXBlockDecoder, which has bits 0 to 30
      // beside the sign.
      if (q.guardBits + exponent - 1 > 31) ok = false;
    }
  }
  if (!ok) {
    error(isQcc ? "Error in JPX QCC marker segment" : "Error in JPX QCD marker segment");
    return false;
  }
  if (tile && tile->built) return true;
  image->quantPool.push_back(q);
  const JPXQuantStyle *stored = &image->quantPool.back();
  if (!isQcc) {
    (tile ? tile->quant : image->quant) = stored;
  } else if (tile) {
    // Sized on first use, so a tile without overrides keeps an empty list; a later resize to the
    // same count keeps the entries already set.
    tile->componentQuant.resize(count, nullptr);
    tile->componentQuant[c] = stored;
  } else {
    image->componentQuant[c] = stored;
  }
  return true;
}

// Reads one tile-part, from just after its SOT marker to the end of its packet data. Its header
// may override coding and quantization for this tile, so the tile is built only once SOD is
// reached.
bool JPXStream::readTilePart() {
  // Psot counts from the first byte of the SOT marker.
  const int64_t start = bytesRead - 2;
  std::vector<uint8_t> seg;
  // The result is not tested because a segment that ends before its last field fails in the reads
  // below.
  readSegment(&seg);
  SegmentReader r(seg);
  uint32_t isot, psot, tpsot, tnsot;
  if (!r.u16(&isot) || !r.u32(&psot) || !r.u8(&tpsot) || !r.u8(&tnsot)) {
    error("Error in JPX SOT marker segment");
    return false;
  }
  if (isot >= image->tiles.size()) {
    error("Weird tile index in JPX stream");
    return false;
  }
  JPXTile &tile = image->tiles[isot];
  for (;;) {
    int m;
    if (!findMarker(&m)) {
      error("Error in JPX tile-part codestream");
      return false;
    }
    if (m == kSOD) break;
    if (!hasLength(m)) {
      error("Unknown marker segment %02x in JPX tile-part stream", m);
      continue;
    }
    const bool complete = readSegment(&seg);
    switch (m) {
    case kCOD:
      if (!readCod(seg, &tile)) return false;
      break;
    case kCOC:
      if (!readCoc(seg, &tile)) return false;
      break;
    case kQCD:
      if (!readQcd(seg, &tile, false)) return false;
      break;
    case kQCC:
      if (!readQcd(seg, &tile, true)) return false;
      break;
    case kRGN:
      noteRegionOfInterest();
      if (!complete) return false;
      break;
    case kPOC:
    case kPPT:
      unsupported |= m == kPOC ? kUnsupportedPoc : kUnsupportedPackedHeaders;
      if (!complete) {
        if (m == kPPT) error("Error in JPX PPT marker segment");
        return false;
      }
      break;
    case kPLT:
    case kCOM:
      if (!complete) {
        error(m == kPLT ? "Error in JPX PLT marker segment" : "Error in JPX COM marker segment");
        return false;
      }
      break;
    default:
      error("Unknown marker segment %02x in JPX tile-part stream", m);
      break;
    }
  }
  if (unsupported) return refuseUnsupported();
  switch (JPXTileDecoder::build(*image, static_cast<int>(isot))) {
  case kJPXTileOk:
    break;
  case kJPXTilePrecincts:
    // The flag is set only now because unsupported precincts come to light when the tile is built,
    // not while its header is parsed.
    unsupported |= kUnsupportedPrecincts;
    return refuseUnsupported();
  case kJPXTileQcdError:
    error("Error in JPX QCD marker segment");
    return false;
  case kJPXTileQccError:
    error("Error in JPX QCC marker segment");
    return false;
  default:
    error("Error in JPX stream");
    return false;
  }
  // Psot covers marker, header and data. If it is 1000 and the header is just SOT (2 + 10 bytes)
  // and SOD (2), then 1000 - 14 = 986 bytes of packets remain. A Psot smaller than the header
  // gives a negative length, which reads nothing.
  return readPacketData(tile, int64_t(psot) - (bytesRead - start), psot == 0);
}

bool JPXStream::readPacketData(JPXTile &tile, int64_t length, bool runsToEnd) {
  // The pool keeps the bytes of earlier tile-parts of the same tile, and begin marks where this
  // part starts. It must be taken before anything is appended.
  const size_t begin = tile.pool.size();
  if (runsToEnd) {
    for (int c; (c = nextByte()) >= 0;)
      tile.pool.push_back(static_cast<uint8_t>(c));
  } else {
    for (int64_t i = 0; i < length; ++i) {
      const int c = nextByte();
      // Data that ends early is not an error in itself; the packets are read from what arrived.
      if (c < 0) break;
      tile.pool.push_back(static_cast<uint8_t>(c));
    }
  }
  if (JPXTileDecoder::readPackets(tile, begin, tile.pool.size(), runsToEnd) != kJPXTileOk) {
    error("Error in JPX stream");
    return false;
  }
  return true;
}

// Output

bool JPXStream::fillOutput() {
  outBuf.clear();
  outPos = 0;
  if (!image) return false;
  JPXImage &im = *image;
  const size_t count = im.comps.size();
  sources.resize(count);
  while (outBuf.size() < kOutputChunk && curY < im.ySize) {
    // Also reached after the last run of a row. Leftover bits are moved to the top of a final
    // byte: with 3 bits pending, acc is shifted left by 5 and the low bits are zero.
    if (curX >= im.xSize) {
      // Every row ends on a byte boundary.
      if (accBits) outBuf.push_back(static_cast<uint8_t>(acc << (8 - accBits)));
      acc = 0;
      accBits = 0;
      curX = im.xOffset;
      ++curY;
      continue;
    }
    // Never negative, because readSiz() refuses tile offsets that lie beyond the image offset.
    const int64_t tx = (curX - im.xTileOffset) / im.xTileSize;
    const int64_t ty = (curY - im.yTileOffset) / im.yTileSize;
    const JPXTile &t = im.tiles[static_cast<size_t>(ty * im.tilesAcross + tx)];
    const int64_t tileX1 = std::min(im.xTileOffset + (tx + 1) * im.xTileSize, im.xSize);
    // The top row of the tile may lie above the image, so row 0 of the tile-component corresponds
    // to the later of the two starts.
    const int64_t tileY0 = std::max(im.yTileOffset + ty * im.yTileSize, im.yOffset);
    for (size_t c = 0; c < count; ++c) {
      const JPXComponentInfo &ci = im.comps[c];
      SampleSource &s = sources[c];
      s.row = nullptr;
      s.sep = ci.xSep;
      s.precision = ci.precision;
      s.mask = (1u << ci.precision) - 1;
      // Used where a tile has no samples: mid-range for unsigned components, 128 at 8 bits, and 0
      // for signed ones.
      s.fill = ci.isSigned ? 0 : 1 << (ci.precision - 1);
      if (!t.built || c >= t.comps.size()) continue;
      const JPXTileComponent &tc = t.comps[c];
      if (tc.width == 0 || tc.height == 0) continue;
      // Positions from absolute coordinates, kept inside the tile-component.
      const int64_t cy =
          std::clamp<int64_t>(ceilDiv(curY, ci.ySep) - ceilDiv(tileY0, ci.ySep), 0, tc.height - 1);
      s.row = tc.data.data() + cy * tc.width;
      s.x0 = tc.x0;
      s.width = tc.width;
    }
    int64_t x = curX;
    // The size is tested once per pixel, so a pixel is completed even if it passes the chunk size:
    // three 8-bit components stop at 4098 bytes, not 4096.
    for (; x < tileX1 && outBuf.size() < kOutputChunk; ++x) {
      for (size_t c = 0; c < count; ++c) {
        const SampleSource &s = sources[c];
        int v = s.fill;
        if (s.row) {
          // Subsampled components repeat their samples. With a separation of 2 and x0 = 0, x = 3
          // gives ceil(3 / 2) = 2; if the tile-component is only 2 samples wide, the clamp below
          // turns that into 1 instead of reading past the row.
          const int64_t cx = s.sep == 1 ? x - s.x0 : ceilDiv(x, s.sep) - s.x0;
          v = s.row[std::clamp<int64_t>(cx, 0, s.width - 1)];
        }
        acc = (acc << s.precision) | (static_cast<uint32_t>(v) & s.mask);
        accBits += s.precision;
        // Sends out whole bytes and keeps the rest for the next sample, even across refills. From
        // an empty accumulator, the 12-bit sample 0xABC yields 0xAB and leaves 4 bits, 0xC.
        while (accBits >= 8) {
          accBits -= 8;
          outBuf.push_back(static_cast<uint8_t>(acc >> accBits));
        }
        acc &= (uint64_t(1) << accBits) - 1;
      }
    }
    curX = x;
  }
  return !outBuf.empty();
}

// Image parameters

void JPXStream::imageParams(int *bitsPerComponent, StreamColorMode *colorMode) {
  source->rewind();
  int bpc = 0;
  StreamColorMode mode = kStreamColorNone;
  bool haveMode = false;
  int modePrecedence = 0;
  // The codestream up to SIZ: the first component's depth and the component count.
  auto scanCodestream = [&]() {
    int m;
    while (findMarker(&m)) {
      if (m == kSOT || m == kEOC) return;
      if (!hasLength(m)) continue;
      uint32_t length;
      if (!readBytes(2, &length)) return;
      if (m != kSIZ) {
        if (length < 2 || !skipBytes(length - 2)) return;
        continue;
      }
      uint32_t v, count, ssiz;
      // Steps over the 2-byte first field and the eight 4-byte sizes and offsets, 34 bytes in all,
      // to reach the component count.
      for (int i = 0; i < 9; ++i)
        if (!readBytes(i == 0 ? 2 : 4, &v)) return;
      if (!readBytes(2, &count) || !readBytes(1, &ssiz)) return;
      // A depth already taken from the image header box has priority over the codestream's.
      if (!bpc) bpc = static_cast<int>(ssiz & 0x7F) + 1;
      if (!haveMode) {
        if (count == 1) mode = kStreamColorGray;
        if (count == 3) mode = kStreamColorRgb;
        if (count == 4) mode = kStreamColorCmyk;
        haveMode = mode != kStreamColorNone;
      }
      return;
    }
  };
  if (source->peekByte() == 0xFF) {
    scanCodestream();
  } else {
    for (;;) {
      uint32_t length, type;
      if (!readBytes(4, &length) || !readBytes(4, &type)) break;
      int64_t dataLength;
      if (length == 1) {
        uint32_t high, low;
        if (!readBytes(4, &high) || !readBytes(4, &low) || high != 0) break;
        dataLength = int64_t(low) - 16;
      } else {
        dataLength = length == 0 ? 0 : int64_t(length) - 8;
      }
      dataLength = std::max<int64_t>(dataLength, 0);
      int64_t used = 0;
      if (type == kBoxJp2Header) continue;
      if (type == kBoxCodestream) {
        // The codestream is opened only if the boxes left the depth or the mode unknown; either
        // way the search ends here.
        if (!bpc || !haveMode) scanCodestream();
        break;
      }
      if (type == kBoxImageHeader) {
        uint32_t v, depth;
        if (!readBytes(4, &v) || !readBytes(4, &v) || !readBytes(2, &v) || !readBytes(1, &depth))
          break;
        bpc = static_cast<int>(depth & 0x7F) + 1;
        used = 11;
      } else if (type == kBoxColorSpec) {
        uint32_t method, precedence, approximation, space;
        if (!readBytes(1, &method) || !readBytes(1, &precedence) || !readBytes(1, &approximation))
          break;
        used = 3;
        if (method == 1) {
          if (!readBytes(4, &space)) break;
          used = 7;
          StreamColorMode m = kStreamColorNone;
          if (space == 0 || space == 17) m = kStreamColorGray;
          if (space == 16 || space == 20 || space == 21) m = kStreamColorRgb;
          if (space == 12) m = kStreamColorCmyk;
          const int prec = static_cast<int8_t>(precedence);
          // A colour space without a matching mode does not count, even at a higher precedence, so
          // an earlier usable one stays in force.
          if (m != kStreamColorNone && (!haveMode || prec > modePrecedence)) {
            mode = m;
            haveMode = true;
            modePrecedence = prec;
          }
        }
      }
      if (dataLength > used && !skipBytes(dataLength - used)) break;
    }
  }
  // The source is left finished and bytesRead has moved on; rewind() resets both before any
  // decoding.
  source->finish();
  if (bpc) *bitsPerComponent = bpc;
  if (haveMode) *colorMode = mode;
}
