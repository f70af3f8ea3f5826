// Mesh shadings: Gouraud triangle meshes (types 4 and 5) and patch meshes (types 6 and 7)
// read from the packed bit fields of the shading's stream.
#include "gfx/GfxShading.h"

#include <cstring>
#include <memory>

#include "base/ErrorReport.h"
#include "gfx/Function.h"
#include "gfx/SaturatedTrunc.h"
#include "pdf/Memory.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

namespace {

// The entries that say how the stream's bit fields are laid out and decoded.
struct MeshLayout {
  int bitsPerCoordinate = 0;
  int bitsPerComponent = 0;
  int bitsPerFlag = 0;    // types 4, 6, 7
  int verticesPerRow = 0; // type 5
  // A raw field r decodes to min + scale * r, where scale is the Decode range divided by the
  // largest raw value; the colour components below follow the same rule. Eight-bit coordinates
  // with the range 0 to 510 get a scale of 2, so a raw 10 becomes 20.
  double xMin = 0, yMin = 0, xScale = 0, yScale = 0;
  int componentCount = 0;
  double cMin[kGfxMaxColorComponents] = {};
  double cScale[kGfxMaxColorComponents] = {};

  // Reads the entries in their order, reporting the first that is unusable.
  bool read(int type, PdfDict *dict);

  // Both readers return false as soon as a field runs past the end of the data, and the fromStream
  // methods take that as the end of the mesh, not as an error.
  bool readCoordinates(MeshBitReader *bits, double *x, double *y) const;
  bool readColor(MeshBitReader *bits, GfxColorValue *color) const;
};

// An integer entry within [low, high], or the message.
bool readWidth(PdfDict *dict, const char *key, int low, int high, const char *message, int *value) {
  // The output is written only when the entry passes, so a refused entry leaves the field at its
  // default.
  PdfObject obj;
  if (!dict->getResolved(key, &obj)->isInt() || obj.intValue() < low || obj.intValue() > high) {
    reportError(-1, "%s", message);
    return false;
  }
  *value = obj.intValue();
  return true;
}

// An element that is not a number counts as 0 and does not reject the shading.
double numberAt(const PdfObject &array, int i) {
  PdfObject item;
  array.arrayGetResolved(i, &item);
  return item.isNumber() ? item.numberValue() : 0;
}

// The largest value of an n-bit field, 1 to 32 bits.
double maxFieldValue(int bits) {
  // The 64-bit constant is needed for n = 32, where shifting a 32-bit 1 would be undefined. The
  // largest result, 4294967295, is exact in a double.
  return static_cast<double>((1ULL << bits) - 1);
}

bool MeshLayout::read(int type, PdfDict *dict) {
  // Widths beyond these are no packing of PDF's and could not be read into 32 bits.
  if (!readWidth(dict, "BitsPerCoordinate", 1, 32,
                 "Missing or invalid BitsPerCoordinate in shading dictionary",
                 &bitsPerCoordinate) ||
      !readWidth(dict, "BitsPerComponent", 1, 32,
                 "Missing or invalid BitsPerComponent in shading dictionary", &bitsPerComponent)) {
    return false;
  }
  // A flag width of 0 is accepted: readBits then gives flag 0 and consumes nothing.
  if (type == 5) {
    // A lattice needs two vertices a row.
    if (!readWidth(dict, "VerticesPerRow", 2, 0x7fffffff,
                   "Missing or invalid VerticesPerRow in shading dictionary", &verticesPerRow)) {
      return false;
    }
  } else if (!readWidth(dict, "BitsPerFlag", 0, 8,
                        "Missing or invalid BitsPerFlag in shading dictionary", &bitsPerFlag)) {
    return false;
  }
  PdfObject decode;
  if (!dict->getResolved("Decode", &decode)->isArray() || decode.arrayCount() < 6) {
    reportError(-1, "Missing or invalid Decode array in shading dictionary");
    return false;
  }
  // The widths must be read before this point, because each scale divides by the largest raw
  // value, which is at least 1 for a width of 1 or more. A range given backwards, such as 1 to 0,
  // gives a negative scale.
  xMin = numberAt(decode, 0);
  xScale = (numberAt(decode, 1) - xMin) / maxFieldValue(bitsPerCoordinate);
  yMin = numberAt(decode, 2);
  yScale = (numberAt(decode, 3) - yMin) / maxFieldValue(bitsPerCoordinate);
  componentCount = 0;
  // The first four entries belong to x and y, the rest are pairs for the colour components. Ten
  // entries give three components, and nine give two, because an unpaired last entry is ignored.
  // The cap keeps a long array from writing past cMin and cScale.
  for (int i = 4; i + 1 < decode.arrayCount() && componentCount < kGfxMaxColorComponents; i += 2) {
    cMin[componentCount] = numberAt(decode, i);
    cScale[componentCount] =
        (numberAt(decode, i + 1) - cMin[componentCount]) / maxFieldValue(bitsPerComponent);
    ++componentCount;
  }
  return true;
}

bool MeshLayout::readCoordinates(MeshBitReader *bits, double *x, double *y) const {
  unsigned int rx, ry;
  if (!bits->readBits(bitsPerCoordinate, &rx) || !bits->readBits(bitsPerCoordinate, &ry)) {
    return false;
  }
  *x = xMin + xScale * rx;
  *y = yMin + yScale * ry;
  return true;
}

bool MeshLayout::readColor(MeshBitReader *bits, GfxColorValue *color) const {
  // Components that Decode does not describe keep these zeros.
  std::memset(color, 0, sizeof(*color));
  for (int k = 0; k < componentCount; ++k) {
    unsigned int raw;
    if (!bits->readBits(bitsPerComponent, &raw)) {
      return false;
    }
    // Components are fixed point with 65536 standing for 1.0. With 8 bits and a range of 0 to 1, a
    // raw 128 becomes 128 / 255 * 65536, about 32896.5, before the conversion to an integer.
    color->c[k] = saturatedTrunc((cMin[k] + cScale[k] * raw) * 65536);
  }
  return true;
}

// Doubles an array of count entries when it is full (16 entries at first).
template <typename T> void growArray(T **array, int count, int *capacity) {
  // Growing may move the array, so pointers into it must not be kept across a call that adds an
  // element.
  if (count < *capacity) {
    return;
  }
  *capacity = *capacity ? 2 * *capacity : 16;
  *array = static_cast<T *>(memReallocArray(*array, *capacity, sizeof(T)));
}

// Copies raw bytes, so T must be trivially copyable. The copy has no spare room, which is why the
// copy constructors set the capacity to the count.
template <typename T> T *copyArray(const T *array, int count) {
  if (count <= 0) {
    return nullptr;
  }
  T *copy = static_cast<T *>(memAllocArray(count, sizeof(T)));
  std::memcpy(copy, array, static_cast<size_t>(count) * sizeof(T));
  return copy;
}

// The interior control points of a Coons patch from its twelve boundary points.
void coonsInterior(double p[4][4]) {
  // The weights -4, 6, 6, -2, -2, 3, 3 and -1 add up to 9, so twelve boundary values of 5 give 45
  // / 9 = 5 inside. The other three formulas are this one mirrored to another corner. Only
  // boundary points are read, so the order of the four assignments does not matter.
  p[1][1] = (-4 * p[0][0] + 6 * (p[0][1] + p[1][0]) - 2 * (p[0][3] + p[3][0]) +
             3 * (p[3][1] + p[1][3]) - p[3][3]) /
            9;
  p[1][2] = (-4 * p[0][3] + 6 * (p[0][2] + p[1][3]) - 2 * (p[0][0] + p[3][3]) +
             3 * (p[3][2] + p[1][0]) - p[3][0]) /
            9;
  p[2][1] = (-4 * p[3][0] + 6 * (p[3][1] + p[2][0]) - 2 * (p[3][3] + p[0][0]) +
             3 * (p[0][1] + p[2][3]) - p[0][3]) /
            9;
  p[2][2] = (-4 * p[3][3] + 6 * (p[3][2] + p[2][3]) - 2 * (p[3][0] + p[0][3]) +
             3 * (p[0][2] + p[2][0]) - p[0][0]) /
            9;
}

// Control points in the order a patch with edge flag 0 lists them; a patch that continues
// the previous one lists them from the fifth on.
const int kFullOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                               {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};

// The previous patch's edge that a patch with flag 1, 2 or 3 starts with, as p00 to p03.
const int kSharedEdge[3][4][2] = {{{0, 3}, {1, 3}, {2, 3}, {3, 3}},
                                  {{3, 3}, {3, 2}, {3, 1}, {3, 0}},
                                  {{3, 0}, {2, 0}, {1, 0}, {0, 0}}};
// The previous patch's corner colours that become the new p00 and p03 colours.
const int kSharedColors[3][2][2] = {{{0, 1}, {1, 1}}, {{1, 1}, {1, 0}}, {{1, 0}, {0, 0}}};

} // namespace

//------------------------------------------------------------------------
// MeshBitReader

bool MeshBitReader::readBits(int n, unsigned int *value) {
  // A field of no bits succeeds even at the end of the data.
  if (n <= 0) {
    *value = 0;
    return true;
  }
  // Bits are taken most significant first, and the low bitsLeft bits of current are those not yet
  // handed out. Reading 12 bits from the hex bytes AB CD gives ABC and leaves bitsLeft at 4, so a
  // following 4-bit read returns D without touching the stream.
  unsigned long long result;
  if (bitsLeft >= n) {
    bitsLeft -= n;
    result = (static_cast<unsigned>(current) >> bitsLeft) & ((1u << n) - 1);
    *value = static_cast<unsigned int>(result);
    return true;
  }
  // With bitsLeft at 0 the mask is 0, so an old current adds nothing.
  result = static_cast<unsigned>(current) & ((1u << bitsLeft) - 1);
  int needed = n - bitsLeft;
  // The leftover bits are now in result. Clearing the count here keeps them from being handed out
  // again if the stream ends below.
  bitsLeft = 0;
  while (needed >= 8) {
    int c = stream->readByte();
    if (c < 0) {
      return false;
    }
    result = (result << 8) | static_cast<unsigned>(c);
    needed -= 8;
  }
  if (needed > 0) {
    int c = stream->readByte();
    if (c < 0) {
      return false;
    }
    current = c;
    // needed is 1 to 7 here, so 1 to 7 bits of this byte stay for the next call.
    bitsLeft = 8 - needed;
    result = (result << needed) | (static_cast<unsigned>(c) >> bitsLeft);
  }
  *value = static_cast<unsigned int>(result);
  return true;
}

//------------------------------------------------------------------------
// GfxGouraudTriangleShading

GfxGouraudTriangleShading::GfxGouraudTriangleShading(int type)
    : GfxShading(type), vertices(nullptr), vertexCount(0), triangles(nullptr),
      triangleCount(0), functions{}, functionCount(0) {}

GfxGouraudTriangleShading::GfxGouraudTriangleShading(const GfxGouraudTriangleShading &other)
    : GfxShading(other), vertices(copyArray(other.vertices, other.vertexCount)),
      vertexCount(other.vertexCount), triangles(copyArray(other.triangles, other.triangleCount)),
      triangleCount(other.triangleCount), functionCount(other.functionCount),
      vertexCapacity(other.vertexCount), triangleCapacity(other.triangleCount) {
  copyFunctions(other.functions, functionCount, functions);
}

GfxGouraudTriangleShading::~GfxGouraudTriangleShading() {
  memFree(vertices);
  memFree(triangles);
  deleteFunctions(functions, functionCount);
}

// v must not refer to an element of vertices, since growing may move the array before v is copied.
void GfxGouraudTriangleShading::addVertex(const MeshVertex &v) {
  growArray(&vertices, vertexCount, &vertexCapacity);
  vertices[vertexCount++] = v;
}

// Stores vertex indices, so neighbouring triangles share their vertices. The indices are passed by
// value, which lets fromStream hand over elements of the last triangle even when growing moves the
// array.
void GfxGouraudTriangleShading::addTriangle(int a, int b, int c) {
  growArray(&triangles, triangleCount, &triangleCapacity);
  triangles[triangleCount][0] = a;
  triangles[triangleCount][1] = b;
  triangles[triangleCount][2] = c;
  ++triangleCount;
}

// The layout and functions are checked before the stream is touched. Type 4 forms triangles as its
// vertices arrive, type 5 only after the last one, when the number of rows is known. A failure
// frees the partial shading through the unique_ptr; on success the caller owns the result.
GfxGouraudTriangleShading *GfxGouraudTriangleShading::fromStream(int type, PdfDict *dict,
                                                                 Stream *str) {
  MeshLayout layout;
  if (!layout.read(type, dict)) {
    return nullptr;
  }
  std::unique_ptr<GfxGouraudTriangleShading> shading(new GfxGouraudTriangleShading(type));
  if (!readFunctions(dict, true, shading->functions, &shading->functionCount)) {
    return nullptr;
  }

  str->rewind();
  MeshBitReader bits(str);
  // Counts the vertices of a triangle being started, 0 to 2, and is 3 once there is a triangle to
  // continue; flags matter only in state 3. With the flags 0 0 0 1 0, the first three vertices
  // make triangle (0, 1, 2), the fourth makes (1, 2, 3) and the fifth starts afresh with state 1.
  int state = 0;
  for (;;) {
    unsigned int flag = 0;
    MeshVertex v;
    // The tests run in the order of the fields in the stream: flag, x, y, components. A vertex cut
    // off by the end of the data is dropped whole.
    if ((type == 4 && !bits.readBits(layout.bitsPerFlag, &flag)) ||
        !layout.readCoordinates(&bits, &v.x, &v.y) || !layout.readColor(&bits, &v.color)) {
      break;
    }
    // Tested after a whole vertex has been read, so a mesh of exactly kMaxVertices raises no
    // report. A longer one keeps the vertices up to the limit.
    if (shading->vertexCount >= kMaxVertices) {
      reportError(-1, "Mesh shading with more than %d vertices", kMaxVertices);
      break;
    }
    shading->addVertex(v);
    // Each vertex starts on a byte boundary, so its padding bits must go before the next one is
    // read.
    bits.discardPartialByte();
    if (type != 4) {
      continue;
    }
    const int n = shading->vertexCount - 1;
    if (state < 2) {
      ++state;
    } else if (state == 2) {
      shading->addTriangle(n - 2, n - 1, n);
      state = 3;
    } else if (flag == 0) {
      // The vertex just added is already the first of the new triangle, hence 1 and not 0.
      state = 1;
    } else {
      // State 3 is entered only after addTriangle, so a last triangle exists. After (0, 1, 2),
      // vertex 3 makes (1, 2, 3) with flag 1 and (0, 2, 3) with another nonzero flag.
      const int *prev = shading->triangles[shading->triangleCount - 1];
      if (flag == 1) {
        shading->addTriangle(prev[1], prev[2], n);
      } else {
        shading->addTriangle(prev[0], prev[2], n);
      }
    }
  }
  str->finish();

  if (type == 5) {
    const int perRow = layout.verticesPerRow;
    // The division drops an unfinished last row. Eight vertices at 3 per row make 2 rows and 2 * 1
    // * 2 = 4 triangles, with the last two vertices unused.
    const int rows = shading->vertexCount / perRow;
    if (rows >= 2) {
      // Allocated once at the exact count.
      shading->triangleCapacity = 2 * (rows - 1) * (perRow - 1);
      shading->triangles = static_cast<int(*)[3]>(
          memAllocArray(shading->triangleCapacity, static_cast<int>(sizeof(int[3]))));
      for (int i = 0; i + 1 < rows; ++i) {
        for (int j = 0; j + 1 < perRow; ++j) {
          // Each cell is split along the diagonal from its second vertex to the first one of the
          // row below. At 3 per row the first cell gives (0, 1, 3) and (1, 3, 4).
          shading->addTriangle(i * perRow + j, i * perRow + j + 1, (i + 1) * perRow + j);
          shading->addTriangle(i * perRow + j + 1, (i + 1) * perRow + j, (i + 1) * perRow + j + 1);
        }
      }
    }
  }

  if (!shading->readCommonEntries(dict)) {
    return nullptr;
  }
  return shading.release();
}

// i must be below triangleCount, and x, y and color must each have room for three values.
void GfxGouraudTriangleShading::triangleAt(int i, double *x, double *y,
                                           GfxColorValue *color) const {
  for (int k = 0; k < 3; ++k) {
    const MeshVertex &v = vertices[triangles[i][k]];
    x[k] = v.x;
    y[k] = v.y;
    if (functionCount == 0) {
      color[k] = v.color;
    } else {
      // With functions, the first component is the parameter they are evaluated at, turned back
      // from fixed point: 32768 becomes 0.5.
      const double in[2] = {v.color.c[0] / 65536.0, 0};
      color[k] = evaluateFunctions(functions, functionCount, in);
    }
  }
}

//------------------------------------------------------------------------
// GfxPatchMeshShading

GfxPatchMeshShading::GfxPatchMeshShading(int type)
    : GfxShading(type), patches(nullptr), patchCount(0), functions{}, functionCount(0) {}

GfxPatchMeshShading::GfxPatchMeshShading(const GfxPatchMeshShading &other)
    : GfxShading(other), patches(copyArray(other.patches, other.patchCount)),
      patchCount(other.patchCount), functionCount(other.functionCount),
      patchCapacity(other.patchCount) {
  copyFunctions(other.functions, functionCount, functions);
}

GfxPatchMeshShading::~GfxPatchMeshShading() {
  memFree(patches);
  deleteFunctions(functions, functionCount);
}

// The slot is counted before it is filled, so the caller must assign it at once. The pointer holds
// until the next addPatch.
MeshPatch *GfxPatchMeshShading::addPatch() {
  growArray(&patches, patchCount, &patchCapacity);
  return &patches[patchCount++];
}

GfxPatchMeshShading *GfxPatchMeshShading::fromStream(int type, PdfDict *dict, Stream *str) {
  MeshLayout layout;
  if (!layout.read(type, dict)) {
    return nullptr;
  }
  std::unique_ptr<GfxPatchMeshShading> shading(new GfxPatchMeshShading(type));
  if (!readFunctions(dict, true, shading->functions, &shading->functionCount)) {
    return nullptr;
  }

  str->rewind();
  MeshBitReader bits(str);
  bool ok = true;
  for (;;) {
    unsigned int flag;
    if (!bits.readBits(layout.bitsPerFlag, &flag)) {
      break;
    }
    // A patch that continues the previous one needs one before it.
    if (flag != 0 && shading->patchCount == 0) {
      reportError(-1, "Mesh shading whose first patch has edge flag %u", flag);
      // Failure is only noted here, so that the stream is still finished before null is returned.
      ok = false;
      break;
    }
    // A continuing patch leaves out the four points and two colours it takes from the previous
    // one. Type 6 with flag 2 therefore reads 8 points and 2 colours.
    const int points = (type == 6 ? 12 : 16) - (flag == 0 ? 0 : 4);
    const int colors = flag == 0 ? 4 : 2;
    double xs[16], ys[16];
    GfxColorValue cs[4];
    bool complete = true;
    for (int i = 0; i < points && complete; ++i) {
      complete = layout.readCoordinates(&bits, &xs[i], &ys[i]);
    }
    for (int i = 0; i < colors && complete; ++i) {
      complete = layout.readColor(&bits, &cs[i]);
    }
    if (!complete) {
      break;
    }
    bits.discardPartialByte();
    // A flag above 3 names no edge: its values are read to stay in step, then dropped.
    if (flag > 3) {
      // The dropped patch does not become the previous one, so a later continuation joins the last
      // patch that was kept.
      continue;
    }
    if (shading->patchCount >= kMaxPatches) {
      reportError(-1, "Mesh shading with more than %d patches", kMaxPatches);
      break;
    }
    MeshPatch patch;
    std::memset(&patch, 0, sizeof(patch));
    int first = 0;
    if (flag != 0) {
      // The reference stays valid because the new patch is built in a local and the array grows
      // only afterwards.
      const MeshPatch &prev = shading->patches[shading->patchCount - 1];
      for (int i = 0; i < 4; ++i) {
        const int *from = kSharedEdge[flag - 1][i];
        patch.x[0][i] = prev.x[from[0]][from[1]];
        patch.y[0][i] = prev.y[from[0]][from[1]];
      }
      patch.color[0][0] = prev.color[kSharedColors[flag - 1][0][0]][kSharedColors[flag - 1][0][1]];
      patch.color[0][1] = prev.color[kSharedColors[flag - 1][1][0]][kSharedColors[flag - 1][1][1]];
      first = 4;
    }
    for (int i = 0; i < points; ++i) {
      // For a continuing patch, first skips the edge p00 to p03 that was copied above, so xs[0]
      // goes to p[1][3].
      const int *at = kFullOrder[first + i];
      patch.x[at[0]][at[1]] = xs[i];
      patch.y[at[0]][at[1]] = ys[i];
    }
    if (flag == 0) {
      // Colours follow the outline p00, p03, p33, p30, which is why color[1][1] is filled before
      // color[1][0].
      patch.color[0][0] = cs[0];
      patch.color[0][1] = cs[1];
      patch.color[1][1] = cs[2];
      patch.color[1][0] = cs[3];
    } else {
      patch.color[1][1] = cs[0];
      patch.color[1][0] = cs[1];
    }
    *shading->addPatch() = patch;
  }
  str->finish();

  if (type == 6) {
    // This can wait until all patches are in, because a continuing patch takes over only outline
    // points. Type 7 patches have read their interior points from the stream.
    for (int i = 0; i < shading->patchCount; ++i) {
      coonsInterior(shading->patches[i].x);
      coonsInterior(shading->patches[i].y);
    }
  }
  if (!ok || !shading->readCommonEntries(dict)) {
    return nullptr;
  }
  return shading.release();
}
