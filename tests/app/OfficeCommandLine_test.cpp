// `quendra --to excel|ppt|html` on the generated documents: sheets, slides and site files of
// the base document, strict package checks, unique names, passwords and refused encryption.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/support/ProgramTest.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    if (end > start) {
      out.push_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

// The member names of a zip archive, sorted (read by Python's zipfile, not by our code).
std::vector<std::string> zipMembers(const std::string &archive) {
  std::string text;
  if (runProgram({"/usr/bin/python3", "-c",
                  "import sys, zipfile\n"
                  "print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
                  archive},
                 &text, kChildSeconds) != 0) {
    return {};
  }
  std::vector<std::string> names = lines(text);
  std::sort(names.begin(), names.end());
  return names;
}

// One member of a zip archive as text.
std::string zipMember(const std::string &archive, const std::string &member) {
  std::string text;
  runProgram({"/usr/bin/python3", "-c",
              "import sys, zipfile\n"
              "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())",
              archive, member},
             &text, kChildSeconds);
  return text;
}

int countOf(const std::string &text, const std::string &piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

std::size_t countWithPrefix(const std::vector<std::string> &names, const std::string &prefix,
                            const std::string &suffix) {
  return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [&](const auto &n) {
    return n.rfind(prefix, 0) == 0 && n.size() >= suffix.size() &&
           n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           n.find('/', prefix.size()) == std::string::npos;
  }));
}

// tools/check_ooxml.py accepts the package ("--xlsx" or "--pptx").
void expectStrictPackage(const std::string &package, const char *kind) {
  std::string text;
  EXPECT_EQ(runProgram({"/usr/bin/python3",
                        std::string(QUENDRA_SOURCE_DIR) + "/tools/check_ooxml.py", kind, package},
                       &text, kChildSeconds),
            0)
      << package << ":\n"
      << text;
}

class OfficeProgram : public ProgramTest {};

TEST_F(OfficeProgram, HelpAndExcelModeOption) {
  std::string text;
  EXPECT_EQ(run({"--help"}, &text), 0);
  for (const char *word : {"excel", "ppt", "html", "--excel-mode", ".xlsx", ".pptx", "_html"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  // The mode is a usage error with any other target and with an unknown value.
  const std::string pdf = dir.write("a.pdf", "%PDF-1.4\n");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-t", "word", "--excel-mode", "table", "-o", out, pdf},
        std::vector<std::string>{"-t", "html", "--excel-mode", "page", "-o", out, pdf},
        std::vector<std::string>{"-t", "excel", "--excel-mode", "sheet", "-o", out, pdf}}) {
    EXPECT_EQ(run(args, &text), 2) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(OfficeProgram, WorkbooksOfTheBaseDocument) {
  const std::string pdf = generated("h00_base.pdf");
  SKIP_WITHOUT(pdf);
  std::string text;
  // Its table on page 2 is ruled with strokes: one sheet of its 4 x 3 cells (the sidecar's).
  ASSERT_EQ(run({"--to", "excel", "--excel-mode", "table", "-o", out, pdf}, &text), 0) << text;
  const std::string byTable = out + "/h00_base.xlsx";
  EXPECT_NE(text.find("h00_base.xlsx"), std::string::npos) << text;
  EXPECT_EQ(text.find("no ruled table found"), std::string::npos) << text;
  std::vector<std::string> members = zipMembers(byTable);
  EXPECT_EQ(countWithPrefix(members, "xl/worksheets/sheet", ".xml"), 1u);
  const std::string strings = zipMember(byTable, "xl/sharedStrings.xml");
  for (const char *cell : {"Careful", "Summary result lantern", "Light bridge", "Paper compare"}) {
    EXPECT_NE(strings.find(std::string(">") + cell + "<"), std::string::npos) << cell;
  }
  expectStrictPackage(byTable, "--xlsx");

  ASSERT_EQ(run({"--to", "excel", "-o", out, pdf}, &text), 0) << text;
  const std::string byPage = out + "/h00_base(1).xlsx";
  EXPECT_NE(text.find("h00_base(1).xlsx"), std::string::npos) << text;
  members = zipMembers(byPage);
  EXPECT_EQ(countWithPrefix(members, "xl/worksheets/sheet", ".xml"), 3u);
  expectStrictPackage(byPage, "--xlsx");
  EXPECT_EQ(entries(out), (std::vector<std::string>{"h00_base(1).xlsx", "h00_base.xlsx"}));
}

// Each line of a page keeps a row of its own, in reading order: a centred two-line title whose
// second line starts further left, and a paragraph whose first line is indented, each beside a
// larger figure set between its two lines, which joins the upper line's row.
TEST_F(OfficeProgram, PageSheetLinesKeepRowsInReadingOrder) {
  if (programOnPath("ssconvert").empty()) {
    GTEST_SKIP() << "ssconvert is not installed (tools/setup.sh installs gnumeric)";
  }
  const std::string content = "BT /F2 14 Tf 130 692 Td (FIRST LINE) Tj ET\n"
                              "BT /F2 14 Tf 110 679 Td (SECOND LONGER LINE) Tj ET\n"
                              "BT /F1 20 Tf 400 685 Td (2024) Tj ET\n"
                              "BT /F1 10 Tf 115 492 Td (Indented start of a) Tj ET\n"
                              "BT /F1 10 Tf 100 481 Td (paragraph that goes on) Tj ET\n"
                              "BT /F1 16 Tf 400 486 Td (12.5) Tj ET\n";
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
               "<< /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>";
  objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream";
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  objects[6] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>";
  const std::string pdf = dir.write("cells.pdf", buildClassicPdf(objects));
  std::string text;
  ASSERT_EQ(run({"--to", "excel", "--excel-mode", "page", "-o", out, pdf}, &text), 0) << text;
  const std::string read = dir.path + "/read";
  std::filesystem::create_directories(read);
  ASSERT_EQ(runProgram({"/usr/bin/python3",
                        std::string(QUENDRA_SOURCE_DIR) + "/tests/writers/support/read_xlsx.py",
                        out + "/cells.xlsx", read},
                       &text, kChildSeconds),
            0)
      << text;
  // Row number -> the texts of its cells, from "cell 1 <column><row> <text>|..." lines.
  std::map<int, std::vector<std::string>> rows;
  for (const std::string &line : lines(text)) {
    if (line.rfind("cell 1 ", 0) != 0) {
      continue;
    }
    const size_t ref = 7;
    size_t digits = ref;
    while (digits < line.size() && std::isupper(static_cast<unsigned char>(line[digits]))) {
      ++digits;
    }
    const size_t space = line.find(' ', digits);
    ASSERT_NE(space, std::string::npos) << line;
    rows[std::stoi(line.substr(digits, space - digits))].push_back(
        line.substr(space + 1, line.find('|') - space - 1));
  }
  for (auto &row : rows) {
    std::sort(row.second.begin(), row.second.end());
  }
  EXPECT_EQ(rows, (std::map<int, std::vector<std::string>>{
                      {1, {"2024", "FIRST LINE"}},
                      {2, {"SECOND LONGER LINE"}},
                      {3, {"12.5", "Indented start of a"}},
                      {4, {"paragraph that goes on"}}}))
      << text;
}

TEST_F(OfficeProgram, PresentationOfTheBaseDocument) {
  const std::string pdf = generated("h00_base.pdf");
  SKIP_WITHOUT(pdf);
  std::string text;
  ASSERT_EQ(run({"-t", "ppt", "-o", out, pdf}, &text), 0) << text;
  const std::string pptx = out + "/h00_base.pptx";
  const std::vector<std::string> members = zipMembers(pptx);
  EXPECT_EQ(countWithPrefix(members, "ppt/slides/slide", ".xml"), 3u);
  expectStrictPackage(pptx, "--pptx");

  ASSERT_EQ(run({"-t", "ppt", "-o", out, pdf}, &text), 0) << text;
  EXPECT_NE(text.find("h00_base(1).pptx"), std::string::npos) << text;
  EXPECT_EQ(zipMembers(out + "/h00_base(1).pptx"), members);
  EXPECT_EQ(entries(out), (std::vector<std::string>{"h00_base(1).pptx", "h00_base.pptx"}));
}

TEST_F(OfficeProgram, SiteOfTheBaseDocument) {
  const std::string pdf = generated("h00_base.pdf");
  SKIP_WITHOUT(pdf);
  std::string text;
  ASSERT_EQ(run({"-t", "html", "-o", out, pdf}, &text), 0) << text;
  // The result line names the site folder; no "h00_base.html" is left beside it.
  EXPECT_NE(text.find("h00_base_html"), std::string::npos) << text;
  EXPECT_EQ(entries(out), std::vector<std::string>{"h00_base_html/"});
  const std::string site = out + "/h00_base_html/";
  for (const char *name : {"index.html", "nav.html", "top.html", "page1.html", "page2.html",
                           "page3.html", "images/bg1.png", "images/bg2.png", "images/bg3.png"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(site + name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(site + "page4.html"));
  EXPECT_EQ(entries(site + "templateimg").size(), 8u);

  ASSERT_EQ(run({"-t", "html", "-o", out, pdf}, &text), 0) << text;
  EXPECT_NE(text.find("h00_base_html(1)"), std::string::npos) << text;
  EXPECT_EQ(entries(out), (std::vector<std::string>{"h00_base_html(1)/", "h00_base_html/"}));
  EXPECT_EQ(entries(out + "/h00_base_html(1)"), entries(site));
}

TEST_F(OfficeProgram, WrongPasswordAndRefusedEncryptionWriteNothing) {
  const std::string locked = generated("h05_rc4_40.pdf");
  const std::string aes = generated("h10_aes_128.pdf");
  SKIP_WITHOUT(locked);
  SKIP_WITHOUT(aes);
  const std::string wrong = dir.write("wrong.txt", "nope\n");
  std::string text;
  for (const char *target : {"excel", "ppt", "html"}) {
    SCOPED_TRACE(target);
    EXPECT_NE(run({"-t", target, "-o", out, "--user-password-file", wrong, locked}, &text), 0)
        << text;
    EXPECT_NE(run({"-t", target, "-o", out, aes}, &text), 0) << text;
    EXPECT_TRUE(entries(out).empty()) << text;
  }
}

// The decks of tests/data/decks.
std::string deckFixture(const std::string &name) {
  return std::string(QUENDRA_TEST_DATA) + "/decks/" + name;
}

// Calligra's reading of a deck through tests/app/deck_layers.py: the slide size, the picture
// frames, and the topmost opaque thing at each query point ("PAGE:X:Y", points from the slide's
// top-left corner). Empty when Calligra did not read it.
std::vector<std::string> deckLayers(const std::string &pptx,
                                    const std::vector<std::string> &queries) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string odp = pptx + ".odp";
  std::string text;
  if (runProgram({"/usr/bin/calligraconverter", "--batch", pptx, odp}, &text, kChildSeconds) != 0) {
    ADD_FAILURE() << "calligraconverter did not read " << pptx;
    return {};
  }
  std::vector<std::string> argv = {
      "/usr/bin/python3", std::string(QUENDRA_SOURCE_DIR) + "/tests/app/deck_layers.py", odp};
  argv.insert(argv.end(), queries.begin(), queries.end());
  EXPECT_EQ(runProgram(argv, &text, kChildSeconds), 0) << text;
  return lines(text);
}

// The numbers after the first `skip` words of a line.
std::vector<double> numbersOf(const std::string &line, int skip) {
  std::vector<double> out;
  std::size_t at = 0;
  for (int word = 0; at != std::string::npos; ++word) {
    const std::size_t end = line.find(' ', at);
    if (word >= skip) {
      out.push_back(std::atof(line.substr(at, end - at).c_str()));
    }
    at = end == std::string::npos ? end : end + 1;
  }
  return out;
}

// The line of `lines` that starts with `prefix`; empty when none does.
std::string lineStarting(const std::vector<std::string> &all, const std::string &prefix) {
  for (const std::string &line : all) {
    if (line.rfind(prefix, 0) == 0) {
      return line;
    }
  }
  return std::string();
}

// `line` ends with a box within `tolerance` points of (x, y, w, h).
void expectBox(const std::string &line, int skip, double x, double y, double w, double h,
               double tolerance) {
  const std::vector<double> box = numbersOf(line, skip);
  ASSERT_EQ(box.size(), 4u) << line;
  EXPECT_NEAR(box[0], x, tolerance) << line;
  EXPECT_NEAR(box[1], y, tolerance) << line;
  EXPECT_NEAR(box[2], w, tolerance) << line;
  EXPECT_NEAR(box[3], h, tolerance) << line;
}

// A table beside (and around) pictures covers none of them in the deck: cells the page does not
// fill stay transparent, and the slide paints pictures and tables in the page's order. Calligra
// reads the deck; the topmost opaque thing at each picture's centre is that picture.
TEST_F(OfficeProgram, DeckPicturesStayOverTables) {
  std::string text;
  ASSERT_EQ(run({"-q", "-t", "ppt", "-o", out, deckFixture("pictures_in_table.pdf")}, &text), 0)
      << text;
  const std::string pptx = out + "/pictures_in_table.pptx";
  expectStrictPackage(pptx, "--pptx");
  // Page boxes from the fixture: the red logo and the blue screenshot of page 1, the red logo
  // of page 2 painted over a filled cell, and the green picture that page 2's table half covers.
  const std::vector<std::string> layers =
      deckLayers(pptx, {"1:152:142", "1:152:242", "2:380:142", "2:112:192", "2:192:192"});
  ASSERT_FALSE(layers.empty());
  const struct {
    const char *point;
    double x, y, w, h; // the picture that must be on top there
  } pictures[] = {{"1 152 142", 92, 102, 120, 80},
                  {"1 152 242", 92, 202, 120, 80},
                  {"2 380 142", 330, 112, 100, 60},
                  {"2 112 192", 72, 152, 160, 80}};
  for (const auto &p : pictures) {
    const std::string top = lineStarting(layers, std::string("top ") + p.point + " ");
    if (top.rfind(std::string("top ") + p.point + " image ", 0) != 0) {
      ADD_FAILURE() << "not a picture on top: " << top;
      continue;
    }
    expectBox(top, 5, p.x, p.y, p.w, p.h, 2);
  }
  // What the page paints over a picture still covers it.
  EXPECT_EQ(lineStarting(layers, "top 2 192 192 "), "top 2 192 192 cell #ffffcc");
}

// The deck takes the first page's size as a viewer shows it (crop box, rotation); a page of
// another size is scaled by one factor to fit the slide and centred on it. Each page of the
// fixtures has a blue block 60 x 40 points, 40 points in from its top-left corner.
TEST_F(OfficeProgram, DeckTakesTheFirstPagesSize) {
  const struct {
    const char *file;
    double slideWidth, slideHeight;        // the first page as shown
    double firstX, firstY, firstW, firstH; // the first page's block, as shown
    double pageWidth, pageHeight;          // the second page
  } cases[] = {
      // A4 portrait, then Letter landscape.
      {"mixed_sizes.pdf", 595.28, 841.89, 40, 40, 60, 40, 792, 612},
      // Crop box 400 x 300 turned by 90 degrees: 300 x 400, the block at its top right, upright.
      {"rotated_crop.pdf", 300, 400, 220, 40, 40, 60, 612, 792},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    std::string text;
    ASSERT_EQ(run({"-q", "-t", "ppt", "-o", out, deckFixture(c.file)}, &text), 0) << text;
    const std::string pptx =
        out + "/" + std::string(c.file).substr(0, std::string(c.file).size() - 4) + ".pptx";
    expectStrictPackage(pptx, "--pptx");
    const auto emu = [](double points) {
      return std::to_string(static_cast<long long>(points * 9525.0 * 4.0 / 3.0));
    };
    EXPECT_NE(
        zipMember(pptx, "ppt/presentation.xml")
            .find("<p:sldSz cx=\"" + emu(c.slideWidth) + "\" cy=\"" + emu(c.slideHeight) + "\"/>"),
        std::string::npos);
    const std::vector<std::string> layers = deckLayers(pptx, {});
    ASSERT_FALSE(layers.empty());
    const std::vector<double> size = numbersOf(lineStarting(layers, "size "), 1);
    ASSERT_EQ(size.size(), 2u);
    EXPECT_NEAR(size[0], c.slideWidth, 0.1);
    EXPECT_NEAR(size[1], c.slideHeight, 0.1);
    expectBox(lineStarting(layers, "image 1 "), 2, c.firstX, c.firstY, c.firstW, c.firstH, 1.5);
    const double scale = std::min(c.slideWidth / c.pageWidth, c.slideHeight / c.pageHeight);
    const double dx = (c.slideWidth - c.pageWidth * scale) / 2;
    const double dy = (c.slideHeight - c.pageHeight * scale) / 2;
    expectBox(lineStarting(layers, "image 2 "), 2, dx + 40 * scale, dy + 40 * scale, 60 * scale,
              40 * scale, 1.5);
  }
}

// A workbook of one sheet per table from a file without a ruled table says so on the result
// line, with or without problems; a file with a table, or one sheet per page, has no such note.
TEST_F(OfficeProgram, TableModeWithoutATableSaysSo) {
  const std::string note = "no ruled table found (an empty sheet)";
  std::string text;
  ASSERT_EQ(run({"-t", "excel", "--excel-mode", "table", "-o", out,
                 std::string(QUENDRA_TEST_DATA) + "/sample.pdf"},
                &text),
            0)
      << text;
  EXPECT_EQ(lines(text).back(),
            "sample.pdf: sample.xlsx (" + out + "/sample.xlsx), converted, " + note);
  // A damaged file: its problem count, then the note.
  ASSERT_EQ(run({"-t", "excel", "--excel-mode", "table", "-o", out,
                 std::string(QUENDRA_TEST_DATA) + "/document/damaged.pdf"},
                &text),
            0)
      << text;
  const std::string damaged = lines(text).back();
  EXPECT_NE(damaged.find("damaged.xlsx), converted with "), std::string::npos) << damaged;
  EXPECT_EQ(damaged.substr(damaged.size() - note.size() - 2), ", " + note) << damaged;
  EXPECT_EQ(countOf(damaged, "converted"), 1) << damaged;

  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--excel-mode", "page",
                                 std::string(QUENDRA_TEST_DATA) + "/sample.pdf"},
        std::vector<std::string>{"--excel-mode", "table", deckFixture("pictures_in_table.pdf")}}) {
    std::vector<std::string> all = {"-t", "excel", "-o", out};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_EQ(run(all, &text), 0) << text;
    EXPECT_EQ(text.find("no ruled table"), std::string::npos) << text;
    EXPECT_NE(text.find(".xlsx (" + out), std::string::npos) << text;
  }
  // Quiet: only failures are printed.
  ASSERT_EQ(run({"-q", "-t", "excel", "--excel-mode", "table", "-o", out,
                 std::string(QUENDRA_TEST_DATA) + "/sample.pdf"},
                &text),
            0);
  EXPECT_EQ(text, "");
}

} // namespace
