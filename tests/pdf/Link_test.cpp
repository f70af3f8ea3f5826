// Link annotations, actions, explicit destinations, the base-URI join, and the two users of
// actions in the document layer: named destinations and outline entries.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/support/GfxTestSupport.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Link.h"
#include "pdf/Outline.h"
#include "pdf/PdfDocument.h"
#include "pdf/PtrList.h"
#include "support/PdfTestFiles.h"

namespace {

using Lines = std::vector<std::string>;

// The string is built from pointer and length, so a zero byte inside it would not cut the compared
// text short. A null pointer becomes "<null>", which makes an absent string show up as a readable
// mismatch instead of a crash.
std::string text(const ByteString *s) {
  return s ? std::string(s->chars(), static_cast<size_t>(s->length())) : "<null>";
}

} // namespace

// Each row parses one array, builds a target from it and compares the messages and ok() first. The
// view, page and coordinates are compared only for rows that expect success.
TEST(LinkTarget, DestinationArrays) {
  struct Case {
    const char *array;
    bool ok;
    // In rows with ok false, this field and the numeric ones after it only fill the initialiser,
    // since the loop moves on before reading them.
    LinkViewKind kind;
    bool pageIsObject;
    // An integer page in the array counts from 0 while the target counts from 1, so "[3 /Fit]"
    // expects 4. A reference gives its object number unchanged: "5 0 R" expects 5 with
    // pageIsObject true.
    int page;
    double left, bottom, right, top, zoom;
    // These flags are expected true only for /XYZ, and there only for operands that are present
    // and not null. "[5 0 R /XYZ null 700 0]" leaves hasLeft false but sets hasZoom, although the
    // zoom is 0. "[1 /FitH 500]" stores top 500 with hasTop still false. For /XYZ a missing
    // operand counts like null, whereas /FitH without its operand is an error.
    bool hasLeft, hasTop, hasZoom;
    Lines messages;
  } cases[] = {
      {"[5 0 R /XYZ null 700 0]", true, kViewXyz, true, 5, 0, 0, 0, 700, 0, false, true, true, {}},
      {"[3 /Fit]", true, kViewFit, false, 4, 0, 0, 0, 0, 0, false, false, false, {}},
      {"[0 /FitB]", true, kViewFitB, false, 1, 0, 0, 0, 0, 0, false, false, false, {}},
      {"[1 /XYZ 10 20 1.5]", true, kViewXyz, false, 2, 10, 0, 0, 20, 1.5, true, true, true, {}},
      {"[1 /XYZ]", true, kViewXyz, false, 2, 0, 0, 0, 0, 0, false, false, false, {}},
      {"[1 /FitH 500]", true, kViewFitH, false, 2, 0, 0, 0, 500, 0, false, false, false, {}},
      {"[1 /FitBH 5]", true, kViewFitBH, false, 2, 0, 0, 0, 5, 0, false, false, false, {}},
      {"[1 /FitV 40]", true, kViewFitV, false, 2, 40, 0, 0, 0, 0, false, false, false, {}},
      {"[1 /FitBV 4]", true, kViewFitBV, false, 2, 4, 0, 0, 0, 0, false, false, false, {}},
      {"[1 /FitR 1 2 3 4]", true, kViewFitR, false, 2, 1, 2, 3, 4, 0, false, false, false, {}},
      {"[3 /FitH]", false, kViewFitH, false, 4, 0, 0, 0, 0, 0, false, false, false,
       {"Annotation destination array is too short"}},
      {"[3 /FitH null]", false, kViewFitH, false, 4, 0, 0, 0, 0, 0, false, false, false,
       {"Bad annotation destination position"}},
      {"[1 /FitR 1 2 3]", false, kViewFitR, false, 2, 0, 0, 0, 0, 0, false, false, false,
       {"Annotation destination array is too short"}},
      {"[1 /XYZ /a]", false, kViewXyz, false, 2, 0, 0, 0, 0, 0, false, false, false,
       {"Bad annotation destination position"}},
      {"[1]", false, kViewXyz, false, 0, 0, 0, 0, 0, 0, false, false, false,
       {"Annotation destination array is too short"}},
      {"[(p) /Fit]", false, kViewXyz, false, 0, 0, 0, 0, 0, 0, false, false, false,
       {"Bad annotation destination"}},
      {"[1 2]", false, kViewXyz, false, 2, 0, 0, 0, 0, 0, false, false, false,
       {"Unknown annotation destination type"}},
      {"[1 /Zoom]", false, kViewXyz, false, 2, 0, 0, 0, 0, 0, false, false, false,
       {"Unknown annotation destination type"}},
  };
  for (const Case &c : cases) {
    PdfObject array = parseObject(c.array);
    std::unique_ptr<LinkTarget> t;
    // Parsing the array stays outside the capture, so the list holds what building the target
    // reports. The pointer lives outside the lambda because the target is examined after the
    // capture ends.
    Lines messages = capturedMessages([&] { t.reset(new LinkTarget(&array)); });
    EXPECT_EQ(messages, c.messages) << c.array;
    EXPECT_EQ(t->ok(), c.ok) << c.array;
    if (!c.ok) {
      continue;
    }
    EXPECT_EQ(t->viewKind, c.kind) << c.array;
    EXPECT_EQ(t->pageIsObject, c.pageIsObject) << c.array;
    EXPECT_EQ(t->page, c.page) << c.array;
    // Exact comparison of doubles works here because the table uses only small whole numbers and
    // 1.5, which binary floating point holds without rounding.
    EXPECT_EQ(t->left, c.left) << c.array;
    EXPECT_EQ(t->bottom, c.bottom) << c.array;
    EXPECT_EQ(t->right, c.right) << c.array;
    EXPECT_EQ(t->top, c.top) << c.array;
    EXPECT_EQ(t->zoom, c.zoom) << c.array;
    EXPECT_EQ(t->hasLeft, c.hasLeft) << c.array;
    EXPECT_EQ(t->hasTop, c.hasTop) << c.array;
    EXPECT_EQ(t->hasZoom, c.hasZoom) << c.array;
    // The copy is a separate object that the test owns and frees, so both it and the original are
    // destroyed at the end of each pass.
    std::unique_ptr<LinkTarget> copy(t->copy());
    EXPECT_TRUE(copy->ok());
    EXPECT_EQ(copy->page, c.page);
  }
}

// Each row turns one dictionary into an action, then reduces that action to a short text, so one
// expected string can serve for every kind.
TEST(LinkAction, ActionDictionaries) {
  struct Case {
    const char *action;
    const char *base; // null: no base URI
    int kind;         // -1: no action
    // Where an action can hold one of two things, the text starts with a word telling which: "page
    // 3" or "name Chapter", "annot 12" or "title Clip".
    std::string detail;
    Lines messages;
  } cases[] = {
      {"<< /S /URI /URI (http://a.example/x) >>", "http://base/", kLinkUri, "http://a.example/x",
       {}},
      // A relative URI is joined with exactly one slash at the seam.
      {"<< /S /URI /URI (/doc.html) >>", "http://base/", kLinkUri, "http://base/doc.html", {}},
      {"<< /S /URI /URI (doc.html) >>", "http://base/dir", kLinkUri, "http://base/dir/doc.html",
       {}},
      {"<< /S /URI /URI (/doc.html) >>", "http://base/dir", kLinkUri, "http://base/dir/doc.html",
       {}},
      {"<< /S /URI /URI (doc.html) >>", "http://base/", kLinkUri, "http://base/doc.html", {}},
      {"<< /S /URI /URI (/q=1) >>", "http://base/find?", kLinkUri, "http://base/find?q=1", {}},
      {"<< /S /URI /URI (mailto:a@b) >>", "http://base/", kLinkUri, "mailto:a@b", {}},
      // A colon after the first slash is no scheme.
      {"<< /S /URI /URI (a/b:c) >>", "http://base", kLinkUri, "http://base/a/b:c", {}},
      {"<< /S /URI /URI (doc.html) >>", nullptr, kLinkUri, "doc.html", {}},
      {"<< /S /URI /URI (doc.html) >>", "", kLinkUri, "doc.html", {}},
      {"<< /S /URI /URI 5 >>", nullptr, -1, "", {"Illegal URI-type link"}},
      {"<< /S /GoTo /D (Chapter) >>", nullptr, kLinkGoTo, "name Chapter", {}},
      {"<< /S /GoTo /D /Sec >>", nullptr, kLinkGoTo, "name Sec", {}},
      {"<< /S /GoTo /D [2 /Fit] >>", nullptr, kLinkGoTo, "page 3", {}},
      {"<< /S /GoTo /D 7 >>", nullptr, -1, "", {"Illegal annotation destination"}},
      {"<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>", nullptr, kLinkGoToRemote, "other.pdf", {}},
      {"<< /S /GoToR /F << /Unix (u.pdf) /F (f.pdf) >> /D (x) >>", nullptr, kLinkGoToRemote,
       "u.pdf", {}},
      {"<< /S /GoToR /F << /F (f.pdf) >> /D (x) >>", nullptr, kLinkGoToRemote, "f.pdf", {}},
      {"<< /S /GoToR /F 3 /D (x) >>", nullptr, -1, "", {"Illegal file spec in link"}},
      {"<< /S /Launch /F (prog) >>", nullptr, kLinkLaunch, "prog", {}},
      {"<< /S /Launch /Unix << /F (tool) /P (-x) >> >>", nullptr, kLinkLaunch, "tool -x", {}},
      {"<< /S /Launch >>", nullptr, -1, "", {"Bad launch-type link action"}},
      {"<< /S /Named /N /NextPage >>", nullptr, kLinkNamed, "NextPage", {}},
      {"<< /S /Named /N (NextPage) >>", nullptr, -1, "", {}},
      {"<< /S /Movie /Annot 12 0 R >>", nullptr, kLinkMovie, "annot 12", {}},
      {"<< /S /Movie /T (Clip) >>", nullptr, kLinkMovie, "title Clip", {}},
      {"<< /S /Movie >>", nullptr, -1, "", {"Movie action is missing both the Annot and T keys"}},
      {"<< /S /JavaScript /JS (x) >>", nullptr, kLinkUnknown, "JavaScript", {}},
      {"<< /URI (x) >>", nullptr, -1, "", {"Bad annotation action"}},
      {"(x)", nullptr, -1, "", {"Bad annotation action"}},
  };
  for (const Case &c : cases) {
    PdfObject obj = parseObject(c.action);
    // A null base and an empty one are different inputs, and the table has a row for each; both
    // leave "doc.html" as it is. The test keeps ownership of the base, and since it is declared
    // before the action it is destroyed after it.
    std::unique_ptr<ByteString> base(c.base ? new ByteString(c.base) : nullptr);
    std::unique_ptr<LinkAction> action;
    Lines messages = capturedMessages(
        [&] { action.reset(LinkAction::fromActionDictionary(&obj, base.get())); });
    // Messages are compared before the kind is looked at, so rows without an action are checked
    // too. A missing action does not imply a message: /Named with a string for /N gives neither.
    EXPECT_EQ(messages, c.messages) << c.action;
    if (c.kind < 0) {
      EXPECT_EQ(action, nullptr) << c.action;
      continue;
    }
    // A fatal check, because the following lines dereference the pointer. It ends the whole test,
    // so later rows do not run after a failure here.
    ASSERT_NE(action, nullptr) << c.action;
    EXPECT_TRUE(action->isValid());
    ASSERT_EQ(action->actionKind(), c.kind) << c.action;
    std::string detail;
    // The switch goes by the action's own kind, which is what the unchecked static_casts rely on.
    // There is no default: a kind without a case would leave the text empty, and no row that
    // expects an action expects empty text.
    switch (action->actionKind()) {
    case kLinkUri:
      detail = text(static_cast<LinkURI *>(action.get())->uriText());
      break;
    case kLinkGoTo: {
      auto *goTo = static_cast<LinkGoTo *>(action.get());
      // A null destination means that the action holds a name instead. For "[2 /Fit]" the page
      // counted from 0 becomes "page 3".
      detail = goTo->destination() ? "page " + std::to_string(goTo->destination()->page)
                                   : "name " + text(goTo->namedDestination());
      break;
    }
    case kLinkGoToRemote:
      detail = text(static_cast<LinkGoToR *>(action.get())->file());
      break;
    case kLinkLaunch: {
      auto *launch = static_cast<LinkLaunch *>(action.get());
      // Parameters are optional, so the space is added only when they exist: "tool -x" against
      // plain "prog".
      detail = text(launch->file()) + (launch->parameters() ? " " + text(launch->parameters()) : "");
      break;
    }
    case kLinkNamed:
      detail = text(static_cast<LinkNamed *>(action.get())->actionName());
      break;
    case kLinkMovie: {
      auto *movie = static_cast<LinkMovie *>(action.get());
      // A negative number stands for an action without an annotation reference, and the title is
      // read only in that case. For "12 0 R" the number is the object number, 12.
      detail = movie->annotationNumber() >= 0
                   ? "annot " + std::to_string(movie->annotationNumber())
                   : "title " + text(movie->movieTitle());
      break;
    }
    case kLinkUnknown:
      detail = text(static_cast<LinkUnknown *>(action.get())->actionType());
      break;
    }
    EXPECT_EQ(detail, c.detail) << c.action;
  }
}

// Of the eight array entries three become links. The two with bad rectangles are dropped with a
// message each; the widget, the link with neither /Dest nor /A and the bare number are dropped
// silently.
TEST(PageLinkList, LinksOfAnAnnotationArray) {
  PdfObject annots = parseObject(
      "[<< /Subtype /Link /Rect [300 700 100 650] /A << /S /URI /URI (http://one/) >> >>"
      // Dest wins over A.
      " << /Subtype /Link /Rect [0 0 50 50] /Dest [0 /Fit] /A << /S /URI /URI (x:y) >> >>"
      // Dest null: the action is read.
      " << /Subtype /Link /Rect [10 10 40 40] /Dest null /A << /S /URI /URI (http://three/) >> >>"
      " << /Subtype /Widget /Rect [0 0 1 1] >>"
      " << /Subtype /Link /Rect 5 /A << /S /URI /URI (a:b) >> >>"
      " << /Subtype /Link /Rect [0 0 /a 1] /A << /S /URI /URI (a:b) >> >>"
      " << /Subtype /Link /Rect [0 0 1 1] >>"
      " 17]");
  std::unique_ptr<PageLinkList> list;
  Lines messages = capturedMessages([&] { list.reset(new PageLinkList(&annots, nullptr)); });
  EXPECT_EQ(messages, (Lines{"Annotation rectangle is wrong type", "Bad annotation rectangle"}));
  ASSERT_EQ(list->count(), 3);
  const PageLink *first = list->link(0);
  // The corners are given in reverse order as 300 700 100 650 and must come out sorted, with x1 <=
  // x2 and y1 <= y2, for the hit tests further down to work.
  EXPECT_EQ(std::vector<double>({first->x1, first->y1, first->x2, first->y2}),
            std::vector<double>({100, 650, 300, 700}));
  EXPECT_EQ(first->border, nullptr);
  EXPECT_EQ(list->link(1)->action->actionKind(), kLinkGoTo);
  EXPECT_EQ(list->link(2)->action->actionKind(), kLinkUri);

  // The last link containing the point wins; edges count.
  EXPECT_EQ(list->actionAt(20, 20), list->link(2)->action);
  // (45, 45) is outside the third link, which ends at 40, but still inside the second, which ends
  // at 50.
  EXPECT_EQ(list->actionAt(45, 45), list->link(1)->action);
  EXPECT_EQ(list->actionAt(50, 0), list->link(1)->action);
  EXPECT_EQ(list->actionAt(100, 650), first->action);
  // Just left of the first link's edge at x = 100, which itself still counts as a hit in the check
  // before.
  EXPECT_EQ(list->actionAt(99.9, 650), nullptr);
  EXPECT_TRUE(list->anyLinkAt(300, 700));
  EXPECT_FALSE(list->anyLinkAt(301, 700));

  // A lone link dictionary is not treated as an array of one: anything but an array is expected to
  // give an empty list.
  PdfObject notArray = parseObject("<< /Subtype /Link >>");
  PageLinkList empty(&notArray, nullptr);
  EXPECT_EQ(empty.count(), 0);
}

// Names are looked up in two places: the catalog's /Dests dictionary and the tree under /Names,
// where only "InTree" is found. A value may be the array itself or a dictionary holding it under
// /D.
TEST(DocCatalog, NamedDestinationsGiveTheirTargets) {
  std::string pdf = buildClassicPdf({
      {1, "<< /Type /Catalog /Pages 2 0 R /Dests << /Direct [0 /Fit] /Boxed << /D [1 /FitH 9] >>"
          " /Odd 5 /Bad [0 /Nope] /NoD << /X 1 >> >>"
          " /Names << /Dests 4 0 R >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
      {4, "<< /Names [(InTree) [3 0 R /XYZ 1 2 3]] >>"},
  });
  std::unique_ptr<OpenedDocument> doc = openFromBytes(pdf);
  ASSERT_TRUE(doc->doc->ok());
  DocCatalog *catalog = doc->doc->catalog();
  struct Case {
    const char *name;
    // "Boxed" expects page 2 although the document has a single page, so resolving a name does not
    // check the number against the page count.
    int page; // 0: no target
    bool pageIsObject;
    Lines messages;
  } cases[] = {
      {"Direct", 1, false, {}},
      {"Boxed", 2, false, {}},
      {"InTree", 3, true, {}},
      {"Missing", 0, false, {}},
      {"Odd", 0, false, {"Bad named destination value"}},
      {"NoD", 0, false, {"Bad named destination value"}},
      {"Bad", 0, false, {"Unknown annotation destination type"}},
  };
  for (const Case &c : cases) {
    ByteString name(c.name);
    std::unique_ptr<LinkTarget> target;
    // The caller owns the returned target, hence the unique_ptr.
    Lines messages = capturedMessages([&] { target.reset(catalog->resolveNamedDest(&name)); });
    EXPECT_EQ(messages, c.messages) << c.name;
    // "Bad" holds an array with an unknown view type. The lookup gives null for it, not a target
    // whose ok() is false as direct construction does. An unknown name gives null without a
    // message.
    if (c.page == 0) {
      EXPECT_EQ(target, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(target, nullptr) << c.name;
    EXPECT_EQ(target->page, c.page) << c.name;
    EXPECT_EQ(target->pageIsObject, c.pageIsObject) << c.name;
  }
}

// The entries form a chain from /First through /Next, and the indexes used below follow that
// order.
TEST(Outline, EntriesCarryTheirActions) {
  std::string pdf = buildClassicPdf({
      {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
      {4, "<< /First 5 0 R /Last 8 0 R >>"},
      {5, "<< /Title (Dest) /Dest [0 /Fit] /Next 6 0 R >>"},
      {6, "<< /Title (Action) /A << /S /URI /URI (rel) >> /Next 7 0 R >>"},
      {7, "<< /Title (Both) /Dest (Name) /A << /S /URI /URI (u:v) >> /Next 8 0 R >>"},
      {8, "<< /Title (None) >>"},
  });
  std::unique_ptr<OpenedDocument> doc = openFromBytes(pdf);
  ASSERT_TRUE(doc->doc->ok());
  PtrList *items = doc->doc->outline()->items();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->count(), 4);
  // The cast is unchecked and relies on the list holding outline entries. Indexes 0 to 3 are valid
  // because the count was asserted just before.
  auto action = [&](int i) { return static_cast<OutlineEntry *>(items->itemAt(i))->action(); };
  ASSERT_NE(action(0), nullptr);
  EXPECT_EQ(action(0)->actionKind(), kLinkGoTo);
  ASSERT_NE(action(1), nullptr);
  // Outline actions have no base URI.
  EXPECT_EQ(text(static_cast<LinkURI *>(action(1))->uriText()), "rel");
  ASSERT_NE(action(2), nullptr);
  // This entry has both keys, and /Dest wins over /A as it does for page links. A string
  // destination stays a name here and is not resolved to a page.
  EXPECT_EQ(text(static_cast<LinkGoTo *>(action(2))->namedDestination()), "Name");
  // An entry with neither /Dest nor /A still counts as an item; it just has no action, so users of
  // the outline must expect null.
  EXPECT_EQ(action(3), nullptr);
}
