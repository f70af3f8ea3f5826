// Text operators: the text state, the three routes of a shown string (Type 3 procedures, one
// paintGlyph per character, one paintTextRun), spacing, and the font-change notification.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxGraphicsState.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/InterpreterFixture.h"
#include "gfx/support/RecordingOutputDev.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

void expectMatrix(const std::vector<double> &actual, const std::vector<double> &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], 1e-12) << i;
  }
}

// A run's calls without the state notifications (on...Changed, save, restore, syncAllState).
Lines withoutState(const Lines &calls) {
  Lines out;
  for (const std::string &line : calls) {
    bool notification = line.size() > 2 && line.compare(0, 2, "on") == 0 && line[2] >= 'A' &&
                        line[2] <= 'Z';
    if (!notification && line.compare(0, 12, "syncAllState") != 0) {
      out.push_back(line);
    }
  }
  return out;
}

// F1: a simple font whose widths the file gives (space 250, A 500, B 600, C 700 per 1000).
// F2: a composite font over Identity-H with every width 1000; its ToUnicode CMap maps code 1
// alone, so the codes the tests show carry no Unicode values.
// F3: a Type 3 font (glyph space 1/1000) with a procedure for "a" (width 1000) and none for "b"
// (width 500).
const char *const kResources =
    "<< /Font << /F1 1 0 R /F2 2 0 R /F3 4 0 R >> >>";

std::map<int, std::string> fontObjects() {
  std::string widths = "[250";
  for (int c = 33; c < 65; ++c) {
    widths += " 0";
  }
  widths += " 500 600 700]";
  return {
      {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 67 "
          "/Widths " +
              widths + " >>"},
      {2, "<< /Type /Font /Subtype /Type0 /BaseFont /Mono /Encoding /Identity-H "
          "/DescendantFonts [3 0 R] /ToUnicode 6 0 R >>"},
      {3, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Mono /DW 1000 "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"},
      {4, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
          "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 5 0 R >> "
          "/Encoding << /Type /Encoding /Differences [97 /a /b] >> "
          "/FirstChar 97 /LastChar 98 /Widths [1000 500] >>"},
      {5, streamText("", "1000 0 d0 0 0 1000 1000 re f")},
      {6, streamText("", "1 beginbfchar <0001> <0031> endbfchar")},
  };
}

class GfxInterpreterText : public testing::Test {
protected:
  GfxInterpreterText() : fx(kResources, fontObjects()) {}
  // The glyph-name table and the built-in character maps come with a configuration.
  CaptureConfig config;
  InterpreterFixture fx;
};

} // namespace

TEST_F(GfxInterpreterText, CharacterCalls) {
  struct Case {
    const char *content;
    Lines calls; // without the state notifications
    Lines messages;
  } cases[] = {
      {"BT /F1 10 Tf 100 200 Td (AB) Tj ET",
       {"enterShowText", "beginTextRun (AB)", "paintGlyph 100 200 5 0 0 0 code=65 n=1 u=65",
        "paintGlyph 105 200 6 0 0 0 code=66 n=1 u=66", "endTextRun", "leaveShowText",
        "closeTextObject"},
       {}},
      // TJ: -500 at size 10 moves 5 to the right; a wrong element is reported and skipped.
      {"BT /F1 10 Tf [(A) -500 /X (B)] TJ ET",
       {"enterShowText", "beginTextRun (A)", "paintGlyph 0 0 5 0 0 0 code=65 n=1 u=65",
        "endTextRun", "beginTextRun (B)", "paintGlyph 10 0 6 0 0 0 code=66 n=1 u=66",
        "endTextRun", "leaveShowText", "closeTextObject"},
       {"Element of show/space array must be number or string"}},
      // A negative size moves the same way.
      {"BT /F1 -12 Tf [-500 (A)] TJ ET",
       {"enterShowText", "beginTextRun (A)", "paintGlyph 6 0 -6 0 0 0 code=65 n=1 u=65",
        "endTextRun", "leaveShowText", "closeTextObject"},
       {}},
      // Character spacing on every character, word spacing on the one-byte space.
      {"BT /F1 10 Tf 1 Tc 3 Tw (A A) Tj ET",
       {"enterShowText", "beginTextRun (A A)", "paintGlyph 0 0 6 0 0 0 code=65 n=1 u=65",
        "paintGlyph 6 0 6.5 0 0 0 code=32 n=1 u=32",
        "paintGlyph 12.5 0 6 0 0 0 code=65 n=1 u=65", "endTextRun", "leaveShowText",
        "closeTextObject"},
       {}},
      // Horizontal scaling 50 %, also of the TJ adjustment.
      {"BT /F1 10 Tf 50 Tz [(A) -1000 (B)] TJ ET",
       {"enterShowText", "beginTextRun (A)", "paintGlyph 0 0 2.5 0 0 0 code=65 n=1 u=65",
        "endTextRun", "beginTextRun (B)", "paintGlyph 7.5 0 3 0 0 0 code=66 n=1 u=66",
        "endTextRun", "leaveShowText", "closeTextObject"},
       {}},
      // Rise lifts the glyph origin only.
      {"BT /F1 10 Tf 5 Ts (AB) Tj ET",
       {"enterShowText", "beginTextRun (AB)", "paintGlyph 0 5 5 0 0 0 code=65 n=1 u=65",
        "paintGlyph 5 5 6 0 0 0 code=66 n=1 u=66", "endTextRun", "leaveShowText",
        "closeTextObject"},
       {}},
      // The text matrix scales the advances and places the origin.
      {"BT /F1 10 Tf 2 0 0 2 10 20 Tm (A) Tj ET",
       {"enterShowText", "beginTextRun (A)", "paintGlyph 10 20 10 0 0 0 code=65 n=1 u=65",
        "endTextRun", "leaveShowText", "closeTextObject"},
       {}},
      // A two-byte code 0x0020 of a composite font gets no word spacing.
      {"BT /F2 10 Tf 3 Tw <00200041> Tj ET",
       {"enterShowText", "beginTextRun (\0 \0A)"s, "paintGlyph 0 0 10 0 0 0 code=32 n=2 u=",
        "paintGlyph 10 0 10 0 0 0 code=65 n=2 u=", "endTextRun", "leaveShowText",
        "closeTextObject"},
       {}},
      {"BT (A) Tj ET", {"closeTextObject"}, {"No font in show"}},
      // An empty string shows nothing: nothing is missing.
      {"BT () Tj <> Tj ET", {"closeTextObject"}, {}},
      {"BT (A) ' ET", {"closeTextObject"}, {"No font in move/show"}},
      {"BT 1 2 (A) \" ET", {"closeTextObject"}, {"No font in move/set/show"}},
      {"BT [(A)] TJ ET", {"closeTextObject"}, {"No font in show/space"}},
      // An unknown tag keeps the font set before.
      {"BT /F1 10 Tf /F9 20 Tf (A) Tj ET",
       {"enterShowText", "beginTextRun (A)", "paintGlyph 0 0 5 0 0 0 code=65 n=1 u=65",
        "endTextRun", "leaveShowText", "closeTextObject"},
       {"Unknown font tag 'F9'"}},
  };
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(withoutState(run.calls), c.calls) << c.content;
    EXPECT_EQ(run.messages, c.messages) << c.content;
  }
}

TEST_F(GfxInterpreterText, TextStateNotifications) {
  struct Case {
    const char *content;
    Lines calls;
  } cases[] = {
      {"BT 14 TL 10 100 Td T* ET",
       {"onTextMatrixChanged 1 0 0 1 0 0", "onTextPosChanged 0 0", "onTextPosChanged 10 100",
        "onTextPosChanged 10 86", "closeTextObject"}},
      // TD sets the leading to minus its y.
      {"BT 0 -20 TD T* ET",
       {"onTextMatrixChanged 1 0 0 1 0 0", "onTextPosChanged 0 0", "onTextPosChanged 0 -20",
        "onTextPosChanged 0 -40", "closeTextObject"}},
      // Td is relative to the line start; Tm sets the line start to its origin.
      {"BT 1 0 0 1 50 60 Tm 5 5 Td ET",
       {"onTextMatrixChanged 1 0 0 1 0 0", "onTextPosChanged 0 0",
        "onTextMatrixChanged 1 0 0 1 50 60", "onTextPosChanged 50 60",
        "onTextPosChanged 55 65", "closeTextObject"}},
      {"2 Tc 3 Tw 50 Tz 1 Tr 4 Ts",
       {"onCharSpacingChanged 2", "onWordSpacingChanged 3", "onHorizScaleChanged 0.5",
        "onRenderModeChanged 1", "onRiseChanged 4"}},
      // The font change reaches the device once, before the first string after it.
      {"BT /F1 10 Tf 14 TL (A) Tj (B) ' ET",
       {"onTextMatrixChanged 1 0 0 1 0 0", "onTextPosChanged 0 0", "onFontChanged F1 10",
        "enterShowText", "beginTextRun (A)", "paintGlyph 0 0 5 0 0 0 code=65 n=1 u=65",
        "endTextRun", "leaveShowText", "onTextPosChanged 0 -14", "enterShowText",
        "beginTextRun (B)", "paintGlyph 0 -14 6 0 0 0 code=66 n=1 u=66", "endTextRun",
        "leaveShowText", "closeTextObject"}},
      // The double quote sets both spacings, then moves to the next line.
      {"BT /F1 10 Tf 14 TL 2 1 (A) \" ET",
       {"onTextMatrixChanged 1 0 0 1 0 0", "onTextPosChanged 0 0", "onFontChanged F1 10",
        "onWordSpacingChanged 2", "onCharSpacingChanged 1", "onTextPosChanged 0 -14",
        "enterShowText", "beginTextRun (A)", "paintGlyph 0 -14 6 0 0 0 code=65 n=1 u=65",
        "endTextRun", "leaveShowText", "closeTextObject"}},
      // Tw, Tz and Tm count as font changes too.
      {"BT /F1 10 Tf (A) Tj 2 Tw (A) Tj ET",
       {"onTextMatrixChanged 1 0 0 1 0 0", "onTextPosChanged 0 0", "onFontChanged F1 10",
        "enterShowText", "beginTextRun (A)", "paintGlyph 0 0 5 0 0 0 code=65 n=1 u=65",
        "endTextRun", "leaveShowText", "onWordSpacingChanged 2", "onFontChanged F1 10",
        "enterShowText", "beginTextRun (A)", "paintGlyph 5 0 5 0 0 0 code=65 n=1 u=65",
        "endTextRun", "leaveShowText", "closeTextObject"}},
      {"BT /F1 10 Tf [(A) -250 (B)] TJ ET",
       {"onTextMatrixChanged 1 0 0 1 0 0", "onTextPosChanged 0 0", "onFontChanged F1 10",
        "enterShowText", "beginTextRun (A)", "paintGlyph 0 0 5 0 0 0 code=65 n=1 u=65",
        "endTextRun", "onTextShiftChanged -250", "beginTextRun (B)",
        "paintGlyph 7.5 0 6 0 0 0 code=66 n=1 u=66", "endTextRun", "leaveShowText",
        "closeTextObject"}},
      {"0 0 d0 1 2 3 4 5 6 d1", {"setType3Advance 0 0", "setType3Bounds 1 2 3 4 5 6"}},
  };
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(run.calls, c.calls) << c.content;
    EXPECT_TRUE(run.messages.empty()) << c.content;
  }
}

TEST_F(GfxInterpreterText, WholeStringRoute) {
  RecordingOutputDev dev;
  dev.charCalls = false;
  std::vector<double> xs;
  dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
    if (line.rfind("paintTextRun", 0) == 0 || line.rfind("closeTextObject", 0) == 0) {
      xs.push_back(state->currentX);
    }
  };
  ContentRun run = fx.run("BT /F1 10 Tf 1 Tc 3 Tw (A A) Tj 50 Tz (B) Tj ET", &dev);
  EXPECT_EQ(dev.callsNamed({"paintTextRun", "beginTextRun", "endTextRun", "paintGlyph"}),
            (Lines{"paintTextRun (A A)", "paintTextRun (B)"}));
  // (5 + 1) + (2.5 + 1 + 3) + (5 + 1) = 18.5; then B at 50 %: (6 + 1) * 0.5 = 3.5.
  EXPECT_EQ(xs, (std::vector<double>{0, 18.5, 22}));
}

TEST_F(GfxInterpreterText, Type3GlyphProcedures) {
  RecordingOutputDev dev;
  dev.type3Procs = true;
  std::vector<std::vector<double>> glyphCtms;
  dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
    if (line.rfind("enterType3Glyph", 0) == 0) {
      glyphCtms.push_back(std::vector<double>(state->ctm, state->ctm + 6));
    }
  };
  // Shown twice; "b" has no procedure. After the strings the path holds a pending moveto at
  // the current point, so "l" draws from there.
  ContentRun run = fx.run("BT /F3 10 Tf (ab) Tj (a) Tj 0 0 l S ET", &dev);
  Lines glyph = {"enterType3Glyph 0 0 10 0 code=97 u=97", "setType3Advance 1000 0",
                 "fillPathCapture kind=2 M 0 0 L 1000 0 L 1000 1000 L 0 1000 L 0 0 Z",
                 "leaveType3Glyph"};
  Lines expected = {"enterShowText", "beginTextRun (ab)"};
  expected.insert(expected.end(), glyph.begin(), glyph.end());
  expected.insert(expected.end(),
                  {"enterType3Glyph 10 0 5 0 code=98 u=98", "leaveType3Glyph", "endTextRun",
                   "leaveShowText", "enterShowText", "beginTextRun (a)",
                   "enterType3Glyph 15 0 10 0 code=97 u=97", "setType3Advance 1000 0",
                   "fillPathCapture kind=2 M 0 0 L 1000 0 L 1000 1000 L 0 1000 L 0 0 Z",
                   "leaveType3Glyph", "endTextRun", "leaveShowText",
                   "strokePathCapture kind=0 M 25 0 L 0 0", "closeTextObject"});
  EXPECT_EQ(withoutState(run.calls), expected);
  EXPECT_EQ(run.messages, (Lines{"Missing or bad Type3 CharProc entry"}));
  // Glyph space 1/1000 at size 10 under the page's y-down CTM, placed at the glyph origin.
  ASSERT_EQ(glyphCtms.size(), 3u);
  expectMatrix(glyphCtms[0], {0.01, 0, 0, -0.01, 0, 792});
  expectMatrix(glyphCtms[2], {0.01, 0, 0, -0.01, 15, 792});
  // Every glyph runs between a save and a restore.
  EXPECT_EQ(std::count(run.calls.begin(), run.calls.end(), "onSaveState"), 3);
  EXPECT_EQ(std::count(run.calls.begin(), run.calls.end(), "onRestoreState"), 3);
}

TEST_F(GfxInterpreterText, Type3GlyphStateAfterString) {
  RecordingOutputDev dev;
  dev.type3Procs = true;
  // The device draws the glyphs itself: no procedure runs and no leaveType3Glyph follows.
  dev.type3GlyphDrawn = true;
  ContentRun run = fx.run("BT /F3 10 Tf 1 0 0 1 30 40 Tm 2 Ts 50 Tz (aa) Tj T* ET", &dev);
  EXPECT_EQ(dev.callsNamed({"enterType3Glyph", "leaveType3Glyph", "onTextPosChanged"}),
            (Lines{"onTextPosChanged 0 0", "onTextPosChanged 30 40",
                   "enterType3Glyph 30 42 5 0 code=97 u=97",
                   "enterType3Glyph 35 42 5 0 code=97 u=97",
                   // The line start is the one before the string.
                   "onTextPosChanged 30 40"}));
  EXPECT_TRUE(run.messages.empty());
}

// Invisible text (mode 3, and 7, which only clips) runs no Type 3 procedure: its characters
// reach the device as paintGlyph calls, which paint nothing in these modes, and advance as in
// the other modes (the path after the string starts at x = 10 + 5 + 10). Mode 4 (fill and
// clip) still runs the procedures.
TEST_F(GfxInterpreterText, InvisibleType3TextRunsNoProcedure) {
  const Lines characters = {"paintGlyph 0 0 10 0 0 0 code=97 n=1 u=97",
                            "paintGlyph 10 0 5 0 0 0 code=98 n=1 u=98",
                            "paintGlyph 15 0 10 0 0 0 code=97 n=1 u=97"};
  struct Case {
    int mode;
    bool procedures;
  } cases[] = {{3, false}, {7, false}, {4, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    RecordingOutputDev dev;
    dev.type3Procs = true;
    ContentRun run = fx.run("BT /F3 10 Tf " + std::to_string(c.mode) +
                                " Tr (aba) Tj 0 0 l S ET",
                            &dev);
    EXPECT_EQ(dev.callsNamed({"enterType3Glyph", "leaveType3Glyph"}).size(),
              c.procedures ? 6u : 0u);
    EXPECT_EQ(dev.callsNamed({"fillPathCapture"}).size(), c.procedures ? 2u : 0u);
    EXPECT_EQ(dev.callsNamed({"paintGlyph"}), c.procedures ? Lines() : characters);
    EXPECT_EQ(dev.callsNamed({"strokePathCapture"}),
              (Lines{"strokePathCapture kind=0 M 25 0 L 0 0"}));
    // Without procedures, a glyph without one is not reported either.
    EXPECT_EQ(run.messages.size(), c.procedures ? 1u : 0u);
  }
}

TEST_F(GfxInterpreterText, TextWithoutType3ProceduresGoesCharacterByCharacter) {
  RecordingOutputDev dev; // type3Procs false: the text device's answer
  fx.run("BT /F3 10 Tf (ab) Tj ET", &dev);
  EXPECT_EQ(dev.callsNamed({"paintGlyph", "enterType3Glyph"}),
            (Lines{"paintGlyph 0 0 10 0 0 0 code=97 n=1 u=97",
                   "paintGlyph 10 0 5 0 0 0 code=98 n=1 u=98"}));
}

TEST_F(GfxInterpreterText, LongStringsBringTheFlushSooner) {
  // 10 per byte shown: 2000 bytes reach the flush interval of 20000 at once.
  RecordingOutputDev dev;
  dev.charCalls = false;
  std::string content = "BT /F1 1 Tf (" + std::string(2000, 'A') + ") Tj 0 0 m ET";
  ContentRun run = fx.run(content, &dev);
  Lines calls = dev.callsNamed({"paintTextRun", "flushOutput", "closeTextObject"});
  // The flush right after the string, and the one that ends the run.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(Lines(calls.begin() + 1, calls.end()),
            (Lines{"flushOutput", "closeTextObject", "flushOutput"}));
}

TEST(GfxInterpreterOperatorCount, RaisedCountStopsAtTheFlushInterval) {
  // Text counts 10 per byte, images their pixels; the count never passes the flush interval
  // (20000), whatever the size, so the next operator always brings the flush.
  struct Case {
    int count;
    long long units;
    int weight;
    int expected;
  } cases[] = {
      {0, 5, 10, 50},
      {7, 1999, 10, 19997},
      {0, 2000, 10, 20000},
      {19995, 1, 10, 20000},
      {19999, 1000, 1, 20000},
      {20000, 1, 10, 20000},
      // 10 x the longest string overflows an int; the largest units overflow 64 bits.
      {0, INT_MAX, 10, 20000},
      {19999, INT_MAX, 10, 20000},
      {1, LLONG_MAX, 10, 20000},
      {0, LLONG_MAX, 1, 20000},
      {0, LLONG_MAX / 10 + 1, 10, 20000},
      // Nothing to count.
      {123, 0, 10, 123},
      {123, -5, 10, 123},
      {123, LLONG_MIN, 10, 123},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GfxInterpreter::raisedOperatorCount(c.count, c.units, c.weight), c.expected)
        << c.count << " + " << c.units << " x " << c.weight;
  }
}

TEST_F(GfxInterpreterText, PrintedFontLine) {
  config->assignPrintCommands(true);
  RecordingOutputDev dev;
  ContentRun run = fx.run("BT /F1 12.5 Tf ET", &dev);
  EXPECT_NE(run.stdoutText.find("  font: tag=F1 name='Helvetica' 12.5\n"), std::string::npos)
      << run.stdoutText;
}

// One font object named by two pages and by a form (under other tags) is one font of the
// document; a font that cannot be built is reported once per document; a form drawn twice
// on a page builds its resources once there (its direct font, broken, is reported once per
// page).
TEST(GfxInterpreterFontCache, FontsAreBuiltOncePerDocumentAndFormScopesOncePerPage) {
  CaptureConfig config;
  const std::string brokenType0 = "<< /Type /Font /Subtype /Type0 /BaseFont /Broken "
                                  "/Encoding /Identity-H >>";
  InterpreterFixture fx(
      "<< /Font << /F 1 0 R /Bad 2 0 R >> /XObject << /X 3 0 R >> >>",
      {{1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
       {2, brokenType0},
       {3, streamText("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font "
                      "<< /G 1 0 R /B 2 0 R /D " +
                          brokenType0 + " >> >>",
                      "BT /G 10 Tf (a) Tj /B 10 Tf (b) Tj /D 10 Tf (c) Tj ET")}});
  RecordingOutputDev dev;
  std::vector<const GfxFont *> shown;
  dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
    if (line.rfind("onFontChanged", 0) == 0 && state->font) {
      shown.push_back(state->font);
    }
  };
  auto count = [](const Lines &messages, const std::string &text) {
    return std::count(messages.begin(), messages.end(), text);
  };
  const std::string missing = "Missing DescendantFonts entry in Type 0 font";
  const char *const page = "BT /F 12 Tf (a) Tj /Bad 12 Tf (b) Tj ET /X Do /X Do";

  ContentRun first = fx.run(page, &dev);
  // The referenced broken font once for the document, the form's direct one once per page.
  EXPECT_EQ(count(first.messages, missing), 2);
  // A tag whose font failed is still unknown at every use.
  EXPECT_EQ(count(first.messages, "Unknown font tag 'Bad'"), 1);
  EXPECT_EQ(count(first.messages, "Unknown font tag 'B'"), 2);
  EXPECT_EQ(count(first.messages, "Unknown font tag 'D'"), 2);

  ContentRun second = fx.run(page, &dev);
  EXPECT_EQ(count(second.messages, missing), 1);
  EXPECT_EQ(count(second.messages, "Unknown font tag 'Bad'"), 1);

  // Page, form, form on each page: one font object.
  ASSERT_EQ(shown.size(), 6u);
  for (const GfxFont *font : shown) {
    EXPECT_EQ(font, shown[0]);
  }
}

// A font tag no resource defines that names a standard font (a base-14 name, or a name that
// stands for one) is that font, reported once per tag and document; a tag whose resource
// failed, and any other tag, stay unknown.
TEST(GfxInterpreterFontCache, StandardFontsNamedWithoutResources) {
  CaptureConfig config;
  InterpreterFixture fx("<< /Font << /Times-Roman 1 0 R >> >>",
                        {{1, "<< /Type /Font /Subtype /Type0 /BaseFont /Broken >>"}});
  auto glyphs = [](const ContentRun &run) {
    Lines out;
    for (const std::string &line : run.calls) {
      if (line.rfind("paintGlyph", 0) == 0) {
        out.push_back(line);
      }
    }
    return out;
  };
  struct Case {
    const char *content;
    Lines glyphs;
    Lines messages;
  } cases[] = {
      // Helvetica's A is 667 units wide, Times-Bold's 722.
      {"BT /Helvetica 10 Tf (A) Tj ET", {"paintGlyph 0 0 6.67 0 0 0 code=65 n=1 u=65"},
       {"Font tag 'Helvetica' is not in the resources: the standard font Helvetica is used"}},
      {"BT /Arial 10 Tf (A) Tj /TimesNewRoman,Bold 10 Tf (A) Tj ET",
       {"paintGlyph 0 0 6.67 0 0 0 code=65 n=1 u=65",
        "paintGlyph 6.67 0 7.22 0 0 0 code=65 n=1 u=65"},
       {"Font tag 'Arial' is not in the resources: the standard font Helvetica is used",
        "Font tag 'TimesNewRoman,Bold' is not in the resources: the standard font Times-Bold is "
        "used"}},
      // Once per document.
      {"BT /Helvetica 10 Tf (A) Tj ET", {"paintGlyph 0 0 6.67 0 0 0 code=65 n=1 u=65"}, {}},
      {"BT /Times-Roman 10 Tf (A) Tj ET", {}, {"Unknown font tag 'Times-Roman'", "No font in show"}},
      {"BT /Helv 10 Tf (A) Tj ET", {}, {"Unknown font tag 'Helv'", "No font in show"}},
  };
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(glyphs(run), c.glyphs) << c.content;
    Lines messages;
    for (const std::string &m : run.messages) {
      if (m != "Missing DescendantFonts entry in Type 0 font") {
        messages.push_back(m);
      }
    }
    EXPECT_EQ(messages, c.messages) << c.content;
  }
}
