// The PowerPoint writer: the model becomes a ".pptx" package, one free-form slide per page
// holding the page's pictures, line shapes and tables in the order the page paints them, then the
// glyphs its text leaves out (as their outlines) and its text lines, at their page positions. The slides take the first page's size (the page as a
// viewer shows it); every other page is scaled uniformly to fit the slide and centred on it. The
// package is made from the template bundle "pptRes.bundle" through writeOfficePackage.
//
// Lengths become EMU as pptxEmu(v) = v × 9525 × 4 ÷ 3 (in double, truncated toward zero,
// saturated to int); line widths as v × 13229. Values the schema bounds (slide size, font size,
// line width, extents) are clamped into range.
#ifndef QUENDRA_WRITERS_PPTXWRITER_H
#define QUENDRA_WRITERS_PPTXWRITER_H

#include <cstddef>
#include <string>
#include <vector>

#include "writers/OfficePackage.h"

#include "model/KvPdf.h"

// Folders and program writePptx uses; an empty member takes its default: the resource folder's
// "pptRes.bundle", the per-user support folder, and "zip" from the search path.
using PptxFolders = OfficeFolders;

// Writes the model's pages as a presentation at `destination`. False when anything failed: the
// reason is reported (reportError) and put in *report, and the destination is untouched.
bool writePptx(const KvPdf &model, const std::string &destination, std::string *report = nullptr,
               const PptxFolders &folders = PptxFolders());

// The slide size in points: the first page's size, brought within the sizes a slide may have
// and rounded down to whole EMU.
void pptxSlideSize(const KvPdf &model, double *width, double *height);

// Where a page's content lies on its slide: the page point (x, y) at (dx + scale x,
// dy + scale y); lengths, line widths and font sizes are scaled alike.
struct SlideFit {
  double scale = 1, dx = 0, dy = 0;
  double x(double v) const { return dx + scale * v; }
  double y(double v) const { return dy + scale * v; }
  double length(double v) const { return scale * v; }
};

// The fit of a page on a slide: none for a page of the slide's size (to a whole EMU) or without
// a usable size; otherwise the largest uniform scale that fits the page on the slide, centred.
SlideFit pptxSlideFit(double pageWidth, double pageHeight, double slideWidth, double slideHeight);

// One picture, line shape or table of a page, by its position in the page's list.
struct PptxSlideItem {
  enum Kind { kPicture, kShape, kTable } kind;
  std::size_t index;
  bool operator==(const PptxSlideItem &o) const { return kind == o.kind && index == o.index; }
};

// The order a slide draws the page's pictures, line shapes and tables with cells in: the
// order the page paints them. A table stands at its first ruling, with the pictures made of its
// own rulings (cell fills) just under it. The rendered page of a busy page comes first; line
// shapes and tables whose paint order is not known come after everything else, in that order.
std::vector<PptxSlideItem> pptxPaintOrder(const KvPdfPage &page);

// The package's deck-wide parts, as text.
std::string pptxContentTypesXml(int slideCount);
std::string pptxPresentationXml(int slideCount, const KvPdf &model);
std::string pptxPresentationRelsXml(int slideCount);

// The parts written as files; false with a message in *failure when a file cannot be written.
bool writePptxContentTypes(const std::string &path, int slideCount, std::string *failure);
bool writePptxPresentation(const std::string &path, int slideCount, const KvPdf &model,
                           std::string *failure);
bool writePptxPresentationRels(const std::string &path, int slideCount, std::string *failure);

// Writes "slide<n>.xml" into slidesFolder and "slide<n>.xml.rels" into its "_rels", and copies
// the pictures into mediaFolder as image1, image2, ... counted over the whole deck. A picture
// whose file is missing or neither PNG nor JPEG is reported and left out.
bool writePptxSlides(const std::string &slidesFolder, const std::string &mediaFolder,
                     const KvPdf &model, std::string *failure);

// One slide's elements. `id` is the element's p:cNvPr id (2, 3, ... on each slide); `links` is
// the slide's list of hyperlink targets (relationship "link<i>" for targets[i]); `fit` places the
// page on the slide. A table cell the page does not fill is written without a fill.
int pptxEmu(double points);
std::string colorHex(int color); // 0x00BBGGRR as "RRGGBB"
std::string rgbHex(int red, int green, int blue);
std::string makeImageRelationship(const std::string &fileName, int j);
std::string makePictureShape(int j, const KvPdfImage &image, int id,
                             const SlideFit &fit = SlideFit());
void pathBounds(const KvPdfPathShape &shape, double *minX, double *minY, double *maxX,
                double *maxY);
std::string makeFreeformShape(const KvPdfPathShape &shape, int id,
                              const SlideFit &fit = SlideFit());
// A glyph the text leaves out: its outline filled in its colour, unstroked, over the box of its
// ink; empty for an outline without a box.
std::string makeGlyphOutlineShape(const KvPdfGlyphOutline &outline, int id,
                                  const SlideFit &fit = SlideFit());
std::string makeTableFrame(const KvPdfTable &table, const std::vector<std::string> &links, int id,
                           const SlideFit &fit = SlideFit());
std::string makeTableCellText(const std::vector<KvPdfText *> &texts,
                              const std::vector<std::string> &links,
                              const SlideFit &fit = SlideFit());
std::string makeTextBoxShape(const KvPdfText &text, int k, const std::vector<std::string> &links,
                             int id, const SlideFit &fit = SlideFit());
// A line written in a symbol font takes the font, size and colour of its second word.
void resolveSymbolFont(KvPdfText &text);
// The page's hyperlink targets: URI links with a web scheme, each target once, in order.
std::vector<std::string> pptxLinkTargets(const KvPdfPage &page);

#endif
