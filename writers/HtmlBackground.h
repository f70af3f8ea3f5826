// Background images of the web pages: each page's line shapes drawn at 96 pixels per inch on
// white, one PNG file per page; lines painted after one of the page's pictures go into
// transparent pictures of their own, placed above it.
#ifndef QUENDRA_WRITERS_HTMLBACKGROUND_H
#define QUENDRA_WRITERS_HTMLBACKGROUND_H

#include <cstddef>
#include <string>
#include <vector>

class Canvas;
class KvPdf;
class KvPdfPage;

// A transparent picture of the line shapes painted between two pictures of a page.
struct HtmlOverlay {
  std::size_t afterPicture = 0; // placed after this many of the page's pictures (list order)
  long x = 0, y = 0;            // top-left corner in pixels of the page
  long width = 0, height = 0;   // pixels
  std::string name;             // its file in the site's "images/"
};

// For each line shape of the page, the number of its pictures (from the first, in list order,
// which is paint order) that it is drawn over: at least up to the last picture painted before
// it (a lower sequence) whose box meets the shape's, and below the first picture painted after
// it that meets it. 0: the page background holds it. Shapes that must rise share as few
// places as will do.
std::vector<std::size_t> htmlShapeLayers(const KvPdfPage &page);

// Writes "bg" N ".png" (made unique) into the folder `imagesFolder` (ending with "/") for
// every page N of the model: each side trunc(points * 4 / 3) pixels (at least 1), white, with
// the page's line segments of layer 0 stroked on it. A page whose bitmap the canvas cannot
// hold (over 2^26 pixels) or whose file cannot be written is reported and gets no file; the
// other pages still get theirs. The shapes of each later layer are drawn the same way into
// one transparent picture over their box, "bg" N "_" layer ".png" (made unique), listed in
// `overlays` (when given: one list per page) for the page file to place. A cancel request
// (cancelRequested) stops it before the next page. Returns the number of backgrounds written.
int saveHtmlBackgrounds(const KvPdf &model, const std::string &imagesFolder,
                        std::vector<std::vector<HtmlOverlay>> *overlays = nullptr);

// Writes the canvas as a PNG file; true when the whole file was written.
bool saveImagehtml(const Canvas &canvas, const std::string &path);

#endif
