// Decoder of the "JPXDecode" filter: JPEG 2000 codestreams, wrapped in JP2/JPX boxes or
// bare. Every rewind reads the boxes and the whole codestream and decodes every tile; the
// samples are then handed out in raster order, all components of a pixel in turn, each
// sample packed into its component's precision, every row starting on a byte boundary.
// Any failure leaves the stream without data, and so does an image coded with a feature the
// decoder does not follow (precinct partitions, SOP or EPH markers, code-block style
// options, progression order changes, packed packet headers), which is reported.
#ifndef QUENDRA_CODECS_JPXSTREAM_H
#define QUENDRA_CODECS_JPXSTREAM_H

#include "pdf/Stream.h"

#include <cstdint>
#include <memory>
#include <vector>

struct JPXImage;
struct JPXTile;

// What the boxes of a JP2/JPX file said. The palette, component mapping and channel
// definitions are kept but not applied: the image dictionary's colour space is relied on.
struct JPXBoxInfo {
  bool haveImageHeader = false;
  uint32_t width = 0, height = 0;
  int componentCount = 0;
  std::vector<uint8_t> bitsPerComponent; // raw header bytes

  bool haveColorSpec = false;
  struct ColorSpec {
    int method = 0;
    int precedence = 0;
    int approximation = 0;
    uint32_t enumerated = 0;
    uint32_t lab[7] = {}; // range/offset L, a, b and the illuminant (CIELab only)
  } colorSpec;

  bool havePalette = false;
  struct Palette {
    int entries = 0;
    int columns = 0;
    std::vector<uint8_t> bits; // per column: depth - 1, bit 7 signed
    std::vector<int> values;   // entries x columns, read so far
  } palette;

  bool haveComponentMap = false;
  struct Mapping {
    int component, type, column;
  };
  std::vector<Mapping> componentMap;

  bool haveChannelDefs = false;
  struct Channel {
    int index, type, association;
  };
  std::vector<Channel> channelDefs;
};

class JPXStream : public FilterStream {
public:
  explicit JPXStream(Stream *source);
  ~JPXStream() override;

  StreamKind streamKind() override { return kStreamJpx; }
  void rewind() override;
  int readByte() override {
    if (outPos >= outBuf.size() && !fillOutput()) return -1;
    return outBuf[outPos++];
  }
  int peekByte() override {
    if (outPos >= outBuf.size() && !fillOutput()) return -1;
    return outBuf[outPos];
  }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
  void imageParams(int *bitsPerComponent, StreamColorMode *colorMode) override;
  bool refusedImage() override { return refused; }

  // The boxes read by the last rewind.
  const JPXBoxInfo &boxInfo() const { return boxes; }

private:
  bool decodeAll();
  bool readBoxes();
  // Each reads its box's data, counting the bytes used; a short box clears *ok (or returns
  // false for the palette). readColorSpec returns false when the colour box cannot be used.
  bool readColorSpec(int64_t dataLength, int64_t *used, bool *ok);
  bool readPalette(int64_t *used);
  bool readCodestream();
  bool readMainHeaderSegment(int marker, bool *haveCod, bool *haveQcd);
  bool readTilePart();
  bool readSiz(const std::vector<uint8_t> &seg);
  bool readCod(const std::vector<uint8_t> &seg, JPXTile *tile);
  bool readCoc(const std::vector<uint8_t> &seg, JPXTile *tile);
  bool readQcd(const std::vector<uint8_t> &seg, JPXTile *tile, bool isQcc);
  bool readPacketData(JPXTile &tile, int64_t length, bool runsToEnd);
  // Reports the features of `unsupported` and fails: such an image would come out as noise.
  bool refuseUnsupported();

  int nextByte();
  bool readBytes(int n, uint32_t *value);
  bool skipBytes(int64_t n);
  bool findMarker(int *marker);
  bool readSegment(std::vector<uint8_t> *seg);
  void error(const char *format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  bool fillOutput();

  // Coding features met that this decoder does not follow.
  enum Unsupported {
    kUnsupportedPrecincts = 1,
    kUnsupportedSop = 2,
    kUnsupportedEph = 4,
    kUnsupportedBlockStyle = 8,
    kUnsupportedPoc = 16,
    kUnsupportedPackedHeaders = 32,
  };
  int unsupported = 0;
  bool refused = false; // by the last rewind, for such a feature

  JPXBoxInfo boxes;
  std::unique_ptr<JPXImage> image;
  int64_t bytesRead = 0; // since the rewind

  // Output cursor: the next pixel, the bits of an unfinished byte, the bytes made.
  int64_t curX = 0, curY = 0;
  uint64_t acc = 0;
  int accBits = 0;
  std::vector<uint8_t> outBuf;
  size_t outPos = 0;
  // Where each component's samples of the current tile row come from.
  struct SampleSource {
    const int *row; // null: the tile has no samples here
    int64_t x0;     // the tile-component's first column
    int width;
    int sep;
    int precision;
    uint32_t mask;
    int fill;
  };
  std::vector<SampleSource> sources;
};

#endif
