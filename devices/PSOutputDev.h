// An output device that writes a range of pages as a PostScript document, an Encapsulated
// PostScript page or a form resource, at language level 1, 2 or 3, each for composite colour
// or for separations.
#ifndef QUENDRA_DEVICES_PSOUTPUTDEV_H
#define QUENDRA_DEVICES_PSOUTPUTDEV_H

#include <string>
#include <sys/types.h>
#include <vector>

#include "fonts/GfxFont.h"
#include "gfx/OutputDev.h"
#include "pdf/PdfPage.h"
#include "pdf/StreamEncoders.h"

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

class ByteString;
class DocCatalog;
class Function;
class GfxInterpreter;
class GfxPixelColorMap;
class ImageSampleReader;
class GfxColorSpace;
class GfxSeparationColorSpace;
class PdfDict;
class PsText;
class Stream;
class XrefTable;

enum PsOutputMode { kPsModeDocument = 0, kPsModeEps = 1, kPsModeForm = 2 };

enum PsTargetKind {
  kPsTargetFile = 0,
  kPsTargetPipe = 1,
  kPsTargetStdout = 2,
  kPsTargetCallback = 3
};

typedef void (*PSOutputFunc)(void *target, const char *data, int len);

// One custom (separation) colour, newest first.
struct PSCustomColor {
  PSCustomColor(double cA, double mA, double yA, double kA, ByteString *nameA);
  ~PSCustomColor();
  PSCustomColor(const PSCustomColor &) = delete;
  PSCustomColor &operator=(const PSCustomColor &) = delete;
  double c, m, y, k;
  ByteString *name;
  PSCustomColor *next;
};

// The samples of a DeviceN image as bytes of its alternate space, through the tint transform.
// As an encoder it deletes an encoder below it, not the image's stream.
class DeviceNRecoder : public StreamEncoder {
public:
  DeviceNRecoder(Stream *source, int widthA, int heightA, GfxPixelColorMap *colorMapA);
  ~DeviceNRecoder() override;

  void rewind() override;
  int readByte() override;
  int peekByte() override;
  bool isBinaryData(bool = true) override { return true; }

private:
  bool fillBuffer();

  static const int kBufferSize = 32;
  int width, height;
  GfxPixelColorMap *colorMap;     // not owned
  const Function *tintTransform; // not owned
  ImageSampleReader *reader = nullptr;
  int buffer[kBufferSize];
  int64_t pixelIndex = 0;
  int bufferIndex = kBufferSize;
  int valuesPerPixel;
};

class PSOutputDev : public OutputDev {
public:
  // Writes to a file, to standard output ("-") or to a print command ("|command").
  PSOutputDev(const char *fileName, XrefTable *xrefA, DocCatalog *catalog, int firstPage,
              int lastPage, PsOutputMode modeA, int imgLlxA = 0, int imgLlyA = 0, int imgUrxA = 0,
              int imgUryA = 0, bool manualControlA = false);
  // Writes through the caller's function.
  PSOutputDev(PSOutputFunc outputFuncA, void *outputTargetA, XrefTable *xrefA, DocCatalog *catalog,
              int firstPage, int lastPage, PsOutputMode modeA, int imgLlxA = 0, int imgLlyA = 0,
              int imgUrxA = 0, int imgUryA = 0, bool manualControlA = false);
  // Finishes the document and closes the target.
  ~PSOutputDev() override;

  bool isReady() const { return ready != 0; }

  bool isTopDown() override { return false; }
  bool wantsCharCalls() override { return false; }
  bool wantsType3Procs() override { return false; }

  void openPage(int pageNumber, GfxGraphicsState *state) override;
  void closePage() override;

  void onSaveState(GfxGraphicsState *state) override;
  void onRestoreState(GfxGraphicsState *state) override;
  void onCtmChanged(GfxGraphicsState *state, double m11, double m12, double m21, double m22,
                    double m31, double m32) override;
  void onDashChanged(GfxGraphicsState *state) override;
  void onFlatnessChanged(GfxGraphicsState *state) override;
  void onJoinChanged(GfxGraphicsState *state) override;
  void onCapChanged(GfxGraphicsState *state) override;
  void onMiterChanged(GfxGraphicsState *state) override;
  void onLineWidthChanged(GfxGraphicsState *state) override;
  void onFillSpaceChanged(GfxGraphicsState *state) override;
  void onStrokeSpaceChanged(GfxGraphicsState *state) override;
  void onFillColorChanged(GfxGraphicsState *state) override;
  void onStrokeColorChanged(GfxGraphicsState *state) override;
  void onFillOverprintChanged(GfxGraphicsState *state) override;
  void onStrokeOverprintChanged(GfxGraphicsState *state) override;

  void strokePath(GfxGraphicsState *state) override;
  void fillPath(GfxGraphicsState *state) override;
  void fillPathEvenOdd(GfxGraphicsState *state) override;
  void strokePathCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  void fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  void fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  void clipPath(GfxGraphicsState *state) override;
  void clipPathEvenOdd(GfxGraphicsState *state) override;

  void onFontChanged(GfxGraphicsState *state) override;
  void onTextMatrixChanged(GfxGraphicsState *state) override;
  void onCharSpacingChanged(GfxGraphicsState *state) override;
  void onRenderModeChanged(GfxGraphicsState *state) override;
  void onRiseChanged(GfxGraphicsState *state) override;
  void onWordSpacingChanged(GfxGraphicsState *state) override;
  void onHorizScaleChanged(GfxGraphicsState *state) override;
  void onTextPosChanged(GfxGraphicsState *state) override;
  void onTextShiftChanged(GfxGraphicsState *state, double shift) override;
  void paintTextRun(GfxGraphicsState *state, ByteString *text) override;
  bool beginPatternText(GfxGraphicsState *state, ByteString *text) override;
  void endPatternText(GfxGraphicsState *state, ByteString *text) override;
  void closeTextObject(GfxGraphicsState *state) override;

  void paintStencilMask(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                        int height, bool invert, bool inlineImage) override;
  void paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width, int height,
                  GfxPixelColorMap *colorMap, const int *maskColors, bool inlineImage) override;
  void paintMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                        int height, GfxPixelColorMap *colorMap, Stream *maskStream,
                        int maskWidth, int maskHeight, bool maskInvert) override;
  void paintSoftMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                            int height, GfxPixelColorMap *colorMap, Stream *maskStream,
                            int maskWidth, int maskHeight, GfxPixelColorMap *maskColorMap) override;
  void passPostScript(Stream *psStream, Stream *level1Stream) override;
  bool fillsTilingPatterns() override { return true; }
  bool fillsShadings() override;
  void fillFunctionShading(GfxGraphicsState *state, GfxFunctionShading *shading) override;
  void fillAxialShading(GfxGraphicsState *state, GfxAxialShading *shading) override;
  void fillRadialShading(GfxGraphicsState *state, GfxRadialShading *shading) override;
  void fillTilingPattern(GfxGraphicsState *state, PdfObject *contentStream, int paintType,
                         PdfDict *resources, const double *matrix, const double *cellBox, int x0,
                         int y0, int x1, int y1, double xStep, double yStep, int depth) override;
  void setType3Advance(GfxGraphicsState *state, double wx, double wy) override;
  void setType3Bounds(GfxGraphicsState *state, double wx, double wy, double llx, double lly,
                      double urx, double ury) override;

  //----- output primitives (every byte the device writes passes here)
  void emitText(const char *text);
  void emitBytes(const char *data, int len);
  void emitByte(char c);
  void emitPiece(const PsText &piece);
  // A name body with the bytes a name cannot hold written as "#%02x".
  void emitName(const char *name);
  // A string literal: "(", ")" and "\" escaped, bytes below 0x20 and above 0x7F as octal,
  // a backslash-newline after 64 columns.
  void emitStringLiteral(const char *bytes, int len);
  // The escaped name with "f" before a leading digit.
  static ByteString *makeSafeName(const ByteString *name);

private:
  // US Letter, for pages whose box is empty.
  static constexpr int kLetterWidth = 612, kLetterHeight = 792;
  // Sides beyond this many points (about 5.6 km) are not paper sizes; they would not fit the
  // int arithmetic of the page set-up.
  static constexpr double kMaxPaperSide = 16000000;

  void init(PSOutputFunc outputFuncA, void *outputTargetA, PsTargetKind kind, XrefTable *xrefA,
            DocCatalog *catalog, int firstPage, int lastPage, PsOutputMode modeA, int imgLlxA,
            int imgLlyA, int imgUrxA, int imgUryA, bool manualControlA);
  bool openPipe(const char *command);
  void closeTarget();

  int languageLevel() const;
  bool isSepLevel() const;
  void emitHeader(int firstPage, int lastPage, const PageRect &mediaBox, const PageRect &cropBox,
                  int pageRotate);
  void emitProlog();
  void emitDocumentSetup(DocCatalog *catalog, int firstPage, int lastPage);
  void emitTrailer();
  void scanPages(DocCatalog *catalog, int firstPage, int lastPage);
  void scanResources(PdfDict *resources, int depth);
  void emitImageData(int number, int generation, Stream *str);
  void defineFont(GfxFont *font, PdfDict *parentResources = nullptr, int depth = 0);
  void defineType3Font(Gfx8BitFont *font, const std::string &psName, PdfDict *parentResources,
                       int depth);
  void runGlyphProcedure(GfxInterpreter *interp, PdfObject *proc);
  void runNested(GfxInterpreter *interp, PdfObject *contents);
  void withOutputDropped(const std::function<void()> &work);
  void putShadingFunctions(PsText &t, Function *const *functions, int count, bool twoInputs);
  bool fontDefined(GfxFontRef id) const;
  std::string embeddedFontName(GfxFont *font);
  void beginFontResource(const std::string &psName);
  void embedType1Font(GfxFontRef fileRef, const std::string &psName);
  enum EmbedKind { kEmbedType1C, kEmbedTrueType, kEmbedCidType0C, kEmbedCidTrueType };
  void embedConvertedFont(GfxFont *font, std::string &psName, EmbedKind kind,
                          bool external = false);
  void embedExternalType1Font(const ByteString *path, const std::string &psName);

  // Writes the current path; false when there is none to write.
  bool emitPath(GfxGraphicsState *state);
  void emitColor(GfxGraphicsState *state, bool stroke);
  // The colour-space writer: a space for setcolorspace, with " {}" or the tint transform as
  // the colour transform of cs/CS when withTransform, noting the inks it uses when noteInks.
  void putColorSpace(PsText &t, GfxColorSpace *space, bool withTransform, bool noteInks,
                     int depth = 0);
  // A function as a procedure from its inputs to its outputs.
  void putFunction(PsText &t, const Function *func, int depth = 0);
  static void putScale(PsText &t, double s);
  void emitNumberOp(double value, const char *op);
  void emitSpaceChange(GfxColorSpace *space, const char *op);
  bool textWritable(GfxGraphicsState *state, ByteString *text);
  void emitTextRun(GfxGraphicsState *state, ByteString *text);
  bool colourAllowed();
  void emitIntOp(int value, const char *op);
  void noteProcessColor(double c, double m, double y, double k);
  void noteCustomColor(GfxSeparationColorSpace *sep, double c, double m, double y, double k);

  void writeFailed();

  // Images: level-1 gray rows and masks, four-plane separation rows, the level-2 writer.
  void emitImageLevel1(PdfObject *ref, GfxPixelColorMap *colorMap, bool invert,
                       bool inlineImage, Stream *stream, int width, int height, int64_t len);
  void emitImageLevel1Sep(GfxPixelColorMap *colorMap, Stream *stream, int width, int height);
  void emitImageLevel2(PdfObject *ref, GfxPixelColorMap *colorMap, bool invert,
                       bool inlineImage, Stream *stream, int width, int height, int64_t len,
                       const int *maskColors, Stream *maskStream, int maskWidth,
                       int maskHeight, bool maskInvert);
  void emitClipWalk(int width, int height,
                    const std::function<void(std::vector<char> &)> &masked);
  void emitDataArray(Stream *stream, int64_t len, bool hex);
  static std::vector<std::string> encodedStrings(Stream *enc, bool hex, size_t limit);
  void copyStream(Stream *str);
  bool emitImageDataName(PdfObject *ref);

  int psLevel = 0;
  PsOutputMode outputMode = kPsModeDocument;
  int paperWidth = 0, paperHeight = 0;
  int imageableLlx = 0, imageableLly = 0, imageableUrx = 0, imageableUry = 0;
  PSOutputFunc outputFunc = nullptr;
  void *outputTarget = nullptr;
  PsTargetKind targetKind = kPsTargetFile;
  int manualControl = 0;
  int pageSequence = 0;
  XrefTable *xrefTable = nullptr;
  int saveDepth = 0;
  double pageTx = 0, pageTy = 0, pageXScale = 1, pageYScale = 1;
  int pageRotation = 0;
  double epsX1 = 0, epsY1 = 0, epsX2 = 0, epsY2 = 0;
  std::string suppliedFontComments;
  int processColorBits = 0;
  PSCustomColor *customColors = nullptr;
  ByteString *type3Capture = nullptr;
  int type3Cacheable = 0;
  // Where a glyph procedure is: outside one, before its d0/d1, after d0, after d1.
  enum { kGlyphNone, kGlyphOpen, kGlyphAdvance, kGlyphBounded };
  int type3GlyphState = kGlyphNone;
  double type3Metrics[6] = {0, 0, 0, 0, 0, 0}; // wx, wy and the d1 box
  size_t type3BodyStart = 0;                   // capture length after the "q" of d1
  // Uncoloured tiling cells being written (cached glyphs: no colour operators, no images).
  int uncolouredCellDepth = 0;
  // Tiling cells being written. The device's own interpreters (glyph procedures, tiling
  // cells) start at the nesting depth of the run that caused them; once one of them reaches
  // the limit, no further run starts until the outermost one has ended (deviceRunDepth 0).
  int tilingPatternCount = 0;
  int deviceRunDepth = 0;
  int deviceNestingLimitHit = 0;
  int textClipPending = 0;
  // Set while pattern resources (later: glyph procedures and pattern cells) are handled.
  int inGlyphOrPattern = 0;
  std::vector<GfxFontRef> definedFontIds;
  std::vector<GfxFontRef> embeddedFontFileIds;
  std::vector<std::string> externalFontFiles;
  int trueTypeSuffixCounter = 0;
  int functionCounter = 0;
  // Substituted 16-bit fonts and the output encoding of each.
  struct Font16Encoding {
    GfxFontRef id;
    std::string encoding;
  };
  std::vector<Font16Encoding> font16Encodings;
  // Forms and patterns being scanned (references).
  std::vector<GfxFontRef> xobjectStack;
  // Forms and patterns whose resources were scanned: object number, generation and whether
  // inside a glyph or pattern, with the least depth they were scanned at. Forms that name
  // the same forms again (a form using all the forms before it) are scanned once, not once
  // per path.
  std::map<std::tuple<int, int, int>, int> scannedXObjects;
  // Images whose data the setup wrote as "ImData_%d_%d".
  std::vector<GfxFontRef> imageDataIds;
  int ready = 0;

  // Print command: the child, the command text for messages, the disposition of SIGPIPE
  // before the pipe was opened.
  pid_t pipeChild = -1;
  std::string pipeCommand;
  void *savedSigpipe = nullptr;
  // A write or close of the target failed: reported once, later output dropped.
  int writeError = 0;
};

#endif
