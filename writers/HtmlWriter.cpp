/*
 * Turns a parsed document into a folder of static web pages: a frameset index, a page list, a
 * toolbar and one file per page, with pictures in "images/" and toolbar art in "templateimg/".
 * writeHtml picks and creates the folder, then writeSite fills it; writeHtmlSite fills a folder
 * named by the caller. In writeSite the folders and backgrounds come before the pages, because the
 * page markup needs the overlays and copied picture names. The files find each other only through
 * fixed names such as "mainFrame" and "page1.html", so a name changed in one generator must change
 * in the others.
 */
#include "writers/HtmlWriter.h"

#include <cstdio>
#include <vector>

#include "base/ErrorReport.h"
#include "base/WqStringFunctions.h"
#include "model/KvPdf.h"
#include "platform/FileOps.h"
#include "platform/UserDefaults.h"
#include "writers/HtmlBackground.h"
#include "writers/HtmlPage.h"

// Holds the folder of the last successful writeHtml with its closing "/", and is empty once a run
// has begun or failed. writeHtmlSite leaves it alone.
std::string lastHtmlFolder;

namespace {

// Starts the navigation and toolbar files. The index needs the Frameset document type instead,
// since it holds frames in place of a body.
const char kTransitionalType[] =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n";

// The resource bundle copied into a site's "templateimg/".
const char kToolbarBundle[] = "templateimg.bundle";

// Creates or truncates the file and writes the text whole.
bool writeTextFile(const std::string &path, const std::string &text) {
  // Binary mode keeps each "\n" as one byte on platforms that would otherwise translate it.
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) {
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that the file is closed even after a short write. It also flushes the
  // buffer, so a full disk may show up only here.
  return std::fclose(f) == 0 && ok;
}

// Copies the picture into "images/"; its name there, "" for one that is missing. False when a
// copy fails.
bool copyPicture(const KvPdfImage *image, const std::string &imagesFolder, std::string *name) {
  *name = image ? GetFileNameFromFullPath(image->path) : std::string();
  // A null image, a name that would mean a folder, and a file that is gone all count as missing,
  // not as failure, so one lost picture does not stop the site.
  if (name->empty() || *name == "." || *name == ".." || !fileExists(image->path)) {
    name->clear();
    return true;
  }
  // The name stays set even when the copy fails, so callers test the result before using it.
  return copyIfExists(imagesFolder + *name, image->path);
}

// Copies the page's pictures into "images/"; a name per picture, "" for one that is missing.
// False when a copy fails.
bool copyPictures(const KvPdfPage &page, const std::string &imagesFolder,
                  std::vector<std::string> *names) {
  for (const KvPdfImage *image : page.images) {
    std::string name;
    if (!copyPicture(image, imagesFolder, &name)) {
      return false;
    }
    // A missing picture still adds its "", which keeps names in step with page.images: a second
    // image of three that is missing gives a name, "", a name. The vector must arrive empty, as
    // names are only appended.
    names->push_back(name);
  }
  return true;
}

// File names are appended straight to the folder, so it must end in "/". On false, whatever was
// already written stays; clearing it up is left to the caller.
bool writeSite(const KvPdf &model, const std::string &folder) {
  std::optional<std::string> resources = resourceDir();
  if (!resources || !cpFiles(folder + "templateimg", *resources + "/" + kToolbarBundle)) {
    return false;
  }
  const std::string images = folder + "images/";
  // The backgrounds and the picture copies below both go into this folder, so it has to be made
  // before them.
  if (!makeDir(images)) {
    return false;
  }
  // The backgrounds come first; a page without one still refers to its name. They take the
  // longest, so a cancel request is looked at between their pages and the site's.
  std::vector<std::vector<HtmlOverlay>> overlays;
  saveHtmlBackgrounds(model, images, &overlays);
  if (cancelRequested()) {
    return false;
  }
  const int pageCount = static_cast<int>(model.pages.size());
  if (!writeTextFile(folder + "index.html", htmlIndexFile()) ||
      !writeTextFile(folder + "nav.html", htmlNavFile(pageCount)) ||
      !writeTextFile(folder + "top.html", htmlTopFile(pageCount))) {
    return false;
  }
  for (int n = 1; n <= pageCount; ++n) {
    if (cancelRequested()) {
      return false;
    }
    // A null entry in the model is written as an empty page, so that the page list has no dead
    // link. The object is static so that the reference below can bind to it without copying a
    // page.
    static const KvPdfPage kEmptyPage;
    const KvPdfPage &page = model.pages[n - 1] ? *model.pages[n - 1] : kEmptyPage;
    std::vector<std::string> names;
    std::string glyphs;
    // The order matters: the copies fill names and glyphs, which the markup then reads. Overlays
    // count from 0 and pages from 1, so page 3 takes overlays[2]; a page past the end of overlays
    // gets an empty list.
    if (!copyPictures(page, images, &names) ||
        (!page.glyphPicture.path.empty() &&
         !copyPicture(&page.glyphPicture, images, &glyphs)) ||
        !writeTextFile(folder + "page" + std::to_string(n) + ".html",
                       htmlPageMarkup(page, n, names,
                                      static_cast<size_t>(n - 1) < overlays.size()
                                          ? overlays[n - 1]
                                          : std::vector<HtmlOverlay>(),
                                      glyphs))) {
      return false;
    }
  }
  return true;
}

} // namespace

// The first row has height 0, so top.html loads without taking space, yet its onload script still
// runs. The toolbar's fold() looks for the second frameset and compares its cols with the exact
// text "7%,*", so nesting and value must stay as they are here.
std::string htmlIndexFile() {
  return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-frameset.dtd\">\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
         "<head>\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
         "<title>Index</title>\n"
         "</head>\n"
         "<frameset rows=\"0,*\" cols=\"*\" frameborder=\"1\" border=\"2\" framespacing=\"1\" "
         "bordercolor=\"#000000\">\n"
         "<frame src=\"top.html\" name=\"topFrame\" id=\"topFrame\" title=\"topFrame\" "
         "scrolling=\"no\" noresize=\"noresize\" />\n"
         "<frameset cols=\"7%,*\" frameborder=\"1\" border=\"2\" framespacing=\"1\">\n"
         "<frame src=\"nav.html\" name=\"leftFrame\" id=\"leftFrame\" title=\"leftFrame\" "
         "scrolling=\"auto\" />\n"
         "<frame src=\"page1.html\" name=\"mainFrame\" id=\"mainFrame\" title=\"mainFrame\" />\n"
         "</frameset>\n"
         "</frameset>\n"
         "<noframes><body>\n"
         "</body></noframes>\n"
         "</html>\n";
}

std::string htmlNavFile(int pageCount) {
  std::string out = kTransitionalType;
  out += "<style type=\"text/css\">\n"
         "a:link {text-decoration: none; color: #0066FF;}\n"
         "a:visited {text-decoration: none; color: #993300;}\n"
         "a:hover {text-decoration: underline; color: #00CCCC;}\n"
         "a:active {text-decoration: none; color: #00CCCC;}\n"
         "</style>\n"
         "</head>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
         "<body  bgcolor=\"#EEEEEE\">\n";
  // The links must match the file names made in writeSite: k = 3 gives page3.html, opened in the
  // index's "mainFrame".
  for (int k = 1; k <= pageCount; ++k) {
    std::string n = std::to_string(k);
    out += "<a href='page" + n + ".html' target=\"mainFrame\">page " + n + "</a>\n";
  }
  out += "<br/><br/></body>\n</html>\n";
  return out;
}

// The toolbar's state is the hidden field curPage. funLeft and funRight only change that number;
// fushBtn then limits it to the page range, sets the arrow pictures and opens the page. With 5
// pages, a step right from 5 writes 6, which fushBtn turns back into 5.
std::string htmlTopFile(int pageCount) {
  const std::string n = std::to_string(pageCount);
  std::string out = kTransitionalType;
  // Backslashes in the script pass through two levels of escaping: four here become two in the
  // file and one in the script's string. In the plain HTML attributes two become one.
  out += "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
         "<head>\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
         "<script type=\"text/javascript\">\n"
         "var pageCount = " + n + ";\n"
         "function mainPage() {\n"
         "  try { return parent.frames[\"mainFrame\"].document.body; } catch (e) { return null; }\n"
         "}\n"
         "function applyZoom(zoom) {\n"
         "  var body = mainPage();\n"
         "  if (body) { body.style.zoom = zoom; }\n"
         "}\n"
         "function fushBtn() {\n"
         "  var current = parseInt(document.getElementById(\"curPage\").value, 10);\n"
         "  var pre = document.getElementById(\"btnPre\");\n"
         "  var next = document.getElementById(\"btnNext\");\n"
         "  if (isNaN(current) || current <= 1) {\n"
         "    current = 1;\n"
         "    pre.src = \"templateimg\\\\pre-dis.png\";\n"
         "    next.src = \"templateimg\\\\next.png\";\n"
         "  } else if (current >= pageCount) {\n"
         "    current = pageCount;\n"
         "    pre.src = \"templateimg\\\\pre.png\";\n"
         "    next.src = \"templateimg\\\\next-dis.png\";\n"
         "  } else {\n"
         "    pre.src = \"templateimg\\\\pre.png\";\n"
         "    next.src = \"templateimg\\\\next.png\";\n"
         "  }\n"
         "  document.getElementById(\"curPage\").value = current;\n"
         "  document.getElementById(\"pageInfo\").value = current + \"/\" + pageCount;\n"
         "  window.open(\"page\" + current + \".html\", \"mainFrame\");\n"
         "}\n"
         "function funLeft() {\n"
         "  var page = document.getElementById(\"curPage\");\n"
         "  page.value = parseInt(page.value, 10) - 1;\n"
         "  fushBtn();\n"
         "}\n"
         "function funRight() {\n"
         "  var page = document.getElementById(\"curPage\");\n"
         "  page.value = parseInt(page.value, 10) + 1;\n"
         "  fushBtn();\n"
         "}\n"
         "function fold() {\n"
         "  var button = document.getElementById(\"btnFold\");\n"
         "  var frames;\n"
         "  try { frames = parent.document.getElementsByTagName(\"frameset\"); } catch (e) { return; }\n"
         "  if (frames.length < 2) { return; }\n"
         "  if (frames[1].cols == \"7%,*\") {\n"
         "    frames[1].cols = \"0,*\";\n"
         "    button.src = \"templateimg\\\\expand.png\";\n"
         "  } else {\n"
         "    frames[1].cols = \"7%,*\";\n"
         "    button.src = \"templateimg\\\\shrink.png\";\n"
         "  }\n"
         "}\n"
         "function setZoom() {\n"
         "  applyZoom(document.getElementById(\"sZoom\").value);\n"
         "}\n"
         "function zoomIn() {\n"
         "  var select = document.getElementById(\"sZoom\");\n"
         "  var zoom = parseInt(select.value, 10);\n"
         "  if (zoom < 200) {\n"
         "    zoom += 25;\n"
         "    applyZoom(zoom + \"%\");\n"
         "    select.value = zoom + \"%\";\n"
         "  }\n"
         "}\n"
         "function zoomOut() {\n"
         "  var select = document.getElementById(\"sZoom\");\n"
         "  var zoom = parseInt(select.value, 10);\n"
         "  if (zoom > 25) {\n"
         "    zoom -= 25;\n"
         "    applyZoom(zoom + \"%\");\n"
         "    select.value = zoom + \"%\";\n"
         "  }\n"
         "}\n"
         "</script>\n"
         "</head>\n"
         "<body onload=\"fushBtn()\" bgcolor=\"#EEEEEE\">\n"
         "<table width=\"437\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">\n"
         "<tr>\n"
         "<td><img id=\"btnFold\" src=\"templateimg\\shrink.png\" alt=\"shrink\" "
         "onclick=\"fold()\" /></td>\n"
         "<td><img id=\"btnPre\" src=\"templateimg\\pre.png\" alt=\"perPage\" "
         "onclick=\"funLeft()\" /></td>\n"
         "<td><img id=\"btnNext\" src=\"templateimg\\next.png\" alt=\"nextPage\" "
         "onclick=\"funRight()\" /></td>\n"
         "<td align=\"center\"><input type=\"text\" id=\"pageInfo\" size=\"10\" value=\"1/" +
         n + "\" style=\"text-align:center\" /></td>\n"
         "<td><img src=\"templateimg\\zoomout.png\" alt=\"smallView\" onclick=\"zoomOut()\" "
         "/></td>\n"
         "<td><img src=\"templateimg\\zoomin.png\" alt=\"bigView\" onclick=\"zoomIn()\" /></td>\n"
         "<td><select name=\"sZoom\" id=\"sZoom\" onchange=\"setZoom()\">\n";
  // These values must match the steps of zoomIn and zoomOut, which move by 25 between 25 and 200
  // and select the result by its text: from "100%", parseInt gives 100 and zooming in selects
  // "125%".
  static const char *const kZooms[] = {"25%", "50%", "75%", "100%", "125%", "150%", "175%", "200%"};
  for (const char *zoom : kZooms) {
    out += std::string("<option value=\"") + zoom + "\"" +
           (std::string(zoom) == "100%" ? " selected=\"selected\"" : "") + ">" + zoom +
           "</option>\n";
  }
  // curPage starts at 1, so the onload call of fushBtn opens page1.html, the page the index also
  // names first.
  out += "</select></td>\n"
         "</tr>\n"
         "</table>\n"
         "<input type=\"hidden\" id=\"curPage\" value=\"1\" />\n"
         "</body>\n"
         "</html>\n";
  return out;
}

bool writeHtmlSite(const KvPdf &model, const std::string &site) {
  // The empty test comes first because back() must not be called on an empty string.
  if (site.empty() || site.back() != '/') {
    return writeSite(model, site + "/");
  }
  return writeSite(model, site);
}

// The site goes beside dstPath, in a folder named after its title. siteFolder may be null, and is
// set only on success.
bool writeHtml(const KvPdf &model, const std::string &dstPath, std::string *siteFolder) {
  lastHtmlFolder.clear();
  // No separator is added between directory and title, so the directory part must bring its own
  // "/": "/out/" and "report" give "/out/report_html".
  std::optional<std::string> folder =
      RenamePathIfExist(GetDirFromFullPath(dstPath) + GetTitleFromFullPath(dstPath) + "_html");
  if (!folder || !makeDir(*folder)) {
    reportError(-1, "Cannot create the web site folder for '%s'", dstPath.c_str());
    return false;
  }
  const std::string site = *folder + "/";
  if (!writeSite(model, site)) {
    // A cancelled run also comes back as false, but the user asked for it, so it is not reported
    // as an error.
    if (!cancelRequested()) {
      reportError(-1, "Cannot write the web site '%s'", folder->c_str());
    }
    // Removes the partly written site after a failure and after a cancel alike.
    removeItem(*folder);
    return false;
  }
  lastHtmlFolder = site;
  if (siteFolder) {
    *siteFolder = site;
  }
  return true;
}
