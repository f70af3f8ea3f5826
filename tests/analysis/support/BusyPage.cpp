/*
 * Writes a one-page PDF in memory: loops build the content stream as text, and buildClassicPdf
 * makes a file of it and the five objects around it.
 */
#include "analysis/support/BusyPage.h"

#include "pdf/support/PdfTestFiles.h"

std::string busyPagePdf(int lines, int images, const std::string &extraContent) {
  std::string content = extraContent + "\n0.5 w\n";
  for (int k = 0; k < lines; ++k) {
    const std::string y = std::to_string(770 - (k % 700));
    content += "72 " + y + " m 300 " + y + " l S\n";
  }
  for (int k = 0; k < images; ++k) {
    // Ten to a row: image 10 starts the second row at (320, 480). Without q and Q the matrices
    // would add up.
    content += "q 10 0 0 10 " + std::to_string(320 + (k % 10) * 20) + " " +
               std::to_string(500 - (k / 10) * 20) + " cm /Im1 Do Q\n";
  }
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
               "5 0 R >> /XObject << /Im1 6 0 R >> >> /Contents 4 0 R >>";
  objects[4] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream";
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  objects[6] = "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Length 12 >>\nstream\n" +
               std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x80\x80\x80", 12) +
               "\nendstream";
  return buildClassicPdf(objects);
}
