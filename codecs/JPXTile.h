// The codestream state of the JPEG 2000 decoder and its tile decoder: building a tile's
// resolution levels, subbands and code-blocks, reading the packets of its tile-parts
// (tier 2), and, after the last tile-part, decoding the code-blocks (tier 1), dequantising,
// and applying the inverse wavelet and component transforms, the level shift and clipping.
#ifndef QUENDRA_CODECS_JPXTILE_H
#define QUENDRA_CODECS_JPXTILE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// Coding style of a tile-component (COD or COC); progression, layers and the component
// transform are the tile's (COD only).
struct JPXCodingStyle {
  int style = 0;
  int progression = 0;
  int layers = 1;
  int mct = 0;
  int levels = 0;
  int blockWidthExp = 6; // code-block size exponents, with the 2 added
  int blockHeightExp = 6;
  int blockStyle = 0;         // only predictable termination (0x10) is decoded
  int transform = 1;          // 0: 9/7 irreversible, 1: 5/3 reversible
  uint8_t precincts[33] = {}; // per resolution: x exponent (low nibble), y (high)
};

// Quantisation of a tile-component (QCD or QCC).
struct JPXQuantStyle {
  int style = 0; // 0 none, 1 scalar derived, 2 scalar expounded
  int guardBits = 0;
  std::vector<uint16_t> steps; // exponent bytes (style 0) or 16-bit step values
  bool fromQcc = false;        // names the marker in messages
};

struct JPXComponentInfo {
  bool isSigned = false;
  int precision = 8;
  int xSep = 1;
  int ySep = 1;
};

// Tag tree over a grid of code-blocks: every level of nodes, leaves first, each node with
// its current lower bound and whether that is its value.
struct JPXHeaderBits;

class JPXTagTree {
public:
  void init(int width, int height);
  // Decodes against the threshold: the leaf's value when it is below the threshold, else
  // a lower bound at least the threshold.
  int decode(JPXHeaderBits &bits, int x, int y, int threshold);
  static int64_t nodeCount(int64_t width, int64_t height);

private:
  int width = 0;
  int height = 0;
  std::vector<int> value;
  std::vector<uint8_t> known;
};

struct JPXCodeBlock {
  int x0, y0, x1, y1;  // relative to the band origin
  int passes = 0;      // coding passes received
  int firstChunk = -1; // contributions, linked through JPXChunk::next
  int lastChunk = -1;
  uint8_t lblock = 3;
  uint8_t zeroPlanes = 0;
  bool seen = false;
};

// One contribution of a code-block: bytes of the tile's data pool.
struct JPXChunk {
  size_t offset;
  int length;
  int next;
};

struct JPXBand {
  int orientation = 0; // JPXOrientation
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int blocksAcross = 0, blocksDown = 0;
  int firstBlock = 0;         // index in the tile-component's blocks
  int arrayX = 0, arrayY = 0; // where the band starts in the tile-component array
  int stepIndex = 0;
  JPXTagTree inclusion, zeroPlanes;
};

struct JPXResolution {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int bandCount = 0;
  JPXBand bands[3];
  bool hasPackets() const { return x1 > x0 && y1 > y0; }
};

struct JPXTileComponent {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width = 0, height = 0;
  const JPXCodingStyle *coding = nullptr;
  const JPXQuantStyle *quant = nullptr;
  std::vector<JPXResolution> resolutions;
  std::vector<JPXCodeBlock> blocks;
  std::vector<int> data; // width x height samples (coefficients while decoding)
};

// The packets of a tile in its progression order: (resolution, component) slots that have
// packets, visited with the layer as the outer, middle or inner counter.
class JPXPacketOrder {
public:
  void init(int progression, int layers, const std::vector<JPXTileComponent> &comps);
  bool done() const { return finished; }
  int layer() const { return currentLayer; }
  int resolution() const { return slots[slotIndex].resolution; }
  int component() const { return slots[slotIndex].component; }
  void advance();

private:
  struct Slot {
    int resolution;
    int component;
    int groupStart; // first slot of its resolution (layer-resolution-component order)
    int groupEnd;
  };
  std::vector<Slot> slots;
  int progression = 0;
  int layers = 0;
  int currentLayer = 0;
  int slotIndex = 0;
  bool finished = true;
};

struct JPXTile {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool built = false;
  // Parameters of the tile-part headers (null: the main header's hold).
  const JPXCodingStyle *coding = nullptr;
  const JPXQuantStyle *quant = nullptr;
  std::vector<const JPXCodingStyle *> componentCoding; // sized when a COC appears
  std::vector<const JPXQuantStyle *> componentQuant;   // sized when a QCC appears
  int layers = 0;
  int mct = 0;
  std::vector<JPXTileComponent> comps;
  JPXPacketOrder packets;
  std::vector<uint8_t> pool; // packet data of the tile-parts
  std::vector<JPXChunk> chunks;
};

// Results of the tile decoder; the stream turns them into its messages.
enum JPXTileResult {
  kJPXTileOk,
  kJPXTileStreamError,   // "Error in JPX stream"
  kJPXTileQcdError,      // too few quantisation steps given by QCD
  kJPXTileQccError,      // ... or by QCC
  kJPXTileSilentFailure, // component transform without three equal components
  kJPXTilePrecincts      // a resolution level in more than one precinct: not decoded
};

// The image as SIZ describes it, with the coding parameters of the main header.
struct JPXImage {
  int64_t xSize = 0, ySize = 0, xOffset = 0, yOffset = 0;
  int64_t xTileSize = 0, yTileSize = 0, xTileOffset = 0, yTileOffset = 0;
  int tilesAcross = 0, tilesDown = 0;
  std::vector<JPXComponentInfo> comps;
  int fractionBits = 16; // of the 9/7 path
  std::vector<JPXTile> tiles;

  const JPXCodingStyle *coding = nullptr;
  const JPXQuantStyle *quant = nullptr;
  std::vector<const JPXCodingStyle *> componentCoding;
  std::vector<const JPXQuantStyle *> componentQuant;
  std::deque<JPXCodingStyle> codingPool;
  std::deque<JPXQuantStyle> quantPool;

  int64_t structureBytes = 0; // tile structures built so far, against the limit
};

namespace JPXTileDecoder {

// Builds the tile's structures (on its first tile-part); kJPXTilePrecincts when a
// resolution level of a tile-component spans more than one precinct, whose packets the
// decoder does not follow.
JPXTileResult build(JPXImage &image, int tileIndex);
// Reads the packets of a tile-part from bytes [begin, end) of the tile's pool. With
// runsToEnd (Psot 0) the data ending is a failure.
JPXTileResult readPackets(JPXTile &tile, size_t begin, size_t end, bool runsToEnd);
// After the codestream: tier 1, dequantisation, inverse transforms, level shift, clipping.
JPXTileResult finish(JPXImage &image, JPXTile &tile);

} // namespace JPXTileDecoder

#endif
