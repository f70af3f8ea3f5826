// The web-site target: a folder "<title>_html" with a frameset (index.html), a page list
// (nav.html), a toolbar (top.html), one page file per page and the pictures and page
// backgrounds in "images/".
#ifndef QUENDRA_WRITERS_HTMLWRITER_H
#define QUENDRA_WRITERS_HTMLWRITER_H

#include <string>

class KvPdf;

// The folder of the last site written, with a trailing "/"; empty after a failed one. Touched
// only by the converting thread.
extern std::string lastHtmlFolder;

// Writes the site of the model for the output path dstPath (UTF-8; only its folder and title
// are used, no file of that name is written). The site folder is made unique with "(n)". The
// toolbar images come from "templateimg.bundle" in the resource folder.
//
// False when the folder, a site file or a picture copy cannot be made, or when a cancel was
// requested (cancelRequested) while the site was written; the folder is then removed again.
// *siteFolder (when given) receives the folder with its trailing "/".
bool writeHtml(const KvPdf &model, const std::string &dstPath, std::string *siteFolder = nullptr);

// Writes the site into the existing empty folder `site` (with its trailing "/"), as writeHtml
// does, for a caller that gives the folder its final name itself. False when a site file or a
// picture copy cannot be made, or at a cancel request; what was written stays for the caller to
// remove. Leaves lastHtmlFolder alone.
bool writeHtmlSite(const KvPdf &model, const std::string &site);

// The fixed files of a site of pageCount pages.
std::string htmlIndexFile();
std::string htmlNavFile(int pageCount);
std::string htmlTopFile(int pageCount);

#endif
