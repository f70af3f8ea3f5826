// Search, text in an area and links of the viewer core: on fixture documents with known text,
// and on the generated corpus against the sidecars' lines and links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "fonts/support/MapTestSupport.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Link.h"
#include "pdf/PdfDocument.h"
#include "viewer/support/ViewerFixtures.h"

namespace {

// A selection in user space, corners ordered.
struct Match {
  int page = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Match &o) const {
    return page == o.page && x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
  }
};

Match selection(RecordingCore &core) {
  Match m;
  double x0, y0, x1, y1;
  if (core.selectionInUserSpace(&m.page, &x0, &y0, &x1, &y1)) {
    m.x0 = std::min(x0, x1);
    m.x1 = std::max(x0, x1);
    m.y0 = std::min(y0, y1);
    m.y1 = std::max(y0, y1);
  }
  return m;
}

std::string takeText(ByteString *text) {
  std::unique_ptr<ByteString> owned(text);
  return owned ? std::string(owned->chars(), static_cast<size_t>(owned->length())) : "<null>";
}

// Whitespace runs become one space; none at the ends.
std::string squeeze(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') {
        out += ' ';
      }
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') {
    out.pop_back();
  }
  return out;
}

class PDFCoreSearchTest : public testing::Test {
protected:
  // Page 1: "alpha" twice, page 2: none, page 3: once; a URI link over the first line of
  // page 1 and a go-to link to page 3 over the second.
  std::string threePages() {
    std::vector<FixturePage> pages(3);
    pages[0].content = textContent({"alpha beta gamma", "delta alpha epsilon"}, 72, 700);
    pages[0].annots = "[<< /Type /Annot /Subtype /Link /Rect [70 690 200 715] /Border [0 0 0] "
                      "/A << /S /URI /URI (http://example.com/a) >> >> "
                      "<< /Type /Annot /Subtype /Link /Rect [70 670 200 685] /Border [0 0 0] "
                      "/Dest [14 0 R /XYZ 0 300 null] >>]";
    pages[1].content = textContent({"nothing here"}, 72, 700);
    pages[2].content = textContent({"zeta alpha"}, 72, 700);
    return dir.write("three.pdf", buildFixturePdf(pages));
  }

  TempDir dir;
  ScopedUtf8Config config;
};

TEST_F(PDFCoreSearchTest, NextVisitsEveryMatchAndWraps) {
  const std::string path = threePages();
  for (bool continuous : {false, true}) {
    SCOPED_TRACE(continuous ? "continuous" : "single page");
    RecordingCore core(700, 700);
    core.setContinuous(continuous);
    ASSERT_EQ(core.openPath(path), 0);
    core.showPage(1, 100, 0, true, false);
    // x of "alpha" after "delta " and "zeta " in Helvetica 12 (widths 556, 222, 278, 500).
    struct Expected {
      int page;
      double x, baseline;
    };
    const Expected visits[] = {
        {1, 72, 700}, {1, 72 + 12 * 2.446, 680}, {3, 72 + 12 * 2.168, 700}, {1, 72, 700}};
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(core.searchBytes("alpha", true, i > 0, false, false));
      const Match m = selection(core);
      EXPECT_EQ(m.page, visits[i].page);
      EXPECT_NEAR(m.x0, visits[i].x, 1);
      EXPECT_LE(m.y0, visits[i].baseline);
      EXPECT_GE(m.y1, visits[i].baseline);
      EXPECT_EQ(core.topPage, visits[i].page);
    }
    // Backward from page 1's first match wraps to page 3.
    ASSERT_TRUE(core.searchBytes("alpha", true, true, true, false));
    EXPECT_EQ(selection(core).page, 3);
    EXPECT_EQ(core.busyDepth, 0);
  }
}

TEST_F(PDFCoreSearchTest, CaseSelectionStartAndOnePage) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(threePages()), 0);
  core.showPage(1, 100, 0, true, false);
  EXPECT_FALSE(core.searchBytes("ALPHA", true, false, false, false));
  EXPECT_EQ(core.selectPage, 0);
  ASSERT_TRUE(core.searchBytes("ALPHA", false, false, false, false));
  const Match first = selection(core);
  EXPECT_NEAR(first.x0, 72, 1);
  // Without next the search starts just past the selection's corner.
  ASSERT_TRUE(core.searchBytes("alpha", true, false, false, false));
  EXPECT_NEAR(selection(core).y0, 680 - 12 * 0.3, 3);
  EXPECT_FALSE(core.searchBytes("omega", true, false, false, false));
  EXPECT_FALSE(core.searchBytes("", true, false, false, false));
  // Only the shown page.
  core.showPage(2, 100, 0, true, false);
  EXPECT_FALSE(core.searchBytes("alpha", true, false, false, true));
  EXPECT_TRUE(core.searchBytes("here", true, false, false, true));
  EXPECT_EQ(core.busyDepth, 0);
}

TEST_F(PDFCoreSearchTest, TextInAreaOnCachedAndOtherPages) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(threePages()), 0);
  core.showPage(1, 100, 0, true, false);
  EXPECT_EQ(takeText(core.textInArea(1, 60, 690, 400, 715)), "alpha beta gamma");
  EXPECT_EQ(squeeze(takeText(core.textInArea(1, 400, 670, 60, 715))),
            "alpha beta gamma delta alpha epsilon");
  // Page 3 is not cached in single-page mode: a text device reads it.
  EXPECT_EQ(takeText(core.textInArea(3, 60, 690, 400, 715)), "zeta alpha");
  EXPECT_EQ(takeText(core.textInArea(4, 60, 690, 400, 715)), "<null>");
}

TEST_F(PDFCoreSearchTest, LinksOfCachedPages) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(threePages()), 0);
  core.showPage(1, 100, 0, true, false);
  const LinkAction *uri = core.linkActionAt(1, 100, 700);
  ASSERT_NE(uri, nullptr);
  ASSERT_EQ(uri->actionKind(), kLinkUri);
  EXPECT_STREQ(static_cast<const LinkURI *>(uri)->uriText()->chars(), "http://example.com/a");
  EXPECT_EQ(core.linkActionAt(1, 300, 300), nullptr);
  EXPECT_EQ(core.linkActionAt(2, 100, 700), nullptr);
  const LinkAction *goTo = core.linkActionAt(1, 100, 677);
  ASSERT_NE(goTo, nullptr);
  ASSERT_EQ(goTo->actionKind(), kLinkGoTo);
  core.showTarget(static_cast<const LinkGoTo *>(goTo)->destination(), 100, 0, true);
  EXPECT_EQ(core.topPage, 3);
  EXPECT_EQ(core.scrollY, 92); // 492 limited to the page's height less the window's
}

//------------------------------------------------------------------------ generated corpus

class SidecarTest : public testing::Test {
protected:
  void SetUp() override {
    corpus = generatedCorpusDir();
    if (corpus.empty()) {
      GTEST_SKIP() << "no generated corpus";
    }
  }

  std::string corpus;
  ScopedUtf8Config config;
};

// Words of the document's lines (letters only, at least 5), with their occurrences as
// substrings of the lines per page.
std::map<std::string, std::vector<int>> wordCounts(const std::vector<SidecarPage> &pages) {
  std::map<std::string, std::vector<int>> counts;
  for (const SidecarPage &page : pages) {
    for (const SidecarLine &line : page.lines) {
      std::string word;
      for (size_t i = 0; i <= line.text.size(); ++i) {
        const char c = i < line.text.size() ? line.text[i] : ' ';
        if (std::isalpha(static_cast<unsigned char>(c))) {
          word += c;
        } else {
          if (word.size() >= 5) {
            counts[word];
          }
          word.clear();
        }
      }
    }
  }
  for (auto &entry : counts) {
    entry.second.assign(pages.size(), 0);
    for (size_t p = 0; p < pages.size(); ++p) {
      for (const SidecarLine &line : pages[p].lines) {
        for (size_t at = line.text.find(entry.first); at != std::string::npos;
             at = line.text.find(entry.first, at + 1)) {
          ++entry.second[p];
        }
      }
    }
  }
  return counts;
}

void checkSearches(const std::string &path, const std::vector<SidecarPage> &truth) {
  // Twenty words spread over those found 2 to 40 times: a word found once has no next match
  // (the search stops at the last match, exclusive), and every move to another page renders
  // it, so the common words would only make the test slow.
  const std::map<std::string, std::vector<int>> counts = wordCounts(truth);
  std::vector<std::pair<int, std::string>> byCount;
  for (const auto &entry : counts) {
    int total = 0;
    for (int n : entry.second) {
      total += n;
    }
    if (total >= 2 && total <= 40) {
      byCount.emplace_back(total, entry.first);
    }
  }
  std::sort(byCount.begin(), byCount.end());
  ASSERT_GE(byCount.size(), 20u);
  // A small window: the search does not depend on it.
  RecordingCore core(300, 300);
  ASSERT_EQ(core.openPath(path), 0);
  for (size_t k = 0; k < 20; ++k) {
    const std::string &word = byCount[k * byCount.size() / 20].second;
    const std::vector<int> &perPage = counts.at(word);
    SCOPED_TRACE(word);
    core.showPage(1, 100, 0, true, false);
    core.setSelectionBox(0, 0, 0, 0, 0);
    std::vector<Match> visits;
    int total = 0;
    for (int n : perPage) {
      total += n;
    }
    for (int i = 0; i <= total; ++i) {
      ASSERT_TRUE(core.searchBytes(word.c_str(), true, i > 0, false, false)) << i;
      visits.push_back(selection(core));
    }
    // The last search wrapped to the first match.
    EXPECT_EQ(visits.back(), visits.front());
    visits.pop_back();
    std::vector<int> found(truth.size(), 0);
    int lastPage = 0;
    for (const Match &m : visits) {
      ASSERT_GE(m.page, 1);
      EXPECT_GE(m.page, lastPage) << "pages out of order";
      lastPage = m.page;
      ++found[m.page - 1];
      // On a sidecar line that holds the word: its baseline inside the box.
      const SidecarPage &page = truth[m.page - 1];
      bool onLine = false;
      for (const SidecarLine &line : page.lines) {
        const double baseline = page.height - line.baseline;
        onLine = onLine || (line.text.find(word) != std::string::npos && m.y0 <= baseline &&
                            baseline <= m.y1 && m.x0 >= line.x - 1);
      }
      EXPECT_TRUE(onLine) << "page " << m.page << " box " << m.x0 << " " << m.y0 << " " << m.x1
                          << " " << m.y1;
    }
    EXPECT_EQ(found, perPage);
    // A line that starts with the word has a match at its x.
    for (size_t p = 0; p < truth.size(); ++p) {
      for (const SidecarLine &line : truth[p].lines) {
        if (line.text.compare(0, word.size(), word) != 0) {
          continue;
        }
        const double baseline = truth[p].height - line.baseline;
        bool atStart = false;
        for (const Match &m : visits) {
          atStart = atStart || (m.page == static_cast<int>(p) + 1 && m.y0 <= baseline &&
                                baseline <= m.y1 && std::fabs(m.x0 - line.x) <= 1);
        }
        EXPECT_TRUE(atStart) << "page " << p + 1 << ": " << line.text;
      }
    }
  }
  EXPECT_EQ(core.faults, 0);
  EXPECT_EQ(core.busyDepth, 0);
}

// One document per test, so that the runner can take them side by side.
class SidecarSearchTest : public SidecarTest, public testing::WithParamInterface<const char *> {};

TEST_P(SidecarSearchTest, NextVisitsTheSidecarsOccurrences) {
  std::vector<SidecarPage> truth;
  ASSERT_TRUE(readSidecar(corpus + GetParam() + ".json", &truth));
  checkSearches(corpus + GetParam() + ".pdf", truth);
}

INSTANTIATE_TEST_SUITE_P(Generated, SidecarSearchTest,
                         testing::Values("b1_two_columns", "i1_long_text"));

TEST_F(SidecarTest, TextInAreaAroundALineIsThatLine) {
  for (const char *name : {"b1_two_columns", "i1_long_text"}) {
    SCOPED_TRACE(name);
    std::vector<SidecarPage> truth;
    ASSERT_TRUE(readSidecar(corpus + std::string(name) + ".json", &truth));
    RecordingCore core(700, 700);
    ASSERT_EQ(core.openPath(corpus + name + ".pdf"), 0);
    core.showPage(1, 100, 0, true, false);
    for (size_t p = 0; p < std::min<size_t>(truth.size(), 2); ++p) {
      const SidecarPage &page = truth[p];
      for (const SidecarLine &line : page.lines) {
        // The box ends before the next column: lines further right beside this one.
        double right = page.width - 5;
        for (const SidecarLine &other : page.lines) {
          if (other.x > line.x && other.baseline - other.size < line.baseline + line.size &&
              line.baseline - line.size < other.baseline + other.size) {
            right = std::min(right, other.x - 2);
          }
        }
        const double top = page.height - (line.baseline - line.size);
        const double bottom = page.height - (line.baseline + 0.4 * line.size);
        EXPECT_EQ(squeeze(takeText(
                      core.textInArea(static_cast<int>(p) + 1, line.x - 2, bottom, right, top))),
                  line.text)
            << "page " << p + 1;
      }
    }
  }
}

TEST_F(SidecarTest, CopyDeniedGivesNoText) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(corpus + "h07_rc4_128_owner_only.pdf"), 0);
  core.showPage(1, 100, 0, true, false);
  EXPECT_EQ(core.textInArea(1, 0, 0, 612, 792), nullptr);
  EXPECT_EQ(core.textInArea(2, 0, 0, 612, 792), nullptr);
}

TEST_F(SidecarTest, LinksGiveTheirActions) {
  std::vector<SidecarPage> truth;
  ASSERT_TRUE(readSidecar(corpus + "d1_links.json", &truth));
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(corpus + "d1_links.pdf"), 0);
  int links = 0;
  for (size_t p = 0; p < truth.size(); ++p) {
    const int pageNumber = static_cast<int>(p) + 1;
    for (const SidecarLink &link : truth[p].links) {
      SCOPED_TRACE("page " + std::to_string(pageNumber) + " " + link.uri);
      core.showPage(pageNumber, 100, 0, true, false);
      const double x = (link.left + link.right) / 2;
      const double y = truth[p].height - (link.top + link.bottom) / 2;
      const LinkAction *action = core.linkActionAt(pageNumber, x, y);
      ASSERT_NE(action, nullptr);
      ++links;
      if (!link.uri.empty()) {
        ASSERT_EQ(action->actionKind(), kLinkUri);
        EXPECT_EQ(static_cast<const LinkURI *>(action)->uriText()->chars(), link.uri);
        continue;
      }
      ASSERT_EQ(action->actionKind(), kLinkGoTo);
      const LinkGoTo *goTo = static_cast<const LinkGoTo *>(action);
      std::unique_ptr<LinkTarget> named;
      const LinkTarget *target = goTo->destination();
      if (!target && goTo->namedDestination()) {
        named.reset(core.document->catalog()->resolveNamedDest(goTo->namedDestination()));
        target = named.get();
      }
      ASSERT_NE(target, nullptr);
      core.showTarget(target, 100, 0, true);
      EXPECT_EQ(core.topPage, link.destPage);
    }
  }
  EXPECT_EQ(links, 6);
}

} // namespace
