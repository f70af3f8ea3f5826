// The PowerPoint writer: the model becomes a ".pptx" package, one free-form slide per page
// holding the page's pictures, line shapes, tables and text lines (drawn in that order) at their
// page positions. The package is made from the template bundle "pptRes.bundle" through
// writeOfficePackage.
//
// Lengths become EMU as pptxEmu(v) = v × 9525 × 4 ÷ 3 (in double, truncated toward zero,
// saturated to int); line widths as v × 13229. Values the schema bounds (slide size, font size,
// line width, extents) are clamped into range.
#ifndef QUENDRA_WRITERS_PPTXWRITER_H
#define QUENDRA_WRITERS_PPTXWRITER_H

#include <string>

#include "writers/OfficePackage.h"
#include <vector>

#include "model/KvPdf.h"

// Folders and program writePptx uses; an empty member takes its default: the resource folder's
// "pptRes.bundle", the per-user support folder, and "zip" from the search path.
using PptxFolders = OfficeFolders;

// Writes the model's pages as a presentation at `destination`. False when anything failed: the
// reason is reported (reportError) and put in *report, and the destination is untouched.
bool writePptx(const KvPdf &model, const std::string &destination, std::string *report = nullptr,
               const PptxFolders &folders = PptxFolders());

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
// the slide's list of hyperlink targets (relationship "link<i>" for targets[i]).
int pptxEmu(double points);
std::string colorHex(int color); // 0x00BBGGRR as "RRGGBB"
std::string rgbHex(int red, int green, int blue);
std::string makeImageRelationship(const std::string &fileName, int j);
std::string makePictureShape(int j, const KvPdfImage &image, int id);
void pathBounds(const KvPdfPathShape &shape, double *minX, double *minY, double *maxX,
                double *maxY);
std::string makeFreeformShape(const KvPdfPathShape &shape, int id);
std::string makeTableFrame(const KvPdfTable &table, const std::vector<std::string> &links, int id);
std::string makeTableCellText(const std::vector<KvPdfText *> &texts,
                              const std::vector<std::string> &links);
std::string makeTextBoxShape(const KvPdfText &text, int k, const std::vector<std::string> &links,
                             int id);
// A line written in a symbol font takes the font, size and colour of its second word.
void resolveSymbolFont(KvPdfText &text);
// The page's hyperlink targets: URI links with a web scheme, each target once, in order.
std::vector<std::string> pptxLinkTargets(const KvPdfPage &page);

#endif
