// The interpreter core: construction and teardown on the device, the operator table with its
// operand checks, the operator loop (operand stack, flushes, abort), BX/EX, q/Q, the capture
// look-ahead and the resource scopes.
#include "gfx/GfxInterpreter.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fonts/GfxFont.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "gfx/support/InterpreterFixture.h"
#include "gfx/support/RecordingOutputDev.h"
#include "pdf/ByteString.h"

namespace {

using Lines = std::vector<std::string>;

// The calls that tell a device the whole of a fresh graphics state, in the order the page tests
// expect them. Comparisons are exact, so a reordered or added notification fails here as well as a
// changed default.
const Lines kSyncedDefaults = {
    "syncAllState",           "onDashChanged [] 0",
    "onFlatnessChanged 1",    "onJoinChanged 0",
    "onCapChanged 0",         "onMiterChanged 10",
    "onLineWidthChanged 1",   "onFillSpaceChanged DeviceGray",
    "onFillColorChanged 0",   "onStrokeSpaceChanged DeviceGray",
    "onStrokeColorChanged 0", "onBlendChanged 0",
    "onFillAlphaChanged 1",   "onStrokeAlphaChanged 1",
    "onFillOverprintChanged 0", "onStrokeOverprintChanged 0",
    "onFontChanged none 0"};

// The first list is taken by value, so the caller's list, such as kSyncedDefaults, stays unchanged
// and calls can be nested.
Lines concat(Lines a, const Lines &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds the long operator sequences of the flush, abort and nesting tests. A count of 0 gives an
// empty string.
std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += s;
  }
  return out;
}

// Counts whole-line matches: "onLineWidthChanged 1" does not count "onLineWidthChanged 10". The
// comparison adds 1 or 0.
int countOf(const Lines &lines, const std::string &line) {
  int n = 0;
  for (const std::string &l : lines) {
    n += l == line;
  }
  return n;
}

} // namespace

//------------------------------------------------------------------------
// Construction and teardown

TEST(GfxInterpreter, PageRunOnTheDevice) {
  InterpreterFixture fx;
  RecordingOutputDev dev;
  RunOptions options;
  // With wholeLog the calls of construction and teardown stay in the run's log. The expectations
  // of the other tests leave them out.
  options.wholeLog = true;
  ContentRun run = fx.run("2 w", &dev, options);
  Lines expected = concat({"openPage 1", "setBaseMatrix 1 0 0 -1 0 792"}, kSyncedDefaults);
  // "2 w" holds no q, so the save and restore around it belong to the page run and not to the
  // content. The flush comes before that restore, and closePage comes last.
  expected = concat(expected, {"onSaveState", "onLineWidthChanged 2", "flushOutput",
                               "onRestoreState", "closePage"});
  EXPECT_EQ(run.calls, expected);
  EXPECT_TRUE(run.messages.empty());
}

TEST(GfxInterpreter, PageConstructionMatrixAndCropBox) {
  // The page is 792 units high. At 100 dpi the scale is 100 / 72 = 1.38889 and the offset 792 *
  // 100 / 72 = 1100. The turn by 90 swaps x and y. The crop box 20 to 200 in y becomes 792 - 200 =
  // 592 to 792 - 20 = 772 on the y-down device.
  struct Case {
    const char *what;
    bool topDown;
    double dpi;
    int rotation;
    bool crop;
    Lines expected; // after openPage
  } cases[] = {
      {"bottom-up", false, 72, 0, false, {"setBaseMatrix 1 0 0 1 0 0"}},
      {"100 dpi", true, 100, 0, false, {"setBaseMatrix 1.38889 0 0 -1.38889 0 1100"}},
      {"turned", true, 72, 90, false, {"setBaseMatrix 0 1 1 0 0 0"}},
      {"crop box",
       true,
       72,
       0,
       true,
       {"setBaseMatrix 1 0 0 -1 0 792",
        "clipPath M 10 20 L 100 20 L 100 200 L 10 200 L 10 20 Z clip=10 592 100 772"}},
  };
  const PageRect crop = {10, 20, 100, 200};
  for (const Case &c : cases) {
    InterpreterFixture fx;
    RecordingOutputDev dev;
    dev.topDown = c.topDown;
    RunOptions options;
    options.dpi = c.dpi;
    options.rotation = c.rotation;
    options.cropBox = c.crop ? &crop : nullptr;
    // Nothing is run here: the log holds what the constructor sent, and it is read while the
    // interpreter still exists, so closePage is not in it.
    std::unique_ptr<GfxInterpreter> gfx = fx.makeInterpreter(&dev, options);
    // The first expected line, the base matrix, comes before the state sync and the remaining ones
    // after it: the crop clip must reach a device that already knows the default state.
    Lines expected = concat(concat({"openPage 1"}, {c.expected[0]}), kSyncedDefaults);
    expected.insert(expected.end(), c.expected.begin() + 1, c.expected.end());
    EXPECT_EQ(dev.log, expected) << c.what;
    // The path used for the crop box is gone.
    EXPECT_EQ(RecordingOutputDev::describePath(gfx->graphicsState()->path), "empty") << c.what;
  }
}

TEST(GfxInterpreter, FormInterpreterNeitherOpensNorClosesAPage) {
  InterpreterFixture fx;
  RecordingOutputDev dev;
  const PageRect box = {0, 0, 50, 50};
  {
    // The inner block destroys the interpreter before the log is compared, so a closePage sent by
    // the destructor would show up. The log also has no openPage, base matrix or state sync.
    GfxInterpreter gfx(fx.xref(), &dev, nullptr, &box, nullptr);
    // 72 dpi with y upward.
    GfxGraphicsState *state = gfx.graphicsState();
    EXPECT_EQ(std::vector<double>(state->ctm, state->ctm + 6),
              (std::vector<double>{1, 0, 0, 1, 0, 0}));
    PdfObject content = contentStream("q 3 w");
    gfx.runContentStream(&content, false);
  }
  // The left "q" is restored when the run ends; no flush for a run that is not top-level.
  EXPECT_EQ(dev.log, (Lines{"onSaveState", "onLineWidthChanged 3", "onRestoreState"}));
}

TEST(GfxInterpreter, TeardownRestoresStatesLeftSaved) {
  InterpreterFixture fx;
  RecordingOutputDev dev;
  {
    std::unique_ptr<GfxInterpreter> gfx = fx.makeInterpreter(&dev);
    // Both saves happen outside any content run, so no run end restores them and the destructor
    // has to. Clearing the log leaves just the teardown calls: one restore per saved state, and
    // these before closePage.
    gfx->pushGraphicsState();
    gfx->pushGraphicsState();
    dev.log.clear();
  }
  EXPECT_EQ(dev.log, (Lines{"onRestoreState", "onRestoreState", "closePage"}));
}

//------------------------------------------------------------------------
// The operator table

namespace {

// Every operator with its operand count (negative: at most) and operand kinds:
// b boolean, i integer, n number, s string, m name, a array, d name or dictionary, x number or
// name.
struct TableRow {
  const char *name;
  int count;
  // One letter per operand, in operand order; the length equals the absolute value of count. The
  // tests index it by operand position to build both the accepted and the refused operands.
  const char *kinds;
} const kTable[] = {
    {"\"", 3, "nns"},  {"'", 1, "s"},     {"B", 0, ""},      {"B*", 0, ""},
    {"BDC", 2, "md"},  {"BI", 0, ""},     {"BMC", 1, "m"},   {"BT", 0, ""},
    {"BX", 0, ""},     {"CS", 1, "m"},    {"DP", 2, "md"},   {"Do", 1, "m"},
    {"EI", 0, ""},     {"EMC", 0, ""},    {"ET", 0, ""},     {"EX", 0, ""},
    {"F", 0, ""},      {"G", 1, "n"},     {"ID", 0, ""},     {"J", 1, "i"},
    {"K", 4, "nnnn"},  {"M", 1, "n"},     {"MP", 1, "m"},    {"Q", 0, ""},
    {"RG", 3, "nnn"},  {"S", 0, ""},      {"SC", -4, "nnnn"}, {"SCN", -5, "xxxxx"},
    {"T*", 0, ""},     {"TD", 2, "nn"},   {"TJ", 1, "a"},    {"TL", 1, "n"},
    {"Tc", 1, "n"},    {"Td", 2, "nn"},   {"Tf", 2, "mn"},   {"Tj", 1, "s"},
    {"Tm", 6, "nnnnnn"}, {"Tr", 1, "i"},  {"Ts", 1, "n"},    {"Tw", 1, "n"},
    {"Tz", 1, "n"},    {"W", 0, ""},      {"W*", 0, ""},     {"b", 0, ""},
    {"b*", 0, ""},     {"c", 6, "nnnnnn"}, {"cm", 6, "nnnnnn"}, {"cs", 1, "m"},
    {"d", 2, "an"},    {"d0", 2, "nn"},   {"d1", 6, "nnnnnn"}, {"f", 0, ""},
    {"f*", 0, ""},     {"g", 1, "n"},     {"gs", 1, "m"},    {"h", 0, ""},
    {"i", 1, "n"},     {"j", 1, "i"},     {"k", 4, "nnnn"},  {"l", 2, "nn"},
    {"m", 2, "nn"},    {"n", 0, ""},      {"q", 0, ""},      {"re", 4, "nnnn"},
    {"rg", 3, "nnn"},  {"ri", 1, "m"},    {"s", 0, ""},      {"sc", -4, "nnnn"},
    {"scn", -5, "xxxxx"}, {"sh", 1, "m"}, {"v", 4, "nnnn"},  {"w", 1, "n"},
    {"y", 4, "nnnn"},
};

// An operand of the kind, and one of a kind the check refuses with its kind name.
std::string goodOperand(char kind) {
  // A number operand is written as a real, so that a check that accepts integers alone would fail.
  // For x the name form is used here; its number form is covered by the test with one operand too
  // many. The default case serves d with a dictionary.
  switch (kind) {
  case 'b':
    return "true";
  case 'i':
    return "1";
  case 'n':
    return "0.5";
  case 's':
    return "(ab)";
  case 'm':
  case 'x':
    return "/Nm";
  case 'a':
    return "[1]";
  default:
    return "<< /K 1 >>";
  }
}

std::pair<std::string, std::string> badOperand(char kind) {
  // Gives the operand text first, then the kind name the message puts in brackets. An integer
  // operand is refused with a real, its nearest neighbour. For d the value is an integer, as names
  // and dictionaries are both accepted; n and x fall to the default and get a string.
  switch (kind) {
  case 'i':
    return {"1.5", "real"};
  case 's':
    return {"/Nm", "name"};
  case 'm':
  case 'a':
  case 'd':
    return {"2", "integer"};
  default:
    return {"(ab)", "string"};
  }
}

bool isDispatchMessage(const std::string &m) {
  // The bracket in "Too many (" matters: it tells the operand count message from "Too many args in
  // content stream", which reports a full operand stack and does not belong to the table's checks.
  for (const char *prefix : {"Unknown operator", "Too few", "Too many (", "Arg #"}) {
    if (m.compare(0, std::string(prefix).size(), prefix) == 0) {
      return true;
    }
  }
  return false;
}

} // namespace

TEST(GfxInterpreter, OperatorTableHasSeventyThreeRows) {
  // The tests below walk the rows that are present, so a row lost from the table would go
  // unnoticed there. Adding an operator means changing this number too.
  EXPECT_EQ(sizeof(kTable) / sizeof(kTable[0]), 73u);
}

TEST(GfxInterpreter, EveryOperatorIsFoundWithItsOperands) {
  // The resources are empty, so operators that look up /Nm may report it as missing. Such messages
  // are let through; a message from the dispatch itself fails the test.
  InterpreterFixture fx("<< >>");
  for (const TableRow &row : kTable) {
    std::string operands;
    // An operator with a negative count gets its maximum here, for example five operands for SCN
    // (-5).
    int n = row.count < 0 ? -row.count : row.count;
    for (int i = 0; i < n; ++i) {
      operands += goodOperand(row.kinds[i]) + " ";
    }
    RecordingOutputDev dev;
    ContentRun run = fx.run(operands + row.name, &dev);
    for (const std::string &m : run.messages) {
      EXPECT_FALSE(isDispatchMessage(m)) << row.name << ": " << m;
    }
  }
}

TEST(GfxInterpreter, OperandChecksOfEveryOperator) {
  InterpreterFixture fx("<< >>");
  for (const TableRow &row : kTable) {
    int n = row.count < 0 ? -row.count : row.count;
    // One operand too few (exact counts only).
    if (row.count > 0) {
      // Leaves out the last operand, so the others are of the right kind and the count alone is at
      // fault. Tm with five operands gives "Too few (5) args to 'Tm' operator".
      std::string operands;
      for (int i = 0; i + 1 < n; ++i) {
        operands += goodOperand(row.kinds[i]) + " ";
      }
      RecordingOutputDev dev;
      ContentRun run = fx.run(operands + row.name, &dev);
      std::string expected =
          "Too few (" + std::to_string(n - 1) + ") args to '" + row.name + "' operator";
      EXPECT_EQ(run.messages, Lines{expected}) << row.name;
      EXPECT_TRUE(run.calls.empty()) << row.name;
    }
    // One too many for the operators that take at most n.
    if (row.count < 0) {
      std::string operands;
      // The loop runs to n inclusive, which makes n + 1 operands: five for SC and six for SCN. The
      // number 1 is a valid operand for these operators, so the count is the one thing to refuse.
      for (int i = 0; i <= n; ++i) {
        operands += "1 ";
      }
      RecordingOutputDev dev;
      ContentRun run = fx.run(operands + row.name, &dev);
      EXPECT_EQ(run.messages, Lines{"Too many (" + std::to_string(n + 1) + ") args to '" +
                                    row.name + "' operator"})
          << row.name;
      EXPECT_TRUE(run.calls.empty()) << row.name;
    }
    // A wrong kind at each position.
    for (int bad = 0; bad < n; ++bad) {
      // One operand is wrong and the others are good, so exactly one message is expected, with
      // positions counted from 0. For Tf and position 1 the content is "/Nm (ab) Tf" and the
      // message "Arg #1 to 'Tf' operator is wrong type (string)".
      std::string operands;
      std::pair<std::string, std::string> wrong = badOperand(row.kinds[bad]);
      for (int i = 0; i < n; ++i) {
        operands += (i == bad ? wrong.first : goodOperand(row.kinds[i])) + " ";
      }
      RecordingOutputDev dev;
      ContentRun run = fx.run(operands + row.name, &dev);
      EXPECT_EQ(run.messages, Lines{"Arg #" + std::to_string(bad) + " to '" + row.name +
                                    "' operator is wrong type (" + wrong.second + ")"})
          << row.name << " operand " << bad;
      // A refused operator must not reach the device at all, not even with the operands that were
      // right.
      EXPECT_TRUE(run.calls.empty()) << row.name;
    }
  }
}

TEST(GfxInterpreter, OperandStackAndDispatchMessages) {
  // Surplus operands are dropped from the front before the kinds are checked: in "1 1.5 J" the 1
  // goes and 1.5 becomes Arg #0. The colour components are logged as fixed-point values with 65536
  // for 1, so "1 2 3 SC" gives 65536, 131072 and 196608. After the unknown "lz" the path is a lone
  // moveto, for which S makes no call.
  struct Case {
    const char *content;
    Lines messages;
    Lines calls;
  } cases[] = {
      // Nine and ten do not fit; "m" drops the first six of its eight operands.
      {"1 2 3 4 5 6 7 8 9 10 m 9 9 l S",
       {"Too many args in content stream", "Too many args in content stream"},
       {"strokePathCapture kind=0 M 7 8 L 9 9"}},
      {"1 2 3 SC", {}, {"onStrokeColorChanged 65536 131072 196608"}},
      {"1 2 3 4 5 SC", {"Too many (5) args to 'SC' operator"}, {}},
      {"0 0 1 1 1 1 1 m 3 3 l S", {}, {"strokePathCapture kind=0 M 1 1 L 3 3"}},
      {"/Nm Tj", {"Arg #0 to 'Tj' operator is wrong type (name)"}, {}},
      {"1 w 2", {"Leftover args in content stream"}, {"onLineWidthChanged 1"}},
      {"(a) w", {"Arg #0 to 'w' operator is wrong type (string)"}, {}},
      {"1 1.5 J", {"Arg #0 to 'J' operator is wrong type (real)"}, {}},
      {"true w", {"Arg #0 to 'w' operator is wrong type (boolean)"}, {}},
      {"null g", {"Arg #0 to 'g' operator is wrong type (null)"}, {}},
      // The run's last flush comes before the restores that close the run.
      {"q", {}, {"onSaveState", "flushOutput", "onRestoreState"}},
      // The operands of an unknown operator go with it.
      {"0 0 m 5 5 lz S", {"Unknown operator 'lz'"}, {}},
  };
  // One fixture serves all cases while each gets a new device, so a call logged by one case cannot
  // appear in the next.
  InterpreterFixture fx;
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(run.messages, c.messages) << c.content;
    EXPECT_EQ(run.calls, c.calls) << c.content;
  }
}

TEST(GfxInterpreter, UnknownOperatorsAndCompatibilitySections) {
  // BX and EX nest: in "BX BX foo EX foo EX foo" the first two foo are still inside a section and
  // the third is reported. If the extra EX in "EX EX BX foo" counted below zero, the BX would not
  // be enough to silence foo.
  struct Case {
    const char *content;
    int unknownReports;
  } cases[] = {
      {"foo", 1},
      {"Bz Tk ab A zz", 5}, // between, before and after the table's names
      {"BX foo EX foo", 1},
      {"EX foo", 1},
      {"BX BX foo EX foo EX foo", 1},
      // An EX without BX does not go below zero.
      {"EX EX BX foo", 0},
      {"BX foo", 0},
  };
  InterpreterFixture fx;
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(c.content, &dev);
    int unknown = 0;
    for (const std::string &m : run.messages) {
      // 18 is the length of the prefix including the opening quote. The comparison adds 1 for each
      // message that starts with it.
      unknown += m.compare(0, 18, "Unknown operator '") == 0;
    }
    EXPECT_EQ(unknown, c.unknownReports) << c.content;
    // Equal numbers mean that the run gave no message of another kind.
    EXPECT_EQ(unknown, static_cast<int>(run.messages.size())) << c.content;
  }
  // Each run starts outside any section.
  RecordingOutputDev dev;
  InterpreterFixture fx2;
  std::unique_ptr<GfxInterpreter> gfx = fx2.makeInterpreter(&dev);
  PdfObject a = contentStream("BX");
  PdfObject b = contentStream("foo");
  // Both streams run on the same interpreter, unlike the cases above, which go through the
  // fixture. The expected message list is empty: foo in the second run is not reported after the
  // BX that the first run left open.
  testing::internal::CaptureStderr();
  gfx->runContentStream(&a, true);
  gfx->runContentStream(&b, true);
  EXPECT_EQ(errorMessages(testing::internal::GetCapturedStderr()), Lines{});
}

TEST(GfxInterpreter, ErrorsCarryTheContentPosition) {
  InterpreterFixture fx;
  RecordingOutputDev dev;
  ContentRun run = fx.run("foo 1 w 2 w", &dev);
  // The bracket after "Error" opens the content position; messages without a position start with
  // "Error: " instead.
  EXPECT_EQ(run.stderrText.compare(0, 7, "Error ("), 0) << run.stderrText;
  // Outside a run there is no position.
  std::unique_ptr<GfxInterpreter> gfx = fx.makeInterpreter(&dev);
  // This interpreter has been built but has run nothing, so -1 stands for the missing position.
  EXPECT_EQ(gfx->currentPosition(), -1);
}

TEST(GfxInterpreter, PrintCommands) {
  CaptureConfig config;
  config->assignPrintCommands(true);
  InterpreterFixture fx;
  RecordingOutputDev dev;
  ContentRun run = fx.run("1 2 3 4 5 6 7 8 9 m /N (s) [1 2] 2.5 w 5 6", &dev);
  // A command is printed with its operands as they were collected, before surplus ones are
  // dropped: m shows eight although it uses the last six, and w shows four although it uses 2.5.
  // The ninth number is reported when it arrives, which is why its line comes before that of m.
  EXPECT_EQ(run.stdoutText, "throwing away arg: 9\n"
                            "m 1 2 3 4 5 6 7 8\n"
                            "w /N (s) [1 2] 2.5\n"
                            "2 leftovers: 5 6\n");
  config->assignPrintCommands(false);
  run = fx.run("0 0 m", &dev);
  EXPECT_EQ(run.stdoutText, "");
}

//------------------------------------------------------------------------
// Flushing and aborting

TEST(GfxInterpreter, DeviceFlushEvery20000Operators) {
  // The flush sets the operator count back to zero, and the end of a run flushes if operators have
  // been counted since. So 20000 operators give one flush and not two, and 20001 give one at the
  // interval and one for the single operator left.
  struct Case {
    int operators;
    int flushes;
  } cases[] = {
      {1, 1},          // at the end of a top-level run
      {19999, 1},      // only at the end
      {20000, 1},      // at the 20000th and none after
      {20001, 2},      // at the 20000th and at the end
      {40000, 2},
  };
  InterpreterFixture fx;
  RunOptions options;
  options.wholeLog = true;
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(repeat("n\n", c.operators), &dev, options);
    EXPECT_EQ(countOf(run.calls, "flushOutput"), c.flushes) << c.operators;
  }
  RecordingOutputDev dev;
  // An empty stream counts no operator, so even the end of a top-level run has nothing to flush.
  ContentRun run = fx.run("", &dev, options);
  EXPECT_EQ(countOf(run.calls, "flushOutput"), 0);
}

namespace {

struct AbortCounter {
  int calls = 0;
  int stopAt = 0; // the call that answers true
};

bool abortWhenCounted(void *data) {
  AbortCounter *counter = static_cast<AbortCounter *>(data);
  // The count is raised before the comparison, so the first call is number 1. With stopAt 0 the
  // callback therefore lets the run go to its end.
  return ++counter->calls == counter->stopAt;
}

} // namespace

TEST(GfxInterpreter, AbortCallbackStopsTheRun) {
  InterpreterFixture fx;
  // A poll comes with every 11th operator: the third at 33, and 100 operators give 9 polls. The
  // 1818th falls on operator 1818 * 11 = 19998. The flush at 20000 restarts the poll's count, so
  // the two operators since then are forgotten and the next poll comes at 20000 + 11 = 20011, not
  // at 20009.
  struct Case {
    int operators;
    int stopAt;
    int executed; // operators run before the stop
    int calls;
  } cases[] = {
      // Polled after more than 10 operators since the last poll.
      {100, 1, 11, 1},
      {100, 3, 33, 3},
      {100, 0, 100, 9},
      // The poll goes on after the flush at 20000: 1818 polls before it, the next at 20011.
      {20100, 1819, 20011, 1819},
  };
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    AbortCounter counter;
    counter.stopAt = c.stopAt;
    RunOptions options;
    options.abortCheck = abortWhenCounted;
    options.abortCheckData = &counter;
    ContentRun run = fx.run(repeat("1 w\n", c.operators), &dev, options);
    // Each w notifies the device even when the width stays the same, so the matches count the
    // executed operators. This relies on wholeLog being off: the state sync of the construction
    // also holds an "onLineWidthChanged 1".
    EXPECT_EQ(countOf(run.calls, "onLineWidthChanged 1"), c.executed) << c.operators;
    EXPECT_EQ(counter.calls, c.calls) << c.operators;
  }
}

//------------------------------------------------------------------------
// q and Q

TEST(GfxInterpreter, SaveAndRestore) {
  struct Case {
    const char *content;
    Lines calls;
  } cases[] = {
      // The path survives Q; the line width does not.
      {"q 0 0 m 10 10 l 2 w Q S",
       {"onSaveState", "onLineWidthChanged 2", "onRestoreState",
        "strokePathCapture kind=0 M 0 0 L 10 10 width=1"}},
      {"q 2 w q 3 w Q S 0 0 m 1 1 l S Q 0 0 m 1 1 l S",
       {"onSaveState", "onLineWidthChanged 2", "onSaveState", "onLineWidthChanged 3",
        "onRestoreState", "strokePathCapture kind=0 M 0 0 L 1 1 width=2", "onRestoreState",
        "strokePathCapture kind=0 M 0 0 L 1 1 width=1"}},
      // A "Q" without its "q" is ignored: the caller's saved state stays.
      {"Q 2 w", {"onLineWidthChanged 2"}},
      {"q Q Q", {"onSaveState", "onRestoreState"}},
      // States left saved are restored when the run ends.
      {"q 5 w q 6 w", {"onSaveState", "onLineWidthChanged 5", "onSaveState",
                       "onLineWidthChanged 6", "flushOutput", "onRestoreState", "onRestoreState"}},
  };
  InterpreterFixture fx;
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    // Adds the line width of the state at the time of the capture to the line just logged, which
    // shows whether Q brought back the state the device sees and not merely that it was called.
    dev.onCapture = [&dev](GfxGraphicsState *state, PathCaptureRecord *) {
      dev.log.back() += " width=" + fmtNumber(state->lineWidth);
    };
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(run.calls, c.calls) << c.content;
    EXPECT_TRUE(run.messages.empty()) << c.content;
  }
}

TEST(GfxInterpreter, RunsKeepTheSavedStatesBalanced) {
  InterpreterFixture fx;
  RecordingOutputDev dev;
  std::unique_ptr<GfxInterpreter> gfx = fx.makeInterpreter(&dev);
  gfx->pushGraphicsState();
  // Kept to compare the state by address after the run: equal values alone would not show that the
  // caller got the same object back.
  GfxGraphicsState *callerState = gfx->graphicsState();
  callerState->lineWidth = 7;
  PdfObject unbalanced = contentStream("Q Q Q 3 w q 4 w");
  gfx->runContentStream(&unbalanced, false);
  // The caller gets its own state back.
  EXPECT_EQ(gfx->graphicsState(), callerState);
  // The three Q find no q of their own run and are ignored, so "3 w" changes the caller's state
  // from 7 to 3. The 4 was set after the q and goes away when the run's end restores it.
  EXPECT_EQ(gfx->graphicsState()->lineWidth, 3);
  EXPECT_TRUE(gfx->graphicsState()->hasSaved());
  gfx->popGraphicsState();
  EXPECT_FALSE(gfx->graphicsState()->hasSaved());
  // The width set by the run belonged to the state saved with the push above, so popping it brings
  // back the default of 1.
  EXPECT_EQ(gfx->graphicsState()->lineWidth, 1);
  // Without any saved state, "Q" keeps the state and tells the device.
  dev.log.clear();
  gfx->popGraphicsState();
  EXPECT_EQ(dev.log, Lines{"onRestoreState"});
}

TEST(GfxInterpreter, SaveNestingIsLimited) {
  InterpreterFixture fx;
  RecordingOutputDev dev;
  RunOptions options;
  options.bare = true;
  ContentRun run = fx.run(repeat("q ", 5000) + "2 w " + repeat("Q ", 5000) + "3 w", &dev, options);
  // Of the 5000 q, 5000 - 4096 = 904 are reported and save nothing. The Q outnumber the saved
  // states by the same 904, and those must not reach the device as restores.
  EXPECT_EQ(countOf(run.messages, "Graphics states nested too deeply"), 5000 - 4096);
  EXPECT_EQ(countOf(run.calls, "onSaveState"), 4096);
  EXPECT_EQ(countOf(run.calls, "onRestoreState"), 4096);
  // Every level came back: the last width is set on the page's own state.
  EXPECT_EQ(run.calls.back(), "onLineWidthChanged 3");
}

//------------------------------------------------------------------------
// The capture look-ahead

TEST(GfxInterpreter, LookAheadSetsTheCaptureFlags) {
  // In the logged flags cp is capturePaint and rect is lastPathWasRect, both as they stand while
  // the device call is made. A path that goes on with m and l after a "re" has rect=0. The clip
  // rectangle from y 10 to 60 appears as 792 - 60 = 732 to 792 - 10 = 782 on the y-down device.
  struct Case {
    const char *content;
    Lines calls;
  } cases[] = {
      {"10 10 100 50 re f 0 0 m 5 5 l S",
       {"fillPathCapture kind=2 M 10 10 L 110 10 L 110 60 L 10 60 L 10 10 Z [cp=1 rect=1]",
        "strokePathCapture kind=0 M 0 0 L 5 5 [cp=1 rect=0]"}},
      // Only painting operators run with capturePaint set.
      {"0 0 m 2 w 5 5 l 3 w S 4 w",
       {"onLineWidthChanged 2 [cp=0 rect=0]", "onLineWidthChanged 3 [cp=0 rect=0]",
        "strokePathCapture kind=0 M 0 0 L 5 5 [cp=1 rect=0]",
        "onLineWidthChanged 4 [cp=0 rect=0]"}},
      // "n" clears lastPathWasRect before it runs: a clip rectangle is no ruling.
      {"10 10 100 50 re W n",
       {"clipPath M 10 10 L 110 10 L 110 60 L 10 60 L 10 10 Z clip=10 732 110 782 [cp=0 rect=0]"}},
      // Painting operators, "h" and others leave lastPathWasRect as the last "re" set it.
      {"0 0 10 10 re h f 1 w",
       {"fillPathCapture kind=2 M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z [cp=1 rect=1]",
        "onLineWidthChanged 1 [cp=0 rect=1]"}},
      {"0 0 10 10 re 0 0 m 1 1 l B",
       {"fillPathCapture kind=4 M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z M 0 0 L 1 1 [cp=1 rect=0]",
        "strokePathCapture kind=4 M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z M 0 0 L 1 1 [cp=1 rect=0]"}},
      // The flag is set on the state the operator runs with.
      {"0 0 1 1 re q f Q",
       {"onSaveState [cp=0 rect=1]",
        "fillPathCapture kind=2 M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z [cp=1 rect=1]",
        "onRestoreState [cp=0 rect=1]"}},
  };
  CaptureConfig config;
  InterpreterFixture fx;
  for (const Case &c : cases) {
    // The flag lives in the configuration, which outlasts a run: without this reset a case would
    // start with the value the one before it left, and the cases would depend on their order.
    config->lastPathWasRect = 0;
    RecordingOutputDev dev;
    dev.logCaptureFlags = true;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(run.calls, c.calls) << c.content;
  }
}

TEST(GfxInterpreter, EveryPaintingOperatorRunsWithCapturePaint) {
  CaptureConfig config;
  InterpreterFixture fx;
  for (const char *op : {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*"}) {
    RecordingOutputDev dev;
    dev.logCaptureFlags = true;
    ContentRun run = fx.run(std::string("0 0 m 5 5 l ") + op + " 1 w", &dev);
    // Ensures at least one call from the painting operator besides that of "1 w". Otherwise the
    // loop below would check nothing, and back() needs a log that is not empty.
    ASSERT_GE(run.calls.size(), 2u) << op;
    // Stops before the last call, which belongs to "1 w" and must show capturePaint cleared again.
    // Operators that fill and stroke make more than one call, and each must carry the flag.
    for (size_t i = 0; i + 1 < run.calls.size(); ++i) {
      EXPECT_NE(run.calls[i].find("[cp=1 rect=0]"), std::string::npos) << op << run.calls[i];
    }
    EXPECT_EQ(run.calls.back(), "onLineWidthChanged 1 [cp=0 rect=0]") << op;
  }
}

TEST(GfxInterpreter, LookAheadWithoutAConfiguration) {
  // A precondition: a configuration left behind by another test would make this run the ordinary
  // case.
  ASSERT_EQ(globalConfig, nullptr);
  InterpreterFixture fx;
  RecordingOutputDev dev;
  dev.logCaptureFlags = true;
  ContentRun run = fx.run("0 0 10 10 re f", &dev);
  // The paint call still reaches the device with capturePaint set; the dash stands for the flag
  // that has no configuration to live in. No capture record is kept in that case.
  EXPECT_EQ(run.calls,
            Lines{"fillPathCapture kind=2 M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z [cp=1 rect=-]"});
  EXPECT_TRUE(run.records.empty());
}

//------------------------------------------------------------------------
// Contents

TEST(GfxInterpreter, ContentArrays) {
  // The first stream holds just the moveto and the second the line and the stroke, so the expected
  // path comes out only if the path is carried across the stream boundary.
  InterpreterFixture fx("", {{1, streamText("", "0 0 m")}, {2, streamText("", "5 5 l S")}});
  struct Case {
    const char *array;
    Lines calls;
    Lines messages;
  } cases[] = {
      // The streams are read one after the other as one run.
      {"[1 0 R 2 0 R]", {"strokePathCapture kind=0 M 0 0 L 5 5"}, {}},
      {"[1 0 R 5]", {}, {"Weird page contents"}},
      {"[1 0 R 9 0 R]", {}, {"Weird page contents"}},
      {"7", {}, {"Weird page contents"}},
      {"[]", {}, {}},
  };
  for (const Case &c : cases) {
    PdfObject contents = parseObject(c.array);
    // The parsed array has no table: its references are bound to the fixture's.
    PdfObject bound;
    // arrayGetRaw takes each element unresolved, so a reference is copied as a reference and is
    // looked up later through the fixture's table. Contents that are no array, such as 7, are
    // handed over as they are.
    if (contents.isArray()) {
      bound.becomeArray(fx.xref());
      for (int i = 0; i < contents.arrayCount(); ++i) {
        PdfObject item;
        contents.arrayGetRaw(i, &item);
        bound.arrayAdd(&item);
      }
    } else {
      contents.copyTo(&bound);
    }
    RecordingOutputDev dev;
    ContentRun run = fx.runObject(&bound, &dev);
    EXPECT_EQ(run.calls, c.calls) << c.array;
    EXPECT_EQ(run.messages, c.messages) << c.array;
    // "Weird page contents" has no position.
    if (!c.messages.empty()) {
      EXPECT_EQ(run.stderrText.compare(0, 7, "Error: "), 0) << c.array;
    }
  }
}

//------------------------------------------------------------------------
// Resource scopes

TEST(GfxInterpreter, ResourceLookupsWalkTheScopes) {
  // The font dictionary is itself a reference, and so is the font in it, so a lookup has to
  // resolve on both levels. The ExtGState names G1 and G2 return in the inner scope below, once
  // with another value and once as null.
  InterpreterFixture fx("<< /Font 5 0 R"
                        " /ExtGState << /G1 << /CA 0.25 >> /G2 << /CA 0.5 >> >>"
                        " /ColorSpace << /C1 /DeviceRGB >>"
                        " /XObject << /X1 6 0 R >>"
                        " /Pattern << /P1 7 0 R /P2 5 >>"
                        " /Shading << /S1 << /ShadingType 2 /ColorSpace /DeviceGray"
                        " /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1]"
                        " /N 1 >> >> >> >>",
                        {{5, "<< /F1 8 0 R >>"},
                         {6, streamText("/Subtype /Form /BBox [0 0 1 1]", "")},
                         {7, streamText("/PatternType 1 /PaintType 1 /TilingType 1"
                                        " /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >>",
                                        "")},
                         {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  PdfObject inner =
      parseObject("<< /Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>"
                  " /ExtGState << /G1 << /CA 0.75 >> /G2 null >> >>");
  RecordingOutputDev dev;
  std::unique_ptr<GfxInterpreter> gfx = fx.makeInterpreter(&dev);

  // Returns -1 when the entry is missing or is no dictionary, a value that none of the alpha
  // entries in these resources has.
  auto strokeAlphaOf = [&](const char *name) {
    PdfObject gs;
    double value = -1;
    if (gfx->lookupExtGState(name, &gs) && gs.isDict()) {
      PdfObject ca;
      value = gs.dictGetResolved("CA", &ca)->numberValue();
    }
    return value;
  };

  // The lookups run inside a function so that their messages can be compared as one list. A
  // failing ASSERT returns from this lambda alone; the checks after it still run.
  Lines messages = capturedMessages([&] {
    EXPECT_DOUBLE_EQ(strokeAlphaOf("G1"), 0.25);
    gfx->pushResourceScope(inner.dictValue());
    // The inner entry wins; a null inner value falls through to the outer one.
    EXPECT_DOUBLE_EQ(strokeAlphaOf("G1"), 0.75);
    EXPECT_DOUBLE_EQ(strokeAlphaOf("G2"), 0.5);
    // The inner scope has a font dictionary of its own without F1. The search goes outward for
    // each name and does not stop at the first scope that has fonts.
    GfxFont *f1 = gfx->lookupFont("F1");
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(std::string(f1->tag()->chars()), "F1");
    ASSERT_NE(gfx->lookupFont("F2"), nullptr);
    gfx->popResourceScope();
    // F2 was found a moment ago through the inner scope. After the pop it must be unknown again,
    // even though the font has been built.
    EXPECT_EQ(gfx->lookupFont("F2"), nullptr);
    EXPECT_DOUBLE_EQ(strokeAlphaOf("G1"), 0.25);

    PdfObject obj;
    gfx->lookupColorSpace("C1", &obj);
    EXPECT_TRUE(obj.isNameEqual("DeviceRGB"));
    // A missing colour space gives a null object and no message, so C9 does not appear in the list
    // below.
    gfx->lookupColorSpace("C9", &obj);
    EXPECT_TRUE(obj.isNull());
    EXPECT_TRUE(gfx->lookupXObject("X1", &obj));
    EXPECT_TRUE(obj.isStream());
    // The raw lookup hands back the reference itself, number 6, where the plain one gives the
    // stream behind it. When the name is missing both fail with the same message.
    EXPECT_TRUE(gfx->lookupXObjectRaw("X1", &obj));
    EXPECT_TRUE(obj.isRef());
    EXPECT_EQ(obj.refNumber(), 6);
    EXPECT_FALSE(gfx->lookupXObject("X9", &obj));
    EXPECT_FALSE(gfx->lookupXObjectRaw("X9", &obj));
    // The caller owns the pattern that lookupPattern returns, so it goes into a unique_ptr at
    // once. A shading comes as a shared_ptr instead.
    std::unique_ptr<GfxPattern> pattern(gfx->lookupPattern("P1"));
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->patternType, 1);
    EXPECT_EQ(std::unique_ptr<GfxPattern>(gfx->lookupPattern("P9")), nullptr);
    const std::shared_ptr<GfxShading> shading = gfx->sharedShading("S1");
    ASSERT_NE(shading, nullptr);
    EXPECT_EQ(shading->shadingType, 2);
    EXPECT_EQ(gfx->sharedShading("S9"), nullptr);
    EXPECT_FALSE(gfx->lookupExtGState("G9", &obj));
  });
  // One message per failed lookup, in the order of the calls above. X9 appears twice because it is
  // looked up both plainly and raw.
  EXPECT_EQ(messages, (Lines{"Unknown font tag 'F2'", "XObject 'X9' is unknown",
                             "XObject 'X9' is unknown", "Unknown pattern 'P9'",
                             "Unknown shading 'S9'", "ExtGState 'G9' is unknown"}));

  // A pattern entry that does not parse gives null, without the "unknown" message.
  messages = capturedMessages([&] { EXPECT_EQ(gfx->lookupPattern("P2"), nullptr); });
  // P2 is the number 5: the name is found but its value is no pattern. Other messages may be
  // reported for it, so the test checks just that none calls the pattern unknown.
  for (const std::string &m : messages) {
    EXPECT_EQ(m.find("Unknown pattern"), std::string::npos) << m;
  }
}

TEST(GfxInterpreter, ScopeWithoutResources) {
  InterpreterFixture fx;
  RecordingOutputDev dev;
  std::unique_ptr<GfxInterpreter> gfx = fx.makeInterpreter(&dev);
  // Without any resources the lookups fail in the same way as for a missing name: fonts and
  // graphics state entries are reported, while the colour space gives null without a message.
  Lines messages = capturedMessages([&] {
    PdfObject obj;
    EXPECT_EQ(gfx->lookupFont("F1"), nullptr);
    EXPECT_FALSE(gfx->lookupExtGState("G1", &obj));
    gfx->lookupColorSpace("C1", &obj);
    EXPECT_TRUE(obj.isNull());
  });
  EXPECT_EQ(messages, (Lines{"Unknown font tag 'F1'", "ExtGState 'G1' is unknown"}));
}
