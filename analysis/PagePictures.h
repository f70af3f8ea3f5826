// Pictures and line shapes of a page from the graphics the graphics pass captured.
//
// Path processing sorts the captured paths: straight strokes become KvPdfPathShape entries of the
// model page; paths with a curve or painted by a shading are drawn, alone or with the paths whose
// boxes touch theirs, into PNG pictures. Fill pictures then draw every straight-edged fill, cut
// every painted image region out of the rendered page, or make the whole page one picture when it
// is busy. Every picture is a PNG file in the picture folder of the file being converted and a
// KvPdfImage of the page.
//
// Page geometry is in points with y growing downward from the page top. Pictures drawn here have
// one pixel per point; pieces of the rendered page keep the graphics pass's resolution.
#ifndef QUENDRA_ANALYSIS_PAGEPICTURES_H
#define QUENDRA_ANALYSIS_PAGEPICTURES_H

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Canvas;
class GlobalConfig;
struct CaptureClip;
class KvPdf;
class KvPdfImage;
class KvPdfPage;
class PngImage;
class SplashPixmap;
struct KvPdfPathShape;
struct PathCaptureRecord;

// TargetFormat code of the spreadsheet target, for which no page PNG is made.
constexpr int kPictureTargetSpreadsheet = 2;

// Pages with more image regions or more captured paths than these become one whole-page picture.
constexpr std::size_t kBusyPageRegions = 100;
constexpr std::size_t kBusyPagePaths = 1000;

// Plain fills with more segments than this are cut from the rendered page instead of drawn.
constexpr std::size_t kMaxDrawnFillSegments = 499;

// Gives the pixels of the page rendered by the graphics pass; false when there are none.
using PagePixelSource = std::function<bool(PngImage &page)>;

// A source serving a copy of the pixmap's pixels as they are when it is called.
PagePixelSource pixmapSource(std::function<const SplashPixmap *()> pixmap);

// The picture state of one converted file: its picture folder, per page the rendered page and
// the PNG made of it when the whole page is a picture, and the pictures written so far (a picture
// equal to one of them, pixel for pixel, is linked to its file instead of being encoded again).
class PictureContext {
public:
  // Works in `folder` (a "/" is added when missing), which it does not remove.
  explicit PictureContext(std::string folder);
  // A fresh private folder for one file (makePictureFolder), removed with everything in it when
  // the context ends. Null when no folder could be made.
  static std::unique_ptr<PictureContext> forFile();
  ~PictureContext();
  PictureContext(const PictureContext &) = delete;
  PictureContext &operator=(const PictureContext &) = delete;

  // Ends with "/".
  const std::string &folder() const { return folderPath; }

  // Start of a page's analysis: the rendered page comes from `source` (may be empty: no page).
  void beginPage(PagePixelSource source);
  // End of a page's analysis: the page PNG path is emptied and the rendered page dropped.
  void endPage();

  // Saves a picture as a PNG file; true when it was written. A write the file system refused
  // (no space, a size limit, no permission, an input/output error) is kept as the context's
  // write failure.
  bool savePng(const Canvas &canvas, const std::string &path);
  bool savePng(const PngImage &image, const std::string &path);
  // The same for a picture of width x height pixels whose rows fillRow fills, as
  // writePngRows takes them (indices into `palette`, or RGBA pixels for none); written anew
  // whatever pictures were written before.
  bool savePng(int width, int height, const std::vector<unsigned char> &palette,
               const std::function<void(int y, unsigned char *row)> &fillRow,
               const std::string &path);

  // The reason the first refused picture write gave (strerror); empty while none was refused.
  const std::string &writeFailure() const { return failure; }

  // The PNG of the rendered page; empty until writePagePng wrote it on this page.
  const std::string &pageImagePath() const { return pagePng; }

  // Creates the folder (owner only) when it is missing. False when it is not there afterwards.
  bool ensureFolder();
  // folder + name, passed through RenameFileNameIfExist; each name's search resumes after the
  // last number it handed out. Nothing when no unique name of allowed length exists.
  std::optional<std::string> uniquePath(const std::string &name);

  // When the rendered page is not taken yet: takes its pixels for the page and keeps `pngName`
  // as the name of its PNG, which is written only when writePagePng asks for it. For the
  // spreadsheet target nothing is taken. True when the page's pixels are there afterwards.
  bool takePagePixels(const std::string &pngName, int targetFormat);
  // The pixels taken for the page; null while none were.
  const PngImage *pageImage() const { return pagePixels.get(); }
  // Writes the taken pixels, once per page, as a PNG under the name kept for them (made unique
  // then); the PNG's path, empty when nothing was taken or the file could not be written.
  const std::string &writePagePng();

private:
  std::string folderPath;
  bool ownsFolder = false;
  PagePixelSource pageSource;
  std::string pagePng;                  // written page PNG
  std::string pagePngName;              // name kept for it when the pixels were taken
  std::unique_ptr<PngImage> pagePixels; // the rendered page, once taken
  std::map<std::string, int> lastNumbers;
  std::string failure;
  // Size, alpha and digest of each picture written, to the file holding it.
  struct PictureKey {
    int width, height;
    bool alpha;
    unsigned long long digest[2];
    bool operator<(const PictureKey &o) const;
  };
  std::map<PictureKey, std::string> written;

  // Keeps the reason of a refused write when `written` is false; returns `written`.
  bool checked(bool written);
  // Links `path` to the file of an equal picture written before; else runs `encode` and, when
  // it wrote the file, remembers it.
  bool saveOnce(const PictureKey &key, const std::string &path,
                const std::function<bool()> &encode);
};

// Box of one captured path that is to become a picture, in whole points (each side truncated
// toward zero).
struct PathBounds {
  int recordIndex = 0; // position in pathList
  int left = 0, top = 0, right = 0, bottom = 0;
  bool grouped = false;
};

// Two boxes touch when they overlap or lie at most 2 points apart.
bool boundsTouch(const PathBounds &a, const PathBounds &b);

// The boxes of one page in pathList order, and the groups of touching boxes (sets of record
// indexes) in the order groupOverlapping made them.
class PathBoundsList {
public:
  PathBoundsList();
  ~PathBoundsList();
  PathBoundsList(const PathBoundsList &) = delete;
  PathBoundsList &operator=(const PathBoundsList &) = delete;

  std::vector<PathBounds> entries;
  std::vector<std::set<int>> groups;

  // Marks grouped, and returns the positions of, every entry not grouped yet that touches
  // `entry`. Served by a grid of the entries' boxes, built on first use.
  std::vector<int> takeTouching(const PathBounds &entry);

private:
  class Grid;
  std::unique_ptr<Grid> grid;
};

// Points per pixel of the rendered page: deviceToPointScale, or 0.72 (100 dpi) when it is not
// between 0.1 and 1.
double pagePointsPerPixel(const GlobalConfig &config);

// Every line and curve coordinate of the record is finite and fits an int when truncated.
bool recordCoordinatesUsable(const PathCaptureRecord &record);

// The page at pageIndex, or null when there is none.
KvPdfPage *modelPageAt(KvPdf &model, int pageIndex);

// Appends a picture of the file at `path` to the page and returns it.
KvPdfImage *appendPicture(KvPdfPage *page, double x, double y, double width, double height,
                          const std::string &path, int sequence);

//----- the clips of the captures

// Where a box of the page lies against a captured clip: inside every clip path, outside one of
// them (nothing of it shows), or cut by one. Only a path of one convex polygon is known to
// hold a box; a box against any other path that it overlaps counts as cut.
enum class ClipFit { kInside, kCut, kOutside };
ClipFit clipFit(const CaptureClip *clip, double left, double top, double right, double bottom);

// The box of the record's lines and curves (control points included; a stroke's width is
// not counted). False when it has no finite point.
bool recordBox(const PathCaptureRecord &record, double *left, double *top, double *right,
               double *bottom);

// The record against the clip it was painted under (inside when it has none).
ClipFit recordClipFit(const PathCaptureRecord &record);

// Narrows a box to the boxes of the clip's paths; false when nothing of it is left (a box
// without width or height stays when its line lies within them).
bool narrowToClip(const CaptureClip *clip, double *left, double *top, double *right,
                  double *bottom);

// Narrows the canvas's clip to the captured clip (null: nothing), the page point (x, y) being
// at (x - originX, baseY - y) of the canvas.
void applyCaptureClip(Canvas &canvas, const CaptureClip *clip, double originX, double baseY);

// Runs `draw` (which sets no clip) within the captured clip, mapped as above: when the clip
// cuts the canvas, into a layer laid on the canvas through it. The canvas has no clip after.
void drawWithinClip(Canvas &canvas, const CaptureClip *clip, double originX, double baseY,
                    const std::function<void()> &draw);

// Draws a painting that shows mixed with what lies beneath it (PathCaptureRecord::blended) as
// the rendered page shows it, within the clip in force on the canvas: `drawShape` draws its
// shape (fully opaque) on a mask of the box (left, top)-(right, bottom) of the page, the page
// point (x, y) being at (x - originX, baseY - y) of the mask, and the page's pixels under the
// box are painted through it. The page point (x, y) is at (x - originX, baseY - y) of the
// canvas, the page's pixels pointsPerPixel points apart.
void drawAsPageShows(Canvas &canvas, const PngImage &page, double pointsPerPixel,
                     double originX, double baseY, double left, double top, double right,
                     double bottom,
                     const std::function<void(Canvas &mask, double originX, double baseY)>
                         &drawShape);

// Nothing was drawn on the canvas: every pixel is transparent. A picture drawn within clips
// that left nothing of it is not kept.
bool clippedAway(const Canvas &canvas);

//----- path processing

// Sorts the page's captured paths: straight strokes become shapes of the page at pageIndex,
// paths with a curve or a shading, and straight strokes their clip cuts, become pictures
// (rasterizePathGroups); straight fills are left to rasterizeFillsAndMasks. Records with a
// coordinate that is not finite or does not fit an int, and records their clip hides, are left
// out. pathList is not changed.
void processPagePaths(PictureContext &context, const GlobalConfig &config, KvPdf &model,
                      int pageIndex, int targetFormat);

// Appends the box of record recordIndex (control points included), narrowed to its clip. False,
// with nothing appended, when the record has no line or curve, its clip leaves nothing of it
// or its box does not fit in ints.
bool addPathBounds(const GlobalConfig &config, int recordIndex, PathBoundsList &list);

// Fills the group list: for each entry not grouped when its turn comes, in list order, the set of
// entries connected to it by a chain of touching boxes, or an empty set when it touches no other.
// Entries of groups with members are marked grouped. True when a group has members.
bool groupOverlapping(PathBoundsList &list);

// Adds to `group` the record indexes of `entry` (at `position`) and of every entry not grouped
// yet that a chain of touching boxes connects to it, and marks them grouped.
void collectOverlapping(PathBounds entry, PathBoundsList &list, std::set<int> &group, int position);

// Draws the groups and the single paths of the list into pictures of the page, in pathList
// order of each group's first record.
void rasterizePathGroups(PictureContext &context, const GlobalConfig &config, PathBoundsList &list,
                         KvPdf &model, int pageIndex, int targetFormat);

//----- plain fills made only of lines

// How page analysis draws a captured plain fill (painted, not by a shading) made only of lines,
// or the outline of such a fill painted with "B", "b", "B*" or "b*".
enum class FillRoute {
  kBars,       // every subpath a thin axis-aligned bar: each a line shape (barShape)
  kOwnPicture, // a fill picture of its own (rasterizeFillsAndMasks), as every other record
  kLikeCurve   // too thin, small or large for a fill picture: drawn as curved paths are
};
FillRoute fillRoute(const PathCaptureRecord &record);

// A rectangle of a captured path in points: left <= right, top <= bottom.
struct CapturedRectangle {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The record's lines as the rectangles they draw, one per subpath, in order: four lines that
// run along the axes in turn and end where they began, or three such lines that a fill closes.
// False when a subpath is anything else, has no area, or the record has no lines or a curve.
bool capturedRectangles(const PathCaptureRecord &record, std::vector<CapturedRectangle> *out);

// A bar: its long side at least 4 points, its short side under 4 (truncated), as a ruling bar.
bool isBar(const CapturedRectangle &r);

// The line shape of a bar: one segment along its middle, as wide as the bar is thick, in the
// record's colour and paint order.
KvPdfPathShape barShape(const CapturedRectangle &bar, const PathCaptureRecord &record);

//----- fills, image regions and the page's picture list

// Region mode: cuts each image region out of the rendered page and draws each straight-edged
// fill of 3 to 1300 points a side. A busy page (more than 100 regions or 1000 paths) becomes one
// whole-page picture instead.
void rasterizeFillsAndMasks(PictureContext &context, const GlobalConfig &config, KvPdf &model,
                            int pageIndex, int targetFormat);

// Orders the page's pictures by sequence, one picture per sequence: a whole-page picture, else
// the first in the list.
void dedupeImages(KvPdf &model, int pageIndex);

// Empties pathList, rulingList, maskedImageList, glyphOutlineList and glyphPixels.
void clearPageGraphics(GlobalConfig &config);

// Write a canvas, or an image, as a PNG file; true when the file was written.
bool saveImage(const Canvas &canvas, const std::string &path);
bool saveImageRef(const PngImage &image, const std::string &path);

//----- the glyphs the text leaves out

// Takes the glyphs the graphics pass captured for the deck or the site to model page
// pageIndex, and empties the list of their outlines. A page whose glyphs kept their outlines
// (at most GlobalConfig::kFewGlyphOutlines of them) gets those that reach onto it as outlines
// (page.glyphOutlines) while the conversion's outlines hold at most kMaxKeptGlyphOutlineSteps
// steps; any other shows the box of globalConfig->glyphPixels as its picture
// (page.glyphPicture, written into the context's folder as a colour-mapped PNG where there are
// few colours). Glyphs that can be neither (no context) are reported.
void placeGlyphOutlines(PictureContext *context, GlobalConfig &config, KvPdf &model,
                        int pageIndex);

//----- the steps of one analysed page, as the driver runs them

// Path processing (unless the page holds more than 100 image regions and more than 1000 paths),
// fills and regions, then dedupeImages.
void makePagePictures(PictureContext &context, const GlobalConfig &config, KvPdf &model,
                      int pageIndex, int targetFormat);

// After the page's last analysis step: clearPageGraphics, paintSequence 0, and the context's
// page ended.
void finishPageGraphics(PictureContext &context, GlobalConfig &config);

#endif
