/*
 * Builds, as text, a one-page PDF whose line is set in an Arial that is not embedded. pagePdf
 * takes objects 10 to 13 from fontObjects, adds the catalog, page tree, page and contents as 1 to
 * 4, and hands the set to buildClassicPdf. The object numbers are written out inside the
 * dictionaries ("13 0 R"), so renumbering an object means changing its references too. The
 * encoding gets its CIDs from arialGlyph while "/W" lists kAsciiWidths directly; both rest on the
 * table starting at the space, CID 3.
 */
#include "fonts/support/UnicodeCodedArial.h"

#include <cstdio>

namespace unicodecoded {

namespace {

// Arial's advance widths of U+0020 to U+007E, in thousandths of an em.
const int kAsciiWidths[95] = {
    278, 278, 355, 556, 556, 889, 667,  191, 333, 333, 389, 584, 278, 333, 278, 278, // ' ' - '/'
    556, 556, 556, 556, 556, 556, 556,  556, 556, 556,                               // '0' - '9'
    278, 278, 584, 584, 584, 556, 1015,                                              // ':' - '@'
    667, 667, 722, 722, 667, 611, 778,  722, 278, 500, 667, 556, 833,                // 'A' - 'M'
    722, 778, 667, 778, 722, 667, 611,  722, 667, 944, 667, 667, 611,                // 'N' - 'Z'
    278, 278, 278, 469, 556, 333,                                                    // '[' - '`'
    556, 556, 500, 556, 556, 278, 556,  556, 222, 222, 500, 222, 833,                // 'a' - 'm'
    556, 556, 556, 556, 333, 500, 278,  556, 500, 722, 500, 500, 500,                // 'n' - 'z'
    334, 260, 334, 584};                                                             // '{' - '~'

// Keeps the low 16 bits, so the result is six characters and fits buf with its terminator: 0x43
// gives "<0043>".
std::string hex4(unsigned int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "<%04X>", value & 0xFFFF);
  return buf;
}

// "/Length" counts the data alone, without the line break before "endstream".
std::string stream(const std::string &data, const std::string &entries) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

std::string encodingCMap(CMapForm form) {
  std::string entries;
  if (form == CMapForm::kBfChar) {
    // The blocks start at 0x20, 0x48 and 0x70 and hold 40, 40 and 15 entries; the last is cut at
    // 0x7E.
    for (int first = 0x20; first <= 0x7E; first += 40) {
      const int last = first + 39 < 0x7E ? first + 39 : 0x7E;
      entries += std::to_string(last - first + 1) + " beginbfchar\n";
      for (int u = first; u <= last; ++u) {
        entries += hex4(static_cast<unsigned int>(u)) + " " +
                   hex4(arialGlyph(static_cast<char>(u)).cid) + "\n";
      }
      entries += "endbfchar\n";
    }
  } else {
    // One range is enough because the CIDs rise with the codes: 0x20 is CID 3 and 0x7E is CID 97.
    entries = "1 beginbfrange\n<0020> <007E> " + hex4(arialGlyph(' ').cid) + "\nendbfrange\n";
  }
  return "/CIDInit /ProcSet findresource begin\n"
         "12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
         "/CMapName /Arial-Unicode-H def\n/CMapType 1 def\n"
         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
         entries + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
}

} // namespace

Glyph arialGlyph(char c) {
  // The cast makes bytes from 0x80 up 128 to 255 whatever the sign of char, and they get CID 0
  // below. 'C' (67) gives CID 38 and width 722.
  const int u = static_cast<unsigned char>(c);
  if (u < 0x20 || u > 0x7E) {
    return {0, kNotdefWidth};
  }
  return {static_cast<unsigned int>(u - 29), kAsciiWidths[u - 0x20]};
}

PdfObjects fontObjects(CMapForm form) {
  // CID 0 has its own entry, and one run covers CIDs 3 to 97. CIDs 1 and 2 are left to "/DW".
  std::string widths = "0 [" + std::to_string(kNotdefWidth) + "] 3 [";
  for (int w : kAsciiWidths) {
    widths += std::to_string(w) + " ";
  }
  widths += "]";
  return {
      {10, "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding 13 0 R "
           "/DescendantFonts [11 0 R] /ToUnicode /Identity-H >>"},
      {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry "
           "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R /DW 478.5 /W [" +
               widths + "] >>"},
      {12, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 1040] "
           "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>"},
      {13, stream(encodingCMap(form), "/Type /CMap /CMapName /Arial-Unicode-H /CIDSystemInfo << "
                                      "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >>")},
  };
}

std::string hexCodes(const std::string &text) {
  std::string out = "<";
  for (char c : text) {
    const std::string code = hex4(static_cast<unsigned char>(c));
    // Drops the brackets hex4 adds, so that one pair encloses the whole string: "Ch" gives
    // "<00430068>".
    out += code.substr(1, 4);
  }
  return out + ">";
}

std::string pagePdf(CMapForm form, const std::string &text) {
  PdfObjects objects = fontObjects(form);
  char content[64];
  std::snprintf(content, sizeof content, "BT /F1 %g Tf %g %g Td ", kFontSize, kLineX, kBaseline);
  const std::string contents = content + hexCodes(text) + " Tj ET";
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  char box[64];
  std::snprintf(box, sizeof box, "[0 0 %g %g]", kPageWidth, kPageHeight);
  objects[3] = std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box +
               " /Resources << /Font << /F1 10 0 R >> >> /Contents 4 0 R >>";
  objects[4] = stream(contents, "");
  return buildClassicPdf(objects);
}

} // namespace unicodecoded
