/*
 * Builds small PDFs in memory as numbered objects and reads converted text back for comparison.
 * Each PDF builder fills a PdfObjects map whose keys are the object numbers used in the "N 0 R"
 * references, then hands it to buildClassicPdf. The encryption step works on files instead, so a
 * built PDF must be on disk before it is called. On the reading side, output bytes are decoded to
 * UTF-8 first and then searched for the same page lines that were drawn.
 */
#include "ConversionFixtures.h"

#include <unistd.h>

#include <algorithm>

#include "base/Utf8Codec.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/PdfTestFiles.h"

// The extern declaration in the header gives this const array external linkage; without it the
// array would be private to this file. The lines go unescaped into PDF literal strings, so
// parentheses and backslashes must stay out of them.
const char *const kPageLines[3] = {"Alpha first page", "Bravo second page", "Charlie third page"};

std::string threePagePdf() {
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>";
  objects[9] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  for (int i = 0; i < 3; ++i) {
    const std::string content =
        std::string("BT /F1 18 Tf 72 700 Td (") + kPageLines[i] + ") Tj ET\n";
    // Page i is object 3 + i and its content is object 6 + i, so pages take 3 to 5, contents 6 to
    // 8, and the shared font 9.
    objects[3 + i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                     "<< /F1 9 0 R >> >> /Contents " +
                     std::to_string(6 + i) + " 0 R >>";
    // The length includes the content's final newline, which also puts endstream on its own line:
    // 48 bytes for the first page.
    objects[6 + i] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                     "endstream";
  }
  return buildClassicPdf(objects);
}

namespace {

std::string streamObject(const std::string &data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "endstream";
}

} // namespace

std::string mediaBoxPagesPdf(const std::vector<std::string> &mediaBoxes,
                             const std::string &content) {
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  // All pages share this one stream; with empty content it is still written, but no page refers to
  // it.
  objects[3] = streamObject(content);
  std::string kids;
  for (std::size_t i = 0; i < mediaBoxes.size(); ++i) {
    // Page numbers start at 10, clear of objects 1 to 3; four boxes give pages 10 to 13.
    const int page = 10 + static_cast<int>(i);
    kids += std::to_string(page) + " 0 R ";
    objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBoxes[i] +
                    (content.empty() ? "" : " /Contents 3 0 R") + " >>";
  }
  objects[2] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(mediaBoxes.size()) + " >>";
  return buildClassicPdf(objects);
}

std::string mediaBoxesPdf() {
  // The third box names its corners in reverse: it spans 100 to 400 by 100 to 500, so the square
  // at the origin lies outside it. The first and last boxes have no area.
  return mediaBoxPagesPdf({"[0 0 0 0]", "[0 0 300 200]", "[400 500 100 100]", "[0 0 612 0]"},
                          "1 0 0 rg 0 0 50 50 re f\n");
}

std::string fontsWithoutProgramPdf() {
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << "
               "/F1 5 0 R /F2 9 0 R >> >> /Contents 4 0 R >>";
  // Identity-H reads two bytes per code, so the hex string is CIDs 36, 37, 36, which object 8 maps
  // to A, B, A.
  objects[4] = streamObject("BT /F1 40 Tf 20 120 Td <002400250024> Tj ET\n"
                            "BT /F2 40 Tf 20 40 Td (ABA) Tj ET\n");
  objects[5] = "<< /Type /Font /Subtype /Type0 /BaseFont /Arial,Bold /Encoding /Identity-H "
               "/DescendantFonts [6 0 R] /ToUnicode 8 0 R >>";
  objects[6] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial,Bold /CIDSystemInfo "
               "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R "
               "/W [36 [722 722]] >>";
  objects[7] = "<< /Type /FontDescriptor /FontName /Arial,Bold /Flags 32 /FontBBox [-628 -376 "
               "2000 1010] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 165 >>";
  objects[8] = streamObject("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "2 beginbfchar <0024> <0041> <0025> <0042> endbfchar\n"
                            "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  objects[9] = "<< /Type /Font /Subtype /TrueType /BaseFont /MyriadPro-Bold /FirstChar 65 "
               "/LastChar 66 /Widths [656 604] /Encoding /WinAnsiEncoding "
               "/FontDescriptor 10 0 R >>";
  objects[10] = "<< /Type /FontDescriptor /FontName /MyriadPro-Bold /Flags 32 /FontBBox [-163 "
                "-250 1256 989] /ItalicAngle 0 /Ascent 989 /Descent -250 /StemV 152 >>";
  return buildClassicPdf(objects);
}

bool encryptPdf(const std::string &source, const std::string &target, const std::string &user,
                const std::string &owner, std::string *why) {
  if (::access("/usr/bin/qpdf", X_OK) != 0) {
    *why = "qpdf is not installed";
    return false;
  }
  std::string out;
  // qpdf refuses to write RC4 without --allow-weak-crypto, and --use-aes=n selects RC4 at 128
  // bits.
  const int status = runProgram({"/usr/bin/qpdf", "--allow-weak-crypto", "--encrypt", user, owner, "128", "--use-aes=n",
                                 "--", source, target},
                                &out, 60);
  // Any nonzero status counts as failure, including the one qpdf returns for mere warnings.
  if (status != 0) {
    *why = "qpdf failed with status " + std::to_string(status);
    return false;
  }
  return true;
}

std::string decodeUtf16Chunks(const std::string &bytes) {
  std::wstring wide;
  // An odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    unsigned int unit = static_cast<unsigned char>(bytes[i]) << 8 |
                        static_cast<unsigned char>(bytes[i + 1]);
    // Marks are dropped wherever they occur, not just at the start.
    if (unit == 0xFEFF) {
      continue;
    }
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const unsigned int low = static_cast<unsigned char>(bytes[i + 2]) << 8 |
                               static_cast<unsigned char>(bytes[i + 3]);
      // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which needs a wchar_t
      // wider than 16 bits.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    wide.push_back(static_cast<wchar_t>(unit));
  }
  return wideToUtf8(wide);
}

std::vector<std::string> pageLinesIn(const std::string &text) {
  std::vector<std::pair<size_t, std::string>> found;
  for (const char *line : kPageLines) {
    const size_t at = text.find(line);
    // Only the first occurrence counts, so a repeated line is returned once and a missing one is
    // left out.
    if (at != std::string::npos) {
      found.emplace_back(at, line);
    }
  }
  // Pairs sort by offset first, turning kPageLines order into text order.
  std::sort(found.begin(), found.end());
  std::vector<std::string> lines;
  for (const auto &f : found) {
    lines.push_back(f.second);
  }
  return lines;
}
