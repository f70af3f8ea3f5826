// The markup of one web page of the site: pictures, the outlines of glyphs the text leaves out,
// text blocks and tables placed absolutely over the page's background image.
#ifndef QUENDRA_WRITERS_HTMLPAGE_H
#define QUENDRA_WRITERS_HTMLPAGE_H

#include <string>
#include <vector>

#include "model/KvPdf.h"
#include "writers/HtmlBackground.h"

// "%.2f" (decimals 2) or "%f" (decimals 6) of the C locale, whatever the process locale.
std::string htmlNumber(double value, int decimals);

// The generic CSS family that stands in for the font where a browser does not have it:
// "monospace" for fixed-pitch names (Courier and the like), "serif" for names of fonts with
// serifs (Times and the like, Chinese Song and Japanese Mincho), "sans-serif" for any other.
const char *genericFontFamily(const std::string &fontName);

// True for the fonts whose lines are written word by word: "Webdings", "Wingdings",
// "Wingdings 2" and "Wingdings 3".
bool isSymbolFont(const KvPdfText &text);

// An anchor to the URL (percent-encoded, then escaped) around the escaped text.
std::string makeHtmlLink(const std::string &url, const std::wstring &text);

// The content of a table cell: its texts with line-break and space prefixes, in spans sized
// in pixels, each linked to the first web link of `links` around its baseline and centre.
std::string htmlCellContent(const KvPdfTableCell &cell, const std::vector<KvPdfLink> &links);

// The page file of page `number`. pictureNames holds, for each of the page's images, the
// name of its copy in "images/", or "" for a picture that is not there (it gets no img).
// Each overlay is placed among the pictures after the number of them it names. The picture of
// the glyphs the text leaves out (glyphPictureName in "images/", "" for none) and their
// outlines lie over the pictures, under the text.
std::string htmlPageMarkup(const KvPdfPage &page, int number,
                           const std::vector<std::string> &pictureNames,
                           const std::vector<HtmlOverlay> &overlays = {},
                           const std::string &glyphPictureName = std::string());

#endif
