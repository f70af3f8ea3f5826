/*
 * Checks how mesh shadings of types 4 to 7 are read from PDF streams: the bit fields, the
 * dictionary entries that are refused, the triangles and patches that come out, and their colours.
 * Small helpers spell out vertices and patches as lists of integers, which are joined, packed into
 * a byte string and wrapped in a stream object that GfxShading::fromObject loads while its
 * messages are captured. Types 4 and 5 are then viewed as GfxGouraudTriangleShading, and types 6
 * and 7 as GfxPatchMeshShading. Those views are plain pointers into the shading that a Built owns,
 * so they must be fetched again whenever it is replaced.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxShading.h"
#include "gfx/support/GfxTestSupport.h"
#include "pdf/Stream.h"

namespace {

using Strings = std::vector<std::string>;

// Packs one value per byte, keeping the low eight bits, so 0xff and 0x80 work although char may be
// signed. The string carries its own length, so zero bytes inside the data survive.
std::string bytes(const std::vector<int> &values) {
  std::string out;
  for (int v : values) {
    out.push_back(static_cast<char>(v));
  }
  return out;
}

// Owns the loaded shading, which is null when loading was refused, together with the messages
// captured during that load.
struct Built {
  std::unique_ptr<GfxShading> shading;
  Strings messages;
};

// Puts /ShadingType and /ColorSpace /DeviceGray ahead of the caller's entries, then loads the
// stream with message capture on. The parsed object dies on return while the shading lives on, so
// the tests read the shading only after its source object is gone.
Built build(int type, const std::string &entries, const std::string &data) {
  Built b;
  PdfObject obj = parseObject(streamText(
      "/ShadingType " + std::to_string(type) + " /ColorSpace /DeviceGray " + entries, data));
  b.messages = capturedMessages([&] { b.shading.reset(GfxShading::fromObject(&obj)); });
  return b;
}

// 8-bit fields: coordinates and one colour component decoded to their raw values.
const std::string kBytes8 =
    "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 255]";
const std::string kLattice8 =
    "/BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 3 /Decode [0 255 0 255 0 255]";

using Triangles = std::vector<std::vector<int>>;

// Copies the vertex indices of the first triangleCount triangles into vectors, which gtest can
// compare and print as one value. The numbers index the shading's vertex array and are not
// coordinates.
Triangles trianglesOf(const GfxGouraudTriangleShading *s) {
  Triangles out;
  for (int i = 0; i < s->triangleCount; ++i) {
    out.push_back({s->triangles[i][0], s->triangles[i][1], s->triangles[i][2]});
  }
  return out;
}

// A type 4 vertex of 8-bit fields: flag, x, y, colour.
std::vector<int> vertex(int flag, int x, int y, int c) {
  // With 8-bit fields this is exactly four bytes, so no padding is needed between vertices.
  return {flag, x, y, c};
}

// Concatenates the parts with nothing between them. A part that is shorter than a full vertex or
// patch therefore leaves the stream cut off at that place.
std::vector<int> join(const std::vector<std::vector<int>> &parts) {
  std::vector<int> out;
  for (const auto &p : parts) {
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// A patch of 8-bit fields: the flag, the points (x, y) and the colours.
std::vector<int> patch(int flag, const std::vector<std::pair<int, int>> &points,
                       const std::vector<int> &colors) {
  // The counts are not checked, so the caller must match the shading type and flag. Type 6 takes
  // 12 points and 4 colours for flag 0, which is 1 + 24 + 4 = 29 bytes, and 8 points and 2 colours
  // for a continuing patch, which is 1 + 16 + 2 = 19 bytes.
  std::vector<int> out = {flag};
  for (const auto &p : points) {
    out.push_back(p.first);
    out.push_back(p.second);
  }
  out.insert(out.end(), colors.begin(), colors.end());
  return out;
}

// The boundary of a 12 by 12 square on a grid of 4, in the order of a flag-0 patch.
const std::vector<std::pair<int, int>> kGridBoundary = {{0, 0},  {4, 0},  {8, 0},   {12, 0},
                                                        {12, 4}, {12, 8}, {12, 12}, {8, 12},
                                                        {4, 12}, {0, 12}, {0, 8},   {0, 4}};
// Eight new points (100 + k, 200 + k) of a patch that continues the previous one.
const std::vector<std::pair<int, int>> kNextPoints = {
    {100, 200}, {101, 201}, {102, 202}, {103, 203}, {104, 204}, {105, 205}, {106, 206}, {107, 207}};

// Gives point (i, j) of a patch as "x,y". The casts drop any fraction, so this suits only points
// with whole coordinates, such as those read straight from the stream here.
std::string pointText(const MeshPatch &p, int i, int j) {
  return std::to_string(static_cast<int>(p.x[i][j])) + "," +
         std::to_string(static_cast<int>(p.y[i][j]));
}

} // namespace

// Each case runs a list of reads against one reader, so the position left by one step is the start
// of the next. The cases cover fields that straddle bytes, reads of 0 and 32 bits, and reads past
// the end.
TEST(MeshBitReader, ReadsFieldsMostSignificantBitFirst) {
  struct Step {
    int bits;
    bool ok;
    unsigned int value;
    // Drops the unread rest of the current byte before this step's read. After 4 bits of 0xab that
    // skips the 0xb, so the next 8 bits are 0xcd and not 0xbc.
    bool discardFirst;
  };
  // In the second case one bit is taken first, so the 32-bit read spans five bytes: 0xff00ff00
  // shifted left by one, plus the top bit of 0x80, gives 0xfe01fe01. In the fifth, asking for 12
  // bits of a one-byte stream fails, and the 1-bit read after it must fail too, so the short read
  // does not leave the byte available.
  struct Case {
    std::vector<int> data;
    std::vector<Step> steps;
  } cases[] = {
      {{0xab, 0xcd, 0xef, 0x12, 0x34},
       {{4, true, 0xa, false},
        {8, true, 0xbc, false},
        {12, true, 0xdef, false},
        {0, true, 0, false},
        {16, true, 0x1234, false},
        {1, false, 0, false}}},
      {{0xff, 0x00, 0xff, 0x00, 0x80}, {{1, true, 1, false}, {32, true, 0xfe01fe01, false}}},
      {{0xab, 0xcd}, {{4, true, 0xa, false}, {8, true, 0xcd, true}, {1, false, 0, false}}},
      {{0xa0}, {{3, true, 5, false}, {5, true, 0, false}, {3, false, 0, false}}},
      {{0xab}, {{12, false, 0, false}, {1, false, 0, false}}},
      {{0xff, 0xff, 0xff, 0xff}, {{32, true, 0xffffffff, false}}},
  };
  for (const Case &c : cases) {
    PdfObject obj = parseObject(streamText("", bytes(c.data)));
    Stream *str = obj.streamValue();
    // The stream is rewound before the first read and finished only after the last one.
    str->rewind();
    MeshBitReader reader(str);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step &s = c.steps[i];
      if (s.discardFirst) {
        reader.discardPartialByte();
      }
      // Starts at a value that no step expects, so a successful read that forgot to store its
      // result would show up, above all the 0-bit read that must store 0.
      unsigned int value = 12345;
      EXPECT_EQ(reader.readBits(s.bits, &value), s.ok) << testing::PrintToString(c.data) << i;
      if (s.ok) {
        EXPECT_EQ(value, s.value) << testing::PrintToString(c.data) << " step " << i;
      }
    }
    str->finish();
  }
}

// Each case spoils one entry of a dictionary that is otherwise complete, so the message can be
// tied to that entry.
TEST(GfxMeshShading, RefusedEntries) {
  // Builds an array of 33 functions, each with one input and one output. The elements are well
  // formed, so it is the array as a whole that gets refused.
  std::string functions33 = "[";
  for (int i = 0; i < 33; ++i) {
    functions33 += "<< /FunctionType 2 /Domain [0 1] /N 1 >> ";
  }
  functions33 += "]";
  const std::string decode = " /Decode [0 1 0 1 0 1]";
  // Both sides of the ranges are tried: 0 and 33 for BitsPerCoordinate, -1 and 9 for BitsPerFlag,
  // 1 for VerticesPerRow. The real number 8.0 is refused where an integer is needed, and a bad
  // colour space yields two messages, the inner one first.
  struct Case {
    int type;
    std::string entries;
    Strings messages;
  } cases[] = {
      {4,
       "/BitsPerComponent 8 /BitsPerFlag 8" + decode,
       {"Missing or invalid BitsPerCoordinate in shading dictionary"}},
      {4,
       "/BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8" + decode,
       {"Missing or invalid BitsPerCoordinate in shading dictionary"}},
      {6,
       "/BitsPerCoordinate 33 /BitsPerComponent 8 /BitsPerFlag 8" + decode,
       {"Missing or invalid BitsPerCoordinate in shading dictionary"}},
      {4,
       "/BitsPerCoordinate 8.0 /BitsPerComponent 8 /BitsPerFlag 8" + decode,
       {"Missing or invalid BitsPerCoordinate in shading dictionary"}},
      {5,
       "/BitsPerCoordinate 8 /VerticesPerRow 2" + decode,
       {"Missing or invalid BitsPerComponent in shading dictionary"}},
      {7,
       "/BitsPerCoordinate 8 /BitsPerComponent 33 /BitsPerFlag 8" + decode,
       {"Missing or invalid BitsPerComponent in shading dictionary"}},
      {4,
       "/BitsPerCoordinate 8 /BitsPerComponent 8" + decode,
       {"Missing or invalid BitsPerFlag in shading dictionary"}},
      {6,
       "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 9" + decode,
       {"Missing or invalid BitsPerFlag in shading dictionary"}},
      {7,
       "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag -1" + decode,
       {"Missing or invalid BitsPerFlag in shading dictionary"}},
      {5,
       "/BitsPerCoordinate 8 /BitsPerComponent 8" + decode,
       {"Missing or invalid VerticesPerRow in shading dictionary"}},
      {5,
       "/BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 1" + decode,
       {"Missing or invalid VerticesPerRow in shading dictionary"}},
      {4,
       "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0]",
       {"Missing or invalid Decode array in shading dictionary"}},
      {6,
       "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode 5",
       {"Missing or invalid Decode array in shading dictionary"}},
      {4,
       "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8" + decode + " /Function " +
           functions33,
       {"Invalid Function array in shading dictionary"}},
      {6,
       "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8" + decode + " /Function 5",
       {"Expected function dictionary or stream"}},
      {4,
       "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8" + decode + " /ColorSpace /X",
       {"Bad color space 'X'", "Bad color space in shading dictionary"}},
  };
  for (const Case &c : cases) {
    // The given /ColorSpace comes first and so is the one read.
    std::string entries = c.entries;
    // The stream is assembled here and not by build(), which would put /DeviceGray ahead of the
    // entries, and then the /X of the last case would not be the colour space read.
    Built b;
    PdfObject obj = parseObject(streamText("/ShadingType " + std::to_string(c.type) + " " +
                                               entries + " /ColorSpace /DeviceGray",
                                           bytes({0, 1, 2, 3})));
    b.messages = capturedMessages([&] { b.shading.reset(GfxShading::fromObject(&obj)); });
    EXPECT_EQ(b.shading, nullptr) << c.type << " " << c.entries;
    // The whole list is compared, so an extra message fails the case as surely as a missing one.
    EXPECT_EQ(b.messages, c.messages) << c.type << " " << c.entries;
  }
}

// With the last triangle (a, b, c) and a new vertex n, flag 1 makes (b, c, n) and flag 2 makes (a,
// c, n). In the first case (0, 1, 2) is followed by flag 1 for (1, 2, 3) and then flag 2 for (1,
// 3, 4). Flag 0 begins a fresh triangle, and the two vertices after it complete that triangle
// whatever their own flags say, as the flags of 1 in the third case show.
TEST(GfxMeshShading, FreeFormTriangles) {
  struct Case {
    std::string entries;
    std::vector<int> data;
    Triangles triangles;
    // Counts the complete vertices read, including ones that end up in no triangle: without flag
    // bits, four vertices give one triangle and a fourth vertex left over.
    int vertexCount;
  } cases[] = {
      // Flags 0, 0, 0, 1, 2, 0, 0, 0.
      {kBytes8,
       join({vertex(0, 0, 0, 0), vertex(0, 10, 1, 30), vertex(0, 20, 2, 60), vertex(1, 30, 3, 90),
             vertex(2, 40, 4, 120), vertex(0, 50, 5, 150), vertex(0, 60, 6, 180),
             vertex(0, 70, 7, 210)}),
       {{0, 1, 2}, {1, 2, 3}, {1, 3, 4}, {5, 6, 7}},
       8},
      // Flags 0, 0, 0, 2, 2, 1: each flag-2 vertex keeps the first vertex of the fan.
      {kBytes8,
       join({vertex(0, 0, 0, 0), vertex(0, 1, 1, 0), vertex(0, 2, 2, 0), vertex(2, 3, 3, 0),
             vertex(2, 4, 4, 0), vertex(1, 5, 5, 0)}),
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {3, 4, 5}},
       6},
      // A flag of 0 after the first triangle starts a new one with this vertex.
      {kBytes8,
       join({vertex(0, 0, 0, 0), vertex(0, 1, 1, 0), vertex(0, 2, 2, 0), vertex(0, 3, 3, 0),
             vertex(1, 4, 4, 0), vertex(1, 5, 5, 0)}),
       {{0, 1, 2}, {3, 4, 5}},
       6},
      // A vertex cut short is dropped.
      {kBytes8,
       join({vertex(0, 0, 0, 0), vertex(0, 1, 1, 0), vertex(0, 2, 2, 0), {1, 3, 3}}),
       {{0, 1, 2}},
       3},
      // Without flag bits every flag is 0.
      {"/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 0 /Decode [0 255 0 255 0 255]",
       {0, 0, 0, 1, 1, 0, 2, 2, 0, 3, 3, 0},
       {{0, 1, 2}},
       4},
      {kBytes8, {}, {}, 0},
  };
  for (const Case &c : cases) {
    Built b = build(4, c.entries, bytes(c.data));
    ASSERT_NE(b.shading, nullptr) << testing::PrintToString(c.data);
    // A cut vertex, an unfinished triangle and an empty stream all load without a message.
    EXPECT_EQ(b.messages, Strings{});
    const GfxGouraudTriangleShading *s =
        static_cast<const GfxGouraudTriangleShading *>(b.shading.get());
    EXPECT_EQ(s->vertexCount, c.vertexCount) << testing::PrintToString(c.data);
    EXPECT_EQ(trianglesOf(s), c.triangles) << testing::PrintToString(c.data);
  }

  Built b = build(4, kBytes8,
                  bytes(join({vertex(0, 0, 0, 0), vertex(0, 10, 1, 30), vertex(0, 20, 2, 60),
                              vertex(1, 30, 3, 90)})));
  const GfxGouraudTriangleShading *s =
      static_cast<const GfxGouraudTriangleShading *>(b.shading.get());
  EXPECT_EQ(s->vertices[3].x, 30);
  EXPECT_EQ(s->vertices[3].y, 3);
  // Colour components are fixed-point numbers in which 65536 stands for 1, so a decoded value of
  // 90 is stored as 90 * 65536.
  EXPECT_EQ(s->vertices[3].color.c[0], 90 * 65536);
  EXPECT_EQ(s->functionCount, 0);
}

TEST(GfxMeshShading, EveryVertexStartsOnAByteBoundary) {
  // 2-bit flag, 4-bit coordinates and component: 14 bits a vertex, then 2 padding bits (set
  // here, and skipped). Vertices (flag, x, y, c): (0, 1, 2, 15), (0, 15, 0, 0), (0, 3, 4, 5),
  // (1, 6, 7, 8). Decode: x as read, y doubled, c over 0..1.
  Built b = build(4,
                  "/BitsPerCoordinate 4 /BitsPerComponent 4 /BitsPerFlag 2 "
                  "/Decode [0 15 0 30 0 1]",
                  bytes({0x04, 0xbf, 0x3c, 0x03, 0x0d, 0x17, 0x59, 0xe3}));
  ASSERT_NE(b.shading, nullptr);
  const GfxGouraudTriangleShading *s =
      static_cast<const GfxGouraudTriangleShading *>(b.shading.get());
  ASSERT_EQ(s->vertexCount, 4);
  // The second vertex sits at the top of the x range and the bottom of the others. For the third,
  // 5 of 15 steps give 5 * 65536 / 15 = 21845 after integer division, so the fraction is dropped
  // and not rounded.
  const double expected[4][3] = {{1, 4, 65536}, {15, 0, 0}, {3, 8, 5 * 65536 / 15}, {6, 14, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s->vertices[i].x, expected[i][0]) << i;
    EXPECT_EQ(s->vertices[i].y, expected[i][1]) << i;
    // The colour in the last row is only a filler. The real value, 8 * 65536 / 15 = 34952, is
    // checked after the loop.
    if (i != 3) {
      EXPECT_EQ(s->vertices[i].color.c[0], static_cast<int>(expected[i][2])) << i;
    }
  }
  EXPECT_EQ(s->vertices[3].color.c[0], 8 * 65536 / 15);
  EXPECT_EQ(trianglesOf(s), (Triangles{{0, 1, 2}, {1, 2, 3}}));

  // 32-bit coordinates read whole values.
  b = build(4, "/BitsPerCoordinate 32 /BitsPerComponent 8 /BitsPerFlag 0 /Decode [0 1 5 6 0 1]",
            bytes({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0xff}));
  // Assigning to b destroyed the earlier shading, so s has to be fetched again. The stream holds 4
  // + 4 + 1 = 9 bytes, one vertex without a flag. All 32 bits set must land exactly on the upper
  // Decode bound 1, and all bits clear on the lower bound 5.
  s = static_cast<const GfxGouraudTriangleShading *>(b.shading.get());
  ASSERT_EQ(s->vertexCount, 1);
  EXPECT_EQ(s->vertices[0].x, 1);
  EXPECT_EQ(s->vertices[0].y, 5);
  EXPECT_EQ(s->vertices[0].color.c[0], 65536);
}

// Type 5 vertices have no flag and form rows. Every cell whose first corner is vertex i gives (i,
// i+1, i+n) and (i+1, i+n, i+n+1) for n vertices per row, so with n = 3 and i = 1 the pair is (1,
// 2, 4) and (2, 4, 5).
TEST(GfxMeshShading, LatticeTriangles) {
  // Seven vertices in rows of 3 make two full rows; the seventh is counted but belongs to no
  // triangle. Five vertices make only one full row, which leaves nothing to connect.
  struct Case {
    int vertices;
    int perRow;
    Triangles triangles;
  } cases[] = {
      {7, 3, {{0, 1, 3}, {1, 3, 4}, {1, 2, 4}, {2, 4, 5}}},
      {6, 2, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}}},
      {5, 3, {}},
      {0, 3, {}},
  };
  for (const Case &c : cases) {
    std::vector<int> data;
    for (int i = 0; i < c.vertices; ++i) {
      // Three bytes a vertex: x, y and one colour, all equal to the vertex number.
      data.insert(data.end(), {i, i, i});
    }
    Built b = build(5,
                    "/BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow " +
                        std::to_string(c.perRow) + " /Decode [0 255 0 255 0 255]",
                    bytes(data));
    ASSERT_NE(b.shading, nullptr);
    const GfxGouraudTriangleShading *s =
        static_cast<const GfxGouraudTriangleShading *>(b.shading.get());
    EXPECT_EQ(s->vertexCount, c.vertices);
    EXPECT_EQ(trianglesOf(s), c.triangles) << c.vertices << " / " << c.perRow;
  }
}

// The first four Decode numbers are for x and y, and each full pair after them adds a colour
// component. The number of components also sets how many bytes a vertex takes.
TEST(GfxMeshShading, DecodePairsAndFunctions) {
  // Seven elements: one colour component; eight: two.
  Built b = build(4,
                  "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                  "/Decode [0 255 0 255 0 255 7]",
                  bytes({0, 1, 2, 3, 4}));
  const GfxGouraudTriangleShading *s =
      static_cast<const GfxGouraudTriangleShading *>(b.shading.get());
  // The odd seventh number is ignored, so a vertex takes four bytes and the fifth byte is too
  // little for another one.
  ASSERT_EQ(s->vertexCount, 1);
  EXPECT_EQ(s->vertices[0].color.c[0], 3 * 65536);
  b = build(4,
            "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
            "/Decode [0 255 0 255 0 255 0 510]",
            bytes({0, 1, 2, 3, 4}));
  s = static_cast<const GfxGouraudTriangleShading *>(b.shading.get());
  ASSERT_EQ(s->vertexCount, 1);
  // Here all five bytes belong to one vertex. The second component maps 0..255 to 0..510, so the
  // raw 4 becomes 8.
  EXPECT_EQ(s->vertices[0].color.c[1], 8 * 65536);

  // One 3-output function: each vertex holds t and triangleAt gives the function's colour.
  b = build(4,
            "/BitsPerCoordinate 8 /BitsPerComponent 1 /BitsPerFlag 8 /Decode [0 255 0 255 0 0.5] "
            "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >>",
            bytes({0, 0, 0, 0x80, 0, 1, 0, 0x80, 0, 0, 1, 0x00}));
  ASSERT_NE(b.shading, nullptr);
  s = static_cast<const GfxGouraudTriangleShading *>(b.shading.get());
  EXPECT_EQ(s->functionCount, 1);
  ASSERT_EQ(s->triangleCount, 1);
  double x[3], y[3];
  GfxColorValue colors[3];
  // A vertex takes 25 bits, padded to 4 bytes, and its single colour bit decodes to t = 0 or 0.5.
  // For t = 0.5 the function gives (0.5, 0.25, 0.125), which is 32768, 16384 and 8192 in fixed
  // point; the components past its three outputs must read as 0.
  s->triangleAt(0, x, y, colors);
  EXPECT_EQ((std::vector<double>{x[0], y[0], x[1], y[1], x[2], y[2]}),
            (std::vector<double>{0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(std::vector<int>(colors[0].c, colors[0].c + 5),
            (std::vector<int>{32768, 16384, 8192, 0, 0}));
  EXPECT_EQ(std::vector<int>(colors[2].c, colors[2].c + 4), (std::vector<int>{0, 0, 0, 0}));

  // Clones keep the arrays and functions.
  std::unique_ptr<GfxShading> copy(b.shading->clone());
  // The original goes away before the copy is used, so the copy has to work without it. From here
  // on s points to a destroyed object, and only c may be used.
  b.shading.reset();
  const GfxGouraudTriangleShading *c = static_cast<const GfxGouraudTriangleShading *>(copy.get());
  EXPECT_EQ(c->vertexCount, 3);
  c->triangleAt(0, x, y, colors);
  EXPECT_EQ(colors[1].c[1], 16384);
}

// Type 6 streams hold only the 12 boundary points, so the four interior ones are worked out on
// loading. The boundary is listed as p00 to p03, p13, p23, p33, then p32 back to p30, and p20,
// p10.
TEST(GfxMeshShading, CoonsPatchesAndEdgeFlags) {
  // A grid patch: its interior points are the grid's own.
  Built b = build(6, kBytes8, bytes(patch(0, kGridBoundary, {10, 20, 30, 40})));
  ASSERT_NE(b.shading, nullptr);
  EXPECT_EQ(b.messages, Strings{});
  const GfxPatchMeshShading *s = static_cast<const GfxPatchMeshShading *>(b.shading.get());
  ASSERT_EQ(s->patchCount, 1);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The second index runs along x and the first along y. The comparison allows for rounding
      // because the interior points are computed.
      EXPECT_DOUBLE_EQ(s->patches[0].x[i][j], 4 * j) << i << j;
      EXPECT_DOUBLE_EQ(s->patches[0].y[i][j], 4 * i) << i << j;
    }
  }
  // The four colours follow the corners in stream order, p00, p03, p33, p30, so the third goes to
  // [1][1] and the fourth to [1][0].
  EXPECT_EQ(s->patches[0].color[0][0].c[0], 10 * 65536);
  EXPECT_EQ(s->patches[0].color[0][1].c[0], 20 * 65536);
  EXPECT_EQ(s->patches[0].color[1][1].c[0], 30 * 65536);
  EXPECT_EQ(s->patches[0].color[1][0].c[0], 40 * 65536);

  // A continuing patch takes its first edge and two colours from the patch before it: flag 1 takes
  // p03 to p33, flag 2 p33 to p30, and flag 3 p30 to p00. Flag 3 thus starts at (0, 12) with
  // colour 40 and ends at (0, 0) with colour 10.
  struct Case {
    int flag;
    std::vector<std::string> firstEdge; // p00, p01, p02, p03
    int color00, color03;
  } cases[] = {
      {1, {"12,0", "12,4", "12,8", "12,12"}, 20, 30},
      {2, {"12,12", "8,12", "4,12", "0,12"}, 30, 40},
      {3, {"0,12", "0,8", "0,4", "0,0"}, 40, 10},
  };
  for (const Case &c : cases) {
    b = build(6, kBytes8,
              bytes(join({patch(0, kGridBoundary, {10, 20, 30, 40}),
                          patch(c.flag, kNextPoints, {50, 60})})));
    ASSERT_NE(b.shading, nullptr);
    s = static_cast<const GfxPatchMeshShading *>(b.shading.get());
    ASSERT_EQ(s->patchCount, 2) << c.flag;
    const MeshPatch &p = s->patches[1];
    EXPECT_EQ((std::vector<std::string>{pointText(p, 0, 0), pointText(p, 0, 1), pointText(p, 0, 2),
                                        pointText(p, 0, 3)}),
              c.firstEdge)
        << c.flag;
    // The eight new points fill the rest of the boundary in stream order, from p13 round to p10.
    // Since every point is different, one put in the wrong slot is noticed.
    EXPECT_EQ((std::vector<std::string>{pointText(p, 1, 3), pointText(p, 2, 3), pointText(p, 3, 3),
                                        pointText(p, 3, 2), pointText(p, 3, 1), pointText(p, 3, 0),
                                        pointText(p, 2, 0), pointText(p, 1, 0)}),
              (std::vector<std::string>{"100,200", "101,201", "102,202", "103,203", "104,204",
                                        "105,205", "106,206", "107,207"}))
        << c.flag;
    EXPECT_EQ(p.color[0][0].c[0], c.color00 * 65536) << c.flag;
    EXPECT_EQ(p.color[0][1].c[0], c.color03 * 65536) << c.flag;
    EXPECT_EQ(p.color[1][1].c[0], 50 * 65536) << c.flag;
    EXPECT_EQ(p.color[1][0].c[0], 60 * 65536) << c.flag;
  }
}

// Covers a stream cut inside a patch, a flag out of range in the middle, and a first patch with
// nothing to continue. The first two keep the good patches, while the last refuses the whole
// shading.
TEST(GfxMeshShading, PatchStreamsThatEndOrMisbehave) {
  // Ending inside the second patch keeps the first.
  std::vector<int> data =
      join({patch(0, kGridBoundary, {10, 20, 30, 40}), patch(1, kNextPoints, {50, 60})});
  // Removes both colours and the last y of the second patch, leaving 45 of its 29 + 19 = 48 bytes.
  data.resize(data.size() - 3);
  Built b = build(6, kBytes8, bytes(data));
  ASSERT_NE(b.shading, nullptr);
  EXPECT_EQ(static_cast<const GfxPatchMeshShading *>(b.shading.get())->patchCount, 1);

  // A flag above 3 names no edge: the patch is read and dropped, and the next stays in step.
  b = build(6, kBytes8,
            bytes(join({patch(0, kGridBoundary, {10, 20, 30, 40}), patch(5, kNextPoints, {1, 2}),
                        patch(1, kNextPoints, {50, 60})})));
  ASSERT_NE(b.shading, nullptr);
  const GfxPatchMeshShading *s = static_cast<const GfxPatchMeshShading *>(b.shading.get());
  ASSERT_EQ(s->patchCount, 2);
  // The dropped patch does not become the previous one. Flag 1 still continues the first patch,
  // whose p03 is (12, 0).
  EXPECT_EQ(pointText(s->patches[1], 0, 0), "12,0");
  EXPECT_EQ(s->patches[1].color[1][1].c[0], 50 * 65536);

  // A first patch that continues a patch before it is refused.
  b = build(7, kBytes8, bytes(patch(2, kNextPoints, {1, 2})));
  EXPECT_EQ(b.shading, nullptr);
  EXPECT_EQ(b.messages, Strings{"Mesh shading whose first patch has edge flag 2"});
}

// Type 7 streams add the four interior points after the 12 boundary points, and these must be
// stored as given. The values chosen lie off the even grid, so points computed from the boundary
// would not match.
TEST(GfxMeshShading, TensorPatchesReadTheirInteriorPoints) {
  std::vector<std::pair<int, int>> points = kGridBoundary;
  points.insert(points.end(), {{50, 51}, {52, 53}, {54, 55}, {56, 57}}); // p11, p12, p22, p21
  Built b = build(7, kBytes8, bytes(patch(0, points, {10, 20, 30, 40})));
  ASSERT_NE(b.shading, nullptr);
  const GfxPatchMeshShading *s = static_cast<const GfxPatchMeshShading *>(b.shading.get());
  ASSERT_EQ(s->patchCount, 1);
  const MeshPatch &p = s->patches[0];
  EXPECT_EQ((std::vector<std::string>{pointText(p, 1, 1), pointText(p, 1, 2), pointText(p, 2, 2),
                                      pointText(p, 2, 1), pointText(p, 3, 0)}),
            (std::vector<std::string>{"50,51", "52,53", "54,55", "56,57", "0,12"}));

  std::unique_ptr<GfxShading> copy(b.shading->clone());
  // As with the triangle meshes, the copy is read only after its original is destroyed, which
  // shows that it has its own patches.
  b.shading.reset();
  const GfxPatchMeshShading *c = static_cast<const GfxPatchMeshShading *>(copy.get());
  ASSERT_EQ(c->patchCount, 1);
  EXPECT_EQ(pointText(c->patches[0], 2, 2), "54,55");
  EXPECT_EQ(c->shadingType, 7);
}
