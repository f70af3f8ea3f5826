// Appearances drawn for the text and choice fields of a form whose widgets do not show their
// values (filled by a script that wrote no appearance, or with "NeedAppearances" set): the
// field's value laid out in its widget with the font, size and colour of its default
// appearance string "DA", in the form's resources "DR", over the widget's background and
// border colours ("MK"). A single line stands with its capitals centred in the box, as form
// producers and viewers draw it; the lines of a multi-line field or a list box from the top.
#ifndef QUENDRA_GFX_FIELDAPPEARANCE_H
#define QUENDRA_GFX_FIELDAPPEARANCE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

class DocCatalog;
class FormAnnotation;
class GfxFont;
class PdfDict;
class PdfObject;
class XrefTable;

class FieldAppearanceMaker {
public:
  // One maker serves the annotations of one page; `catalog` (may be null) gives the form and
  // keeps the reports to one per document.
  FieldAppearanceMaker(XrefTable *xref, DocCatalog *catalog);
  ~FieldAppearanceMaker();
  FieldAppearanceMaker(const FieldAppearanceMaker &) = delete;
  FieldAppearanceMaker &operator=(const FieldAppearanceMaker &) = delete;

  // Gives the annotation (one whose fieldToDraw() is set) an appearance drawn from its field
  // and the catalog's form.
  void make(FormAnnotation *annotation);
  // Gives the annotation an appearance drawn from `field` (its entries or its parents'), the
  // form dictionary `acroForm` (may be null) giving the defaults. Characters its font lacks and
  // lines its box cannot hold are left out and reported, once per field and document.
  void make(FormAnnotation *annotation, PdfDict *field, PdfDict *acroForm);

  // One character of a font: its code bytes and advance per unit of font size.
  struct Glyph {
    std::string bytes;
    double advance;
  };

  // A font's codes by Unicode value and the heights a field's lines are placed by, per unit
  // of font size.
  struct FontCodes {
    std::shared_ptr<GfxFont> font;
    std::map<unsigned int, Glyph> byUnicode;
    double ascent = 0;
    double descent = 0;
    double capHeight = 0;
  };

private:
  // The codes of the font under `tag` in the resource font dictionary `fontDict`, or, with a
  // null dictionary, of the standard font `tag` stands for; null when the font does not build.
  FontCodes *fontFor(PdfDict *fontDict, const std::string &tag);
  // The font dictionary of the base-14 font `base` that appearances of the document share
  // (GfxFontCache::standardFont), so that its font is built and loaded once.
  void standardFontDict(const char *base, PdfObject *dict);
  void report(const std::string &text);
  // Reports the characters of the field's value that the font lacks.
  void reportMissing(const std::string &field, const FontCodes &codes, int missing, int total);

  XrefTable *xref;
  DocCatalog *catalog;
  std::map<std::string, std::unique_ptr<FontCodes>> fonts; // by font object or standard name
};

#endif
