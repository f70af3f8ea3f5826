// Page drawers of the driver that no conversion calls: a page of the content model drawn as a
// PNG picture, the texts of a page inside a rectangle, a picture file read into a canvas.
#ifndef QUENDRA_CONVERT_PAGEDRAWERS_H
#define QUENDRA_CONVERT_PAGEDRAWERS_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/ExportWord.h"
#include "model/KvPdf.h"
#include "platform/Canvas.h"

// A canvas holding the picture of a PNG file; null for no path or an unreadable file.
std::unique_ptr<Canvas> loadImageFromFile(const std::string &path);

// Draws page `pageIndex` of the model into a white bitmap of the page's size (one pixel per
// point): its pictures at their boxes, its shapes filled or stroked in their colour and line
// width, its texts in their colour, font and size; written as PNG to `pngPath`. False when the
// page does not exist or the file cannot be written.
bool drawModelPageImage(const KvPdf &model, int pageIndex, const std::string &pngPath);

// The same drawing, saved in the folder of the request's output path + title + "_image/" as
// "<title>.png" made unique; writes the folder part, extension and title to the console log.
// The written path, or nothing.
std::optional<std::string> DrawImagePage(const KvPdf &model, int pageIndex,
                                         const EXP_WORD_PARAM &request);

// The texts of a page whose boxes lie strictly inside the rectangle, in the page's text order.
std::string collectTextInRect(const KvPdf &model, int pageIndex, double x0, double y0,
                              double x1, double y1);

// The outlines of a string's glyphs in a font family and size, starting at the point (20, 20).
std::vector<PathElement> makePathFromString(const std::string &text, const std::string &family,
                                            double size);

// A PDF drawing context of the media box's size writing to the file at `path`; null when the
// path is empty or the file cannot be made. The page is written when the context is destroyed.
std::unique_ptr<Canvas> createPdfContextForUrl(double width, double height,
                                               const std::string &path);
// The same context; Cairo's PDF surface writes through its own output stream.
std::unique_ptr<Canvas> createPdfContextViaConsumer(double width, double height,
                                                    const std::string &path);

// Draws the test page (612 x 792 points: a red rectangle 200 x 100 and a half-transparent blue
// rectangle 100 x 200 at the origin) into `path` + "test.pdf" and as PNG into `path` +
// "text.png". False when either cannot be written.
bool doPDFTest(const std::string &path);

int returnOne();

#endif
