// Constructs of real-world files that other readers take without complaint, through the
// program as a user runs it: text after inline images of every filter, whatever their decoders
// read ahead; pictures the decoders cannot decode reported, and valid ones quiet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/support/ProgramTest.h"
#include "convert/support/ConversionFixtures.h"
#include "pdf/support/InlineImagePayloads.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

using Lines = std::vector<std::string>;

// One page per payload and count of white-space bytes (0 to 8) before "EI": a line of text, the
// inline image, and the line "After <payload> <count>".
std::string inlineImagePages(const std::vector<InlineImagePayload> &payloads, Lines *afterLines) {
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  std::string kids;
  int pages = 0;
  for (const InlineImagePayload &payload : payloads) {
    for (int spaces = 0; spaces <= 8; ++spaces) {
      const int page = 10 + 2 * pages++;
      const std::string after = "After " + payload.name + " " + std::to_string(spaces);
      afterLines->push_back(after);
      const std::string content = "BT /F1 12 Tf 50 250 Td (Before the image) Tj ET\n"
                                  "q 100 0 0 100 50 120 cm " +
                                  inlineImageOperators(payload, spaces) +
                                  " Q\nBT /F1 12 Tf 50 60 Td (" + after + ") Tj ET\n";
      kids += std::to_string(page) + " 0 R ";
      objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font "
                      "<< /F1 3 0 R >> >> /Contents " +
                      std::to_string(page + 1) + " 0 R >>";
      objects[page + 1] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream";
    }
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return buildClassicPdf(objects);
}

// The words of a rich-text file: the text of its innermost groups without control words
// ("{After }"), separated by single spaces.
std::string rtfWords(const std::string &rtf) {
  std::string words;
  size_t open = std::string::npos;
  for (size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '{') {
      open = i;
    } else if (c == '\\') {
      open = std::string::npos;
    } else if (c == '}' && open != std::string::npos) {
      for (size_t j = open + 1; j < i; ++j) {
        const bool space = rtf[j] == ' ' || rtf[j] == '\n';
        if (!space) {
          words += rtf[j];
        } else if (!words.empty() && words.back() != ' ') {
          words += ' ';
        }
      }
      if (!words.empty() && words.back() != ' ') {
        words += ' ';
      }
      open = std::string::npos;
    }
  }
  return words;
}

class RealWorldInput : public ProgramTest {};

// The text after each image reaches the plain-text and the Word output.
TEST_F(RealWorldInput, TextAfterInlineImagesOfEveryFilter) {
  const std::vector<InlineImagePayload> payloads = inlineImagePayloads();
  ASSERT_EQ(payloads.size(), 8u);
  Lines afterLines;
  const std::string pdf = dir.write("in/images.pdf", inlineImagePages(payloads, &afterLines));
  std::string output;
  ASSERT_EQ(run({"--to", "text", "--quiet", "--output-dir", out, pdf}, &output), 0) << output;
  ASSERT_EQ(run({"--to", "word", "--quiet", "--output-dir", out, pdf}, &output), 0) << output;
  const std::string text = decodeUtf16Chunks(readFile(out + "/images.txt"));
  const std::string word = rtfWords(readFile(out + "/images.doc"));
  Lines lostInText, lostInWord;
  for (const std::string &line : afterLines) {
    if (text.find(line) == std::string::npos) {
      lostInText.push_back(line);
    }
    if (word.find(line) == std::string::npos) {
      lostInWord.push_back(line);
    }
  }
  EXPECT_EQ(lostInText, Lines{});
  EXPECT_EQ(lostInWord, Lines{});
}

// A one-page document showing `line` in Helvetica through the font resource `fontName`, with
// the content stream's dictionary `contentDict` ("%d" stands for the true length).
std::string onePagePdf(const std::string &line, const std::string &fontName,
                       const std::string &contentDict) {
  const std::string content = "BT /" + fontName + " 24 Tf 72 700 Td (" + line + ") Tj ET";
  std::string dict = contentDict;
  const size_t length = dict.find("%d");
  if (length != std::string::npos) {
    dict.replace(length, 2, std::to_string(content.size()));
  }
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /" +
               fontName + " 4 0 R >> >> /Contents 5 0 R >>";
  objects[4] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  objects[5] = dict + "\nstream\n" + content + "\nendstream";
  return buildClassicPdf(objects);
}

// The same page with all its objects but the content in one object stream of 65,542 objects
// whose cross-reference stream keeps each index in two bytes, so that the catalog, at index
// 65,541, is recorded at index 5.
std::string wrappedIndexPdf(const std::string &line) {
  const std::string content = "BT /F1 24 Tf 72 700 Td (" + line + ") Tj ET";
  ObjectStreamPdf file;
  file.inFile[5] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  ObjectStreamSpec stream{6, {}};
  for (int i = 0; i < 65538; ++i) {
    stream.objects.emplace_back(8 + i, std::to_string(i));
  }
  stream.objects.emplace_back(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  stream.objects.emplace_back(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                 "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>");
  stream.objects.emplace_back(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  stream.objects.emplace_back(1, "<< /Type /Catalog /Pages 2 0 R >>");
  file.streams.push_back(stream);
  file.indexBytes = 2;
  return file.build();
}

// Files that real producers write and other readers take: their text converts, and the
// damage is counted among the problems.
TEST_F(RealWorldInput, TextOfProducerFaultsOthersRead) {
  const std::string longName = std::string(127, 'F') + std::string(63, 'x');
  struct Case {
    const char *name;
    std::string pdf;
    std::string line;
    bool problems;
  } cases[] = {
      {"no_length", onePagePdf("Content without a length", "F1", "<< >>"),
       "Content without a length", true},
      {"real_length", onePagePdf("Content with a real length", "F1", "<< /Length %d.0 >>"),
       "Content with a real length", true},
      {"long_font_name", onePagePdf("Font of a long name", longName, "<< /Length %d >>"),
       "Font of a long name", true},
      {"wrapped_index", wrappedIndexPdf("Catalog at a wrapped index"), "Catalog at a wrapped index",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir.write(std::string("in/") + c.name + ".pdf", c.pdf);
    std::string output;
    ASSERT_EQ(run({"--to", "text", "--output-dir", out, pdf}, &output), 0) << output;
    EXPECT_EQ(output.find("problem") != std::string::npos, c.problems) << output;
    const std::string text = decodeUtf16Chunks(readFile(out + "/" + c.name + ".txt"));
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
  }
}

// A page of three pictures, each an image XObject of the given filter over the bytes of a
// decoder fixture (tests/data/<file>).
std::string picturesPdf(const std::string &file, const std::string &imageEntries, int count) {
  const std::string data = readFile(std::string(QUENDRA_TEST_DATA) + "/" + file);
  EXPECT_FALSE(data.empty()) << file;
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  std::string xobjects, content;
  for (int i = 0; i < count; ++i) {
    const int number = 10 + i;
    xobjects += " /Im" + std::to_string(i) + " " + std::to_string(number) + " 0 R";
    content += "q 128 0 0 96 " + std::to_string(20 + 150 * i) + " 100 cm /Im" +
               std::to_string(i) + " Do Q\n";
    objects[number] = "<< /Type /XObject /Subtype /Image " + imageEntries + " /Length " +
                      std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  }
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 480 300] /Resources << /XObject <<" +
               xobjects + " >> >> /Contents 4 0 R >>";
  objects[4] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream";
  return buildClassicPdf(objects);
}

// JPEG 2000 photos with precinct partitions, which the decoder does not follow, are each
// reported in every target that draws them (the decoder's tests check the message), where they
// once came out as noise without a word;
// a JBIG2 page closed by end-of-page and end-of-file segments converts without a problem.
TEST_F(RealWorldInput, PicturesTheDecodersCannotDecodeAreReported) {
  const std::string photos = dir.write(
      "in/photos.pdf", picturesPdf("jpx/precincts_jp2.jp2",
                                   "/Width 64 /Height 48 /ColorSpace /DeviceRGB "
                                   "/BitsPerComponent 8 /Filter /JPXDecode",
                                   3));
  const std::string scan = dir.write(
      "in/scan.pdf", picturesPdf("jbig2/page-and-file-ends.jb2",
                                 "/Width 40 /Height 24 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 1 /Filter /JBIG2Decode",
                                 1));
  for (const char *target : {"image", "word", "html", "ppt"}) {
    SCOPED_TRACE(target);
    std::string output;
    ASSERT_EQ(run({"--to", target, "--output-dir", out, photos}, &output), 0) << output;
    EXPECT_NE(output.find(", converted with 3 problems"), std::string::npos) << output;
    ASSERT_EQ(run({"--to", target, "--output-dir", out, scan}, &output), 0) << output;
    EXPECT_EQ(output.find("problem"), std::string::npos) << output;
  }
}

} // namespace
