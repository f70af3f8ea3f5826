// Background images of the web pages: each page's line shapes drawn at 96 pixels per inch on
// white, one PNG file per page.
#ifndef QUENDRA_WRITERS_HTMLBACKGROUND_H
#define QUENDRA_WRITERS_HTMLBACKGROUND_H

#include <string>

class Canvas;
class KvPdf;

// Writes "bg" N ".png" (made unique) into the folder `imagesFolder` (ending with "/") for
// every page N of the model: each side trunc(points * 4 / 3) pixels (at least 1), white, with
// the page's line segments stroked on it. A page whose bitmap the canvas cannot hold (over 2^26 pixels) or
// whose file cannot be written is reported and gets no file; the other pages still get theirs.
// A cancel request (cancelRequested) stops it before the next page. Returns the number of files
// written.
int saveHtmlBackgrounds(const KvPdf &model, const std::string &imagesFolder);

// Writes the canvas as a PNG file; true when the whole file was written.
bool saveImagehtml(const Canvas &canvas, const std::string &path);

#endif
