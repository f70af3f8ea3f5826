// Appearances drawn from form fields: the size a field's "DA" gives or one chosen to fit,
// wrapping, alignment, passwords, the shown text of choices, entries inherited from parent
// fields and the form, the line's place in the box, the box itself, fonts and reports.
// Widths are Helvetica's (the standard font's metrics, 1/1000 em): digits 556, space 278.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/FieldAppearance.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/InterpreterFixture.h"
#include "pdf/Annotation.h"
#include "pdf/ByteString.h"

namespace {

using Lines = std::vector<std::string>;

// Helvetica's capitals stand 0.718 em high, its ascent is as high.
const double kCapHeight = 0.718;

const char *const kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// One shown line: where its text matrix puts it and its bytes.
struct Shown {
  double x, y;
  std::string text;
};

// A generated appearance taken apart.
struct Appearance {
  bool made = false;
  std::string content;
  double size = -1; // the operand of Tf
  std::string fontTag;
  std::vector<Shown> lines;
  std::string resources; // the Font entry's key and BaseFont, "" without resources
  Lines messages;
};

std::string streamBytes(const PdfObject &obj) {
  std::string out;
  obj.streamRewind();
  for (int c; (c = obj.streamReadByte()) >= 0;) {
    out += static_cast<char>(c);
  }
  obj.streamFinish();
  return out;
}

std::vector<std::string> tokens(const std::string &content) {
  std::vector<std::string> out;
  std::string token;
  for (char c : content + " ") {
    if (c == ' ' || c == '\n') {
      if (!token.empty()) {
        out.push_back(token);
      }
      token.clear();
    } else {
      token += c;
    }
  }
  return out;
}

std::string unhex(const std::string &hex) {
  std::string out;
  for (size_t i = 1; i + 2 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

void readContent(Appearance *a) {
  const std::vector<std::string> t = tokens(a->content);
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == "Tf" && i >= 2) {
      a->fontTag = t[i - 2];
      a->size = std::stod(t[i - 1]);
    } else if (t[i] == "Tm" && i >= 6 && i + 2 < t.size() && t[i + 2] == "Tj") {
      a->lines.push_back({std::stod(t[i - 2]), std::stod(t[i - 1]), unhex(t[i + 1])});
    }
  }
}

void readResources(const PdfObject &stream, Appearance *a) {
  PdfObject resources, fonts, font, base;
  if (!stream.streamDict()->getResolved("Resources", &resources)->isDict()) {
    return;
  }
  if (resources.dictGetResolved("Font", &fonts)->isDict() && fonts.dictCount() > 0) {
    fonts.dictValueResolvedAt(0, &font);
    a->resources = std::string(fonts.dictKeyAt(0)) + " " +
                   (font.isDict() && font.dictGetResolved("BaseFont", &base)->isName()
                        ? base.nameValue()
                        : "?");
  } else {
    a->resources = "no fonts";
  }
}

// The appearance of `field` (PDF syntax) in a widget of `rect`, with the form `acroForm`
// (PDF syntax, or empty for none), through the old interface or the maker.
Appearance appearanceOf(const std::string &field, const std::string &rect,
                    const std::string &acroForm = "", XrefTable *xref = nullptr,
                    bool oldInterface = false) {
  PdfObject fieldObj = parseObject(field);
  PdfObject formObj = acroForm.empty() ? PdfObject() : parseObject(acroForm);
  PdfDict *formDict = formObj.isDict() ? formObj.dictValue() : nullptr;
  PdfObject widget = parseObject("<< /Rect " + rect + " >>");
  FormAnnotation annotation(xref, nullptr, widget.dictValue());
  Appearance a;
  a.messages = capturedMessages([&] {
    if (oldInterface) {
      annotation.generateTextFieldAppearance(formDict, fieldObj.dictValue());
    } else {
      FieldAppearanceMaker(xref, nullptr).make(&annotation, fieldObj.dictValue(), formDict);
    }
  });
  const PdfObject &stream = annotation.appearanceObject();
  if (!annotation.ok() || !stream.isStream()) {
    return a;
  }
  a.made = true;
  a.content = streamBytes(stream);
  readContent(&a);
  readResources(stream, &a);
  return a;
}

// The form most cases use: Helvetica as /Helv in its resources, black 12-point text.
std::string form(const std::string &more = "") {
  return std::string("<< /DR << /Font << /Helv ") + kHelvetica + " >> >> " + more + " >>";
}

Lines textsOf(const Appearance &a) {
  Lines texts;
  for (const Shown &line : a.lines) {
    texts.push_back(line.text);
  }
  return texts;
}

double centredBaseline(double height, double size) {
  return (height - kCapHeight * size) / 2;
}

class FieldAppearance : public testing::Test {
protected:
  // The glyph names' Unicode values come with a configuration.
  CaptureConfig config;
};

} // namespace

// A single line: the size "DA" gives, or for 0 two thirds of the box height, made smaller when
// the line is too wide; its capitals centred in the box; left, centred or right by "Q".
TEST_F(FieldAppearance, SingleLineSizeAndPlace) {
  struct Case {
    const char *field;
    double width, height;
    double size;
    double x;
  } cases[] = {
      {"<< /FT /Tx /DA (/Helv 12 Tf 0 g) /V (1234) >>", 200, 20, 12, 2},
      // "1234" is 2.224 em wide: 26.688 points at 12.
      {"<< /FT /Tx /DA (/Helv 12 Tf 0 g) /Q 1 /V (1234) >>", 200, 20, 12, (200 - 26.688) / 2},
      {"<< /FT /Tx /DA (/Helv 12 Tf 0 g) /Q 2 /V (1234) >>", 200, 20, 12, 200 - 2 - 26.688},
      {"<< /FT /Tx /DA (/Helv 10 Tf 0 g) /V (1234) >>", 200, 30, 10, 2},
      {"<< /FT /Tx /DA (/Helv 0 Tf 0 g) /V (12) >>", 200, 20, 0.67 * 20, 2},
      // Ten digits, 5.56 em, in 36 points between the paddings.
      {"<< /FT /Tx /DA (/Helv 0 Tf 0 g) /V (0123456789) >>", 40, 20, 36 / 5.56, 2},
      // Never below 4 points.
      {"<< /FT /Tx /DA (/Helv 0 Tf 0 g) /V (0123456789) >>", 10, 20, 4, 2},
  };
  for (const Case &c : cases) {
    const Appearance a = appearanceOf(
        c.field, "[100 100 " + std::to_string(100 + c.width) + " " + std::to_string(100 + c.height) + "]",
        form());
    ASSERT_EQ(a.lines.size(), 1u) << c.field << "\n" << a.content;
    EXPECT_NEAR(a.size, c.size, 0.001) << c.field;
    EXPECT_NEAR(a.lines[0].x, c.x, 0.001) << c.field;
    EXPECT_NEAR(a.lines[0].y, centredBaseline(c.height, a.size), 0.001) << c.field;
    EXPECT_EQ(a.fontTag, "/Helv");
    EXPECT_TRUE(a.messages.empty()) << c.field;
  }
}

// Text fields' values as shown: line ends are spaces in a single line and part the lines of a
// multi-line field, whose lines wrap at spaces, a word wider than a line at any character;
// passwords are asterisks.
TEST_F(FieldAppearance, ShownTextAndWrapping) {
  struct Case {
    const char *field;
    double width;
    Lines lines;
  } cases[] = {
      {"<< /FT /Tx /V (one\\rtwo\\r\\nthree\\tfour) >>", 200, {"one two three four"}},
      {"<< /FT /Tx /Ff 4096 /V (one\\rtwo\\r\\nthree\\nfour) >>", 200,
       {"one", "two", "three", "four"}},
      // "11 22" is 25.02 points at 10, with " 333" 44.48: the box holds 30 between its paddings.
      {"<< /FT /Tx /Ff 4096 /V (11 22 333) >>", 34, {"11 22", "333"}},
      {"<< /FT /Tx /Ff 4096 /V (0000000000) >>", 34, {"00000", "00000"}},
      {"<< /FT /Tx /Ff 4096 /V (11\\r\\r22) >>", 34, {"11", "22"}},
      {"<< /FT /Tx /Ff 8192 /V (4711) >>", 200, {"****"}},
      // UTF-16 values in the font's codes (WinAnsi: u-umlaut 0xFC).
      {"<< /FT /Tx /V <FEFF005A00FC> >>", 200, {"Z\xFC"}},
  };
  for (const Case &c : cases) {
    const Appearance a =
        appearanceOf(c.field, "[0 0 " + std::to_string(c.width) + " 100]", form("/DA (/Helv 10 Tf 0 g)"));
    EXPECT_EQ(textsOf(a), c.lines) << c.field << "\n" << a.content;
  }
}

// Stacked lines (a multi-line field, a list box) stand from the top, 1.15 sizes apart; for
// size 0 they start at 12 points and shrink by half points until they fit the box.
TEST_F(FieldAppearance, StackedLines) {
  const Appearance fixed = appearanceOf("<< /FT /Tx /Ff 4096 /DA (/Helv 10 Tf 0 g) /V (1\\r2\\r3) >>",
                                    "[0 0 100 60]", form());
  ASSERT_EQ(fixed.lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(fixed.lines[i].y, 60 - 2 - kCapHeight * 10 - 11.5 * static_cast<double>(i), 0.001);
    EXPECT_EQ(fixed.lines[i].x, 2);
  }
  // Three lines at size s take 2 * 1.15 s + 0.925 s (Helvetica's ascent to descent): in a box
  // 30 high (26 inside) s = 8 is the first size from 12 down that fits.
  const Appearance fitted = appearanceOf("<< /FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 g) /V (1\\r2\\r3) >>",
                                     "[0 0 100 30]", form());
  EXPECT_EQ(fitted.size, 8);
  EXPECT_EQ(fitted.lines.size(), 3u);
  EXPECT_TRUE(fitted.messages.empty());

  // Lines that do not stand in the box (half a size below it at most) are left out and
  // reported: the third's baseline is at 30 - 2 - 7.18 - 23 = -2.18.
  const Appearance cut = appearanceOf(
      "<< /FT /Tx /Ff 4096 /T (notes) /DA (/Helv 10 Tf 0 g) /V (1\\r2\\r3\\r4\\r5) >>",
      "[0 0 100 30]", form());
  EXPECT_EQ(cut.lines.size(), 3u) << cut.content;
  EXPECT_EQ(cut.messages,
            Lines{"Form field 'notes' shows 3 of its 5 lines: the rest do not fit its box and are "
                  "left out"});
}

// Choices show the text of the option whose export value they hold; a list box every selected
// value, stacked; a combo box its first.
TEST_F(FieldAppearance, ChoiceDisplayText) {
  const std::string options = "/Opt [[(SWA) (Swansea)] [(CDF) (Cardiff)] (Leeds)]";
  struct Case {
    std::string field;
    Lines lines;
  } cases[] = {
      {"<< /FT /Ch /Ff 131072 " + options + " /V (CDF) >>", {"Cardiff"}},
      {"<< /FT /Ch /Ff 131072 " + options + " /V (Leeds) >>", {"Leeds"}},
      {"<< /FT /Ch /Ff 131072 " + options + " /V (Other) >>", {"Other"}},
      {"<< /FT /Ch /Ff 131072 " + options + " /V [(SWA) (CDF)] >>", {"Swansea"}},
      {"<< /FT /Ch " + options + " /V [(SWA) (CDF)] >>", {"Swansea", "Cardiff"}},
      // Choices are never masked: the password flag is a text field's.
      {"<< /FT /Ch /Ff 139264 " + options + " /V (SWA) >>", {"Swansea"}},
  };
  for (const Case &c : cases) {
    const Appearance a = appearanceOf(c.field, "[0 0 200 60]", form("/DA (/Helv 10 Tf 0 g)"));
    EXPECT_EQ(textsOf(a), c.lines) << c.field;
  }
  // A list box's lines stand from the top like a multi-line field's.
  const Appearance list = appearanceOf("<< /FT /Ch " + options + " /V [(SWA) (CDF)] >>", "[0 0 200 60]",
                                   form("/DA (/Helv 10 Tf 0 g)"));
  ASSERT_EQ(list.lines.size(), 2u);
  EXPECT_NEAR(list.lines[0].y, 60 - 2 - kCapHeight * 10, 0.001);
  EXPECT_NEAR(list.lines[1].y, 60 - 2 - kCapHeight * 10 - 11.5, 0.001);
}

// Type, flags, value, "DA", "Q" and "DR" come from the field or the nearest parent that has
// them, "DA", "Q" and "DR" else from the form; the name in reports is the full name.
TEST_F(FieldAppearance, InheritedEntries) {
  struct Case {
    std::string field;
    std::string acroForm;
    Lines lines;
    double size;
    double x;
  } cases[] = {
      {"<< /Parent << /FT /Tx /V (12) /DA (/Helv 9 Tf 0 g) /Q 2 >> >>", form(), {"12"}, 9,
       200 - 2 - 1.112 * 9},
      {"<< /Parent << /Parent << /FT /Tx /Ff 8192 /V (12) >> >> >>", form("/DA (/Helv 9 Tf) /Q 1"),
       {"**"}, 9, (200 - 0.778 * 9) / 2},
      // The field's own entries before its parents' and the form's.
      {"<< /V (3) /DA (/Helv 8 Tf) /Q 0 /Parent << /FT /Tx /V (12) /DA (/Helv 9 Tf) /Q 2 >> >>",
       form("/DA (/Helv 7 Tf) /Q 1"), {"3"}, 8, 2},
      // Resources of a parent field.
      {std::string("<< /Parent << /FT /Tx /V (12) /DA (/F 9 Tf) /DR << /Font << /F ") + kHelvetica +
           " >> >> >> >>",
       "", {"12"}, 9, 2},
  };
  for (const Case &c : cases) {
    const Appearance a = appearanceOf(c.field, "[0 0 200 20]", c.acroForm);
    EXPECT_EQ(textsOf(a), c.lines) << c.field;
    EXPECT_NEAR(a.size, c.size, 0.001) << c.field;
    ASSERT_FALSE(a.lines.empty()) << c.field;
    EXPECT_NEAR(a.lines[0].x, c.x, 0.001) << c.field;
    EXPECT_TRUE(a.messages.empty()) << c.field;
  }
  // The full name joins the names of the field and its parents.
  const Appearance named =
      appearanceOf("<< /T (city) /Parent << /T (address) /FT /Tx /V <FEFF6771> >> >>", "[0 0 200 20]",
               form("/DA (/Helv 9 Tf)"));
  EXPECT_EQ(named.messages, Lines{"Form field 'address.city' cannot be drawn: font 'Helvetica' "
                                  "has none of the characters of its value"});
}

// The font "DA" names in the resources serves with those resources; a name the resources lack
// is the standard font it stands for (the form names, the base-14 names, others Helvetica) in
// resources of the appearance's own.
TEST_F(FieldAppearance, FontsAndResources) {
  struct Case {
    const char *da;
    std::string acroForm;
    const char *resources;
  } cases[] = {
      {"(/Helv 9 Tf)", form(), "Helv Helvetica"},
      {"(/TiRo 9 Tf)", form(), "TiRo Times-Roman"},
      {"(/Courier-Bold 9 Tf)", "", "Courier-Bold Courier-Bold"},
      {"(/Arial 9 Tf)", "", "Arial Helvetica"},
      {"(/Unknown 9 Tf)", "", "Unknown Helvetica"},
      // No font at all: Helvetica under the form's usual name.
      {"(0 g)", "", "Helv Helvetica"},
      // Escaped names are read and written escaped.
      {"(/A#20B 9 Tf)", "", "A B Helvetica"},
  };
  for (const Case &c : cases) {
    const Appearance a =
        appearanceOf(std::string("<< /FT /Tx /V (12) /DA ") + c.da + " >>", "[0 0 200 20]", c.acroForm);
    EXPECT_EQ(a.resources, c.resources) << c.da;
    EXPECT_EQ(a.lines.size(), 1u) << c.da;
  }
  EXPECT_EQ(appearanceOf("<< /FT /Tx /V (1) /DA (/A#20B 9 Tf) >>", "[0 0 200 20]").fontTag, "/A#20B");
  // A descriptor's capital height places the line.
  const Appearance own = appearanceOf(
      "<< /FT /Tx /V (1) /DA (/F 10 Tf) /DR << /Font << /F << /Type /Font /Subtype /Type1 "
      "/BaseFont /Own /FirstChar 49 /LastChar 49 /Widths [500] /FontDescriptor << /Type "
      "/FontDescriptor /FontName /Own /Flags 32 /Ascent 900 /Descent -200 /CapHeight 650 >> >> "
      ">> >> >>",
      "[0 0 200 20]");
  ASSERT_EQ(own.lines.size(), 1u);
  EXPECT_NEAR(own.lines[0].y, (20 - 0.65 * 10) / 2, 0.001);
}

// The widget's background and border ("MK" colours, "BS" or "Border" width, the underline
// style), the text clipped inside a point of the box; the marked content a form field's
// appearance has.
TEST_F(FieldAppearance, BoxAndClip) {
  struct Case {
    const char *widget;
    std::string box;
  } cases[] = {
      {"", ""},
      {"/MK << /BG [0.9] /BC [0 0 1] >>", "0.9 g\n0 0 100 20 re f\n0 0 1 RG\n1 w\n0.5 0.5 99 19 re S\n"},
      {"/MK << /BG [1 0 0 0] /BC [0.5] >> /BS << /W 2 /S /U >>",
       "1 0 0 0 k\n0 0 100 20 re f\n0.5 G\n2 w\n0 1 m 100 1 l S\n"},
      {"/MK << /BC [0 0 0] >> /Border [0 0 3]", "0 0 0 RG\n3 w\n1.5 1.5 97 17 re S\n"},
      // No border width, or a colour array of two numbers: nothing of it.
      {"/MK << /BC [0 0 0] >> /Border [0 0 0]", ""},
      {"/MK << /BG [0 1] >>", ""},
  };
  for (const Case &c : cases) {
    const Appearance a = appearanceOf(std::string("<< /FT /Tx /DA (/Helv 9 Tf 0 g) ") + c.widget + " >>",
                                  "[0 0 100 20]", form());
    EXPECT_EQ(a.content,
              "/Tx BMC\nq\n" + c.box + "1 1 98 18 re W n\nBT\n0 g \n/Helv 9 Tf\nET\nQ\nEMC\n")
        << c.widget;
  }
  // A widget without area gets nothing.
  EXPECT_FALSE(appearanceOf("<< /FT /Tx /V (1) >>", "[0 0 0 20]", form()).made);
}

// Characters the font lacks are left out and reported with the field's name.
TEST_F(FieldAppearance, MissingCharacters) {
  const Appearance some = appearanceOf("<< /FT /Tx /T (city) /V <FEFF0041677100420043> >>",
                                   "[0 0 200 20]", form("/DA (/Helv 9 Tf)"));
  ASSERT_EQ(some.lines.size(), 1u);
  EXPECT_EQ(some.lines[0].text, "ABC");
  EXPECT_EQ(some.messages, Lines{"1 character of form field 'city' is not in font 'Helvetica': "
                                 "it is left out"});
  const Appearance two = appearanceOf("<< /FT /Tx /T (city) /V <FEFF004167716771> >>", "[0 0 200 20]",
                                  form("/DA (/Helv 9 Tf)"));
  EXPECT_EQ(two.messages, Lines{"2 characters of form field 'city' are not in font 'Helvetica': "
                                "they are left out"});
}

// The older interface answers through the maker: the same appearance for a field given apart
// from its widget.
TEST_F(FieldAppearance, OlderInterfaceAnswersThroughTheMaker) {
  const std::string field = "<< /FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 0 1 rg) /Q 1 /V (one\\rtwo) >>";
  const Appearance older = appearanceOf(field, "[10 10 110 50]", form(), nullptr, true);
  const Appearance maker = appearanceOf(field, "[10 10 110 50]", form());
  ASSERT_TRUE(older.made);
  EXPECT_EQ(older.content, maker.content);
  EXPECT_EQ(older.resources, "Helv Helvetica");
  ASSERT_EQ(older.lines.size(), 2u);
  EXPECT_EQ(older.lines[1].text, "two");
}

// A parent chain that loops ends; the field still gets its appearance.
TEST_F(FieldAppearance, ParentChainThatLoopsEnds) {
  // Direct dictionaries cannot loop, so the loop goes through a table.
  XrefFixture file({{1, "<< /Parent 2 0 R /T (a) >>"}, {2, "<< /Parent 1 0 R /T (b) /FT /Tx >>"}});
  PdfObject field = file.load(1);
  PdfObject acroForm = parseObject(form("/DA (/Helv 9 Tf)"));
  PdfObject widget = parseObject("<< /Rect [0 0 100 20] >>");
  FormAnnotation annotation(file.xref(), nullptr, widget.dictValue());
  FieldAppearanceMaker(file.xref(), nullptr).make(&annotation, field.dictValue(), acroForm.dictValue());
  ASSERT_TRUE(annotation.ok());
  EXPECT_TRUE(annotation.appearanceObject().isStream());
}
