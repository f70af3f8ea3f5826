// Smooth shadings: function-based (type 1), axial (2), radial (3), Gouraud triangle meshes
// (4, 5) and patch meshes (6, 7). Built from a shading dictionary or stream; the interpreter's
// decompositions read the fields and sample the colours.
#ifndef QUENDRA_GFX_GFXSHADING_H
#define QUENDRA_GFX_GFXSHADING_H

#include <cstddef>

#include "gfx/GfxColorSpace.h"

class Function;
class PdfDict;
class PdfObject;
class Stream;

// At most one function per colour component.
constexpr int kShadingMaxFunctions = 32;

class GfxShading {
public:
  explicit GfxShading(int shadingTypeA);
  // Deletes the colour space.
  virtual ~GfxShading();
  GfxShading &operator=(const GfxShading &) = delete;

  // A deep copy.
  virtual GfxShading *clone() const = 0;
  // About the memory the shading holds: its functions and mesh included.
  virtual std::size_t memoryBytes() const = 0;

  // A shading from a dictionary or stream, or null (reported).
  static GfxShading *fromObject(PdfObject *obj);
  // Reads "ColorSpace", "Background" and "BBox"; false (reported) when the colour space
  // cannot be built.
  bool readCommonEntries(PdfDict *dict);

  int shadingType;
  GfxColorSpace *colorSpace;
  GfxColorValue background;
  bool hasBackground;
  double bbox[4]; // xMin, yMin, xMax, yMax in shading space
  bool hasBBox;

  // Helpers for the `functions` arrays of the kinds: one function with n outputs, or n with
  // one output each.
  // Reads "Function" (absent allowed only when `optional`); false when a function cannot be
  // built (reported).
  static bool readFunctions(PdfDict *dict, bool optional, Function **functions, int *count);
  static void copyFunctions(Function *const *from, int count, Function **to);
  static void deleteFunctions(Function **functions, int count);
  static std::size_t functionBytes(Function *const *functions, int count);
  // Function i evaluated at the inputs writes its outputs from position i on; positions
  // beyond 31 are dropped. The result is in 16.16 fixed point.
  static GfxColorValue evaluateFunctions(Function *const *functions, int count,
                                         const double *inputs);
  // The same outputs as numbers, into 32 positions; the count of positions written to (those
  // past it are 0).
  static int evaluateOutputs(Function *const *functions, int count, const double *inputs,
                             double *out);

protected:
  // Copies the common fields with a copy of the colour space.
  GfxShading(const GfxShading &other);
};

class GfxFunctionShading : public GfxShading {
public:
  ~GfxFunctionShading() override;
  static GfxFunctionShading *fromDict(PdfDict *dict);
  GfxShading *clone() const override { return new GfxFunctionShading(*this); }
  std::size_t memoryBytes() const override {
    return sizeof(*this) + functionBytes(functions, functionCount);
  }
  GfxColorValue colorAt(double x, double y) const;

  double x0, y0, x1, y1; // the domain rectangle
  double matrix[6];
  Function *functions[kShadingMaxFunctions]; // owned
  int functionCount;

private:
  GfxFunctionShading();
  GfxFunctionShading(const GfxFunctionShading &other);
};

class GfxAxialShading : public GfxShading {
public:
  ~GfxAxialShading() override;
  static GfxAxialShading *fromDict(PdfDict *dict);
  GfxShading *clone() const override { return new GfxAxialShading(*this); }
  std::size_t memoryBytes() const override {
    return sizeof(*this) + functionBytes(functions, functionCount);
  }
  GfxColorValue colorAt(double t) const;

  double x0, y0, x1, y1;
  double t0, t1;
  Function *functions[kShadingMaxFunctions]; // owned
  int functionCount;
  bool extendStart, extendEnd;

private:
  GfxAxialShading();
  GfxAxialShading(const GfxAxialShading &other);
};

class GfxRadialShading : public GfxShading {
public:
  ~GfxRadialShading() override;
  static GfxRadialShading *fromDict(PdfDict *dict);
  GfxShading *clone() const override { return new GfxRadialShading(*this); }
  std::size_t memoryBytes() const override {
    return sizeof(*this) + functionBytes(functions, functionCount);
  }
  GfxColorValue colorAt(double t) const;

  double x0, y0, r0, x1, y1, r1;
  double t0, t1;
  Function *functions[kShadingMaxFunctions]; // owned
  int functionCount;
  bool extendStart, extendEnd;

private:
  GfxRadialShading();
  GfxRadialShading(const GfxRadialShading &other);
};

//------------------------------------------------------------------------
// mesh shadings

// Reads the packed bit fields of a mesh, most significant bit first.
class MeshBitReader {
public:
  explicit MeshBitReader(Stream *streamA) : stream(streamA) {}

  // The next n bits (0 to 32) into *value; false at the end of the data.
  bool readBits(int n, unsigned int *value);
  // Forgets the unread bits of the current byte.
  void discardPartialByte() { bitsLeft = 0; }

private:
  Stream *stream; // not owned
  int current = 0;
  int bitsLeft = 0; // unread low bits of `current`
};

struct MeshVertex {
  double x, y;
  GfxColorValue color; // component 0 holds the parameter t when the shading has functions
};

// A 4 by 4 tensor patch: x[i][j], y[i][j] is control point p(i)(j); color[a][b] belongs to
// the corner p(3a)(3b).
struct MeshPatch {
  double x[4][4], y[4][4];
  GfxColorValue color[2][2];
};

class GfxGouraudTriangleShading : public GfxShading {
public:
  // Meshes are cut off at this many vertices (the arrays hold 144 bytes a vertex).
  static const int kMaxVertices = 1 << 20;

  ~GfxGouraudTriangleShading() override;
  // A type 4 or 5 mesh from its dictionary and stream, or null (reported).
  static GfxGouraudTriangleShading *fromStream(int type, PdfDict *dict, Stream *str);
  GfxShading *clone() const override { return new GfxGouraudTriangleShading(*this); }
  std::size_t memoryBytes() const override {
    return sizeof(*this) + functionBytes(functions, functionCount) +
           static_cast<std::size_t>(vertexCapacity) * sizeof(MeshVertex) +
           static_cast<std::size_t>(triangleCapacity) * sizeof(int[3]);
  }

  // The three vertices of triangle i in stored order; with functions, the colours are the
  // functions' outputs at each vertex's parameter.
  void triangleAt(int i, double *x, double *y, GfxColorValue *color) const;

  MeshVertex *vertices;
  int vertexCount;
  int (*triangles)[3];
  int triangleCount;
  Function *functions[kShadingMaxFunctions]; // owned
  int functionCount;

private:
  GfxGouraudTriangleShading(int type);
  GfxGouraudTriangleShading(const GfxGouraudTriangleShading &other);
  int vertexCapacity = 0;
  int triangleCapacity = 0;
  void addVertex(const MeshVertex &v);
  void addTriangle(int a, int b, int c);
};

class GfxPatchMeshShading : public GfxShading {
public:
  // Meshes are cut off at this many patches (the arrays hold 768 bytes a patch).
  static const int kMaxPatches = 1 << 17;

  ~GfxPatchMeshShading() override;
  // A type 6 or 7 mesh from its dictionary and stream, or null (reported).
  static GfxPatchMeshShading *fromStream(int type, PdfDict *dict, Stream *str);
  GfxShading *clone() const override { return new GfxPatchMeshShading(*this); }
  std::size_t memoryBytes() const override {
    return sizeof(*this) + functionBytes(functions, functionCount) +
           static_cast<std::size_t>(patchCapacity) * sizeof(MeshPatch);
  }

  MeshPatch *patches;
  int patchCount;
  Function *functions[kShadingMaxFunctions]; // owned
  int functionCount;

private:
  GfxPatchMeshShading(int type);
  GfxPatchMeshShading(const GfxPatchMeshShading &other);
  int patchCapacity = 0;
  MeshPatch *addPatch();
};

#endif
