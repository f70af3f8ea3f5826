// The page-content model: the document, its pages, their text lines, words and pictures.
// Geometry is in points with y growing downward from the page top; a colour is 0x00BBGGRR.
// Text is kept twice: UTF-8 bytes in a std::string and code points in a std::wstring.
#ifndef QUENDRA_MODEL_KVPDF_H
#define QUENDRA_MODEL_KVPDF_H

#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/KvPdfRecords.h"

class KvPdf;

// A name many model objects hold: copies share one unchanging string. Reads as a const
// std::string; assigning a value gives this holder a string of its own.
class KvPdfSharedName {
public:
  KvPdfSharedName() = default;
  KvPdfSharedName(const std::string &value);
  KvPdfSharedName(const char *value);

  const std::string &str() const { return value ? *value : emptyName(); }
  operator const std::string &() const { return str(); }
  const char *c_str() const { return str().c_str(); }
  bool empty() const { return str().empty(); }
  std::size_t size() const { return str().size(); }
  void clear() { value.reset(); }

  friend bool operator==(const KvPdfSharedName &a, const KvPdfSharedName &b) {
    return a.value == b.value || a.str() == b.str();
  }
  friend bool operator==(const KvPdfSharedName &a, const std::string &b) { return a.str() == b; }
  friend bool operator==(const std::string &a, const KvPdfSharedName &b) { return a == b.str(); }
  friend bool operator==(const KvPdfSharedName &a, const char *b) { return a.str() == b; }
  friend bool operator==(const char *a, const KvPdfSharedName &b) { return b.str() == a; }
  template <typename T> friend bool operator!=(const KvPdfSharedName &a, const T &b) {
    return !(a == b);
  }
  friend std::ostream &operator<<(std::ostream &out, const KvPdfSharedName &name);

private:
  static const std::string &emptyName();
  std::shared_ptr<const std::string> value; // null: the empty name
};

// One word of a text line.
class KvPdfSubText {
public:
  KvPdfSubText() = default;
  KvPdfSubText(const KvPdfSubText &) = default;
  KvPdfSubText(KvPdfSubText &&) = default;
  KvPdfSubText &operator=(const KvPdfSubText &) = default;
  KvPdfSubText &operator=(KvPdfSubText &&) = default;
  virtual ~KvPdfSubText() = default;

  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  std::wstring wideText;
  std::string text;
  KvPdfSharedName fontName; // normalised
  double fontSize = 0;  // points, not truncated
  // y of its baseline (x for a word turned a quarter).
  double baseline = 0;
  int color = 0;
  bool bold = false, italic = false;
  // The next character came in another font: no space separates this word from the next.
  bool fontBreak = false;
  // Otherwise the spaces that follow it: those of a run drawn between it and the next word (a
  // listing's columns), else 1.
  int spacesAfter = 1;
  int linkIndex = -1; // index into the page's links, -1 for none
  // The page does not show it: painted in text render mode 3 (a scan's recognised text), or
  // wholly covered by an opaque picture or fill painted after it.
  bool invisible = false;
  // Its characters advance along the page's x axis (upright or upside down), neither turned a
  // quarter nor slanted.
  bool horizontal = true;
  // Its characters read right to left (its text is in reading order).
  bool rightToLeft = false;
  // Of a horizontal word: the left and right x of the glyph each character of wideText comes
  // from, two entries per character in wideText's order. Empty where they are not known, and
  // for a word of one character (its box is its glyph's).
  std::vector<float> charBounds;
};

// One laid-out text line fragment with its words.
class KvPdfText {
public:
  KvPdfText() = default;
  KvPdfText(const KvPdfText &) = default;
  KvPdfText(KvPdfText &&) = default;
  KvPdfText &operator=(const KvPdfText &) = default;
  KvPdfText &operator=(KvPdfText &&) = default;
  virtual ~KvPdfText() = default;

  // Truncated baseline first, then xMin. Texts equal in both are equivalent.
  bool operator<(const KvPdfText &other) const;

  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int column = 0; // first character cell in the physical text layout
  std::string text;
  std::wstring wideText;
  std::vector<KvPdfSubText> words; // line order
  KvPdfSharedName fontName;        // of the first word
  int fontSize = 0;                // of the first word, truncated toward zero
  int color = 0;
  bool bold = false, italic = false;
  double baseline = 0;
  // A column of vertical writing standing on the page: its text reads top to bottom, its glyphs
  // upright.
  bool verticalWriting = false;
  // The line reads as a right-to-left paragraph: its text and words are in reading order.
  bool rightToLeft = false;
  // The angle its baseline runs at on the page, in degrees counter-clockwise from the x axis
  // (-180 to 180): 0 for most lines, 90, -90 or 180 for a line turned a quarter or upside down
  // (whose box is the one it covers on the page), any other for a line at an angle (whose box
  // and words' boxes are its own, turned upright about its middle).
  double angle = 0;
  // The line's own box upright, as long as the line and as tall as its glyphs, its middle where
  // the line's middle stands on the page: turned by `angle` about its middle, it covers the line
  // as the page shows it.
  void uprightBox(double *x0, double *y0, double *x1, double *y1) const;
  // Written by the Word composer.
  bool inGrid = false;
  int gridColumn = 0; // 0-based
  int gridIndex = 0;  // 1-based grid number on the page
  bool outsideGrid = false;
  // A note in the margin beside a paragraph: written apart from the page's flow, where it stands.
  bool marginNote = false;
  // A line at an angle whose box overlaps another such line's (a chart's axis labels): written
  // whole in a text box where it stands, apart from the page's flow.
  bool crowdedAtAngle = false;
  bool columnBreak = false;
  bool inTable = false;
  bool placed = false;
  // linkRuns holds the whole text as linked and plain pieces.
  bool hasLinks = false;
  std::vector<KvPdfLinkRun> linkRuns;
};

// One picture file placed on a page; (x, y) is its top-left corner.
class KvPdfImage {
public:
  KvPdfImage() = default;
  KvPdfImage(const KvPdfImage &) = default;
  KvPdfImage &operator=(const KvPdfImage &) = default;
  virtual ~KvPdfImage() = default;

  double x = 0, y = 0, width = 0, height = 0;
  int sequence = 0;       // paint order of the graphics it was made from
  std::string path;       // PNG file
  bool wholePage = false; // the rendered page of a busy page, kept over others of its sequence
};

// One converted page. It owns the objects of texts, freeTexts, tableTexts and images.
class KvPdfPage {
public:
  KvPdfPage() = default;
  KvPdfPage(const KvPdfPage &) = delete;
  KvPdfPage &operator=(const KvPdfPage &) = delete;
  virtual ~KvPdfPage();

  KvPdf *owner = nullptr;
  std::vector<KvPdfText *> texts;
  std::vector<KvPdfText *> freeTexts; // positioned frames of the Word composer
  std::vector<KvPdfImage *> images;   // paint order
  std::vector<KvPdfPathShape> shapes;
  std::vector<KvPdfGlyphOutline> glyphOutlines; // paint order
  // The glyphs the text leaves out, drawn as one transparent picture where there are too many
  // to keep as outlines; an empty path: none. It lies over the page's other pictures.
  KvPdfImage glyphPicture;
  std::vector<KvPdfTable> tables;
  std::vector<KvPdfLink> links;
  double width = 0, height = 0;
  std::vector<KvPdfColumnGrid> grids;
  double columnLeft[kKvPdfMaxColumns] = {};
  double columnRight[kKvPdfMaxColumns] = {};
  int gridCount = 0;
  // Texts taken out of `texts` because they lie in table cells. The cells only refer to them;
  // the page frees each once, whatever number of cells holds it.
  std::vector<KvPdfText *> tableTexts;
};

// The document: output paths, the registries of font names and colours, and the pages.
class KvPdf {
public:
  // No pages, no font names, the colour set {0}.
  KvPdf();
  KvPdf(const KvPdf &) = delete;
  KvPdf &operator=(const KvPdf &) = delete;
  virtual ~KvPdf();

  // Register a value once; both return 0. A null name is ignored.
  int addFontName(const char *name);
  int addColor(int color);
  // 0-based position in ascending order; the set's size for a value that is not in it.
  int fontIndex(const char *name) const;
  int colorIndex(int color) const;
  // The document's one shared copy of a font name, made on first use. Registers nothing.
  KvPdfSharedName sharedFontName(const char *name);

  // Writes the model as a Word (rich-text) document to outputPath: 0, or -1 when the file
  // could not be written. Lays the pages out first (grid fields, free texts, text order).
  // A page's words, text forms, grids and shapes are freed once the document holds the page;
  // the text objects stay. Defined by the Word writer (writers/).
  int writeWordDocument();

  std::string textFilePath; // the name the text device was created with
  std::string outputPath;   // the output document
  std::set<std::string> fontNames;
  std::set<int> colors; // always holds 0 (black)
  std::vector<KvPdfPage *> pages;
  std::map<std::string, KvPdfSharedName, std::less<>> sharedFontNames;
  // Set through the text device; nothing reads them.
  int reservedValue = 0;
  std::string reservedText;
};

// Copies every member of source into target except hasLinks and linkRuns, which target keeps.
void copyTextFields(const KvPdfText *source, KvPdfText *target);

#endif
