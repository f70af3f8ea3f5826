// Times table detection on synthetic pages: a 60 x 12 table ruled with thin bars (goal: under
// 5 ms) and pages at the detection limits of 5,000 rulings and 10,000 junction points (goal:
// under 1 s each). Each run builds a fresh page and ruling list outside the timing.
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRA_BENCH=ON
//   cmake --build build/release --target tables_bench && build/release/bench/tables_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/TableDetect.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"

namespace {

struct PageSpec {
  std::vector<RulingRecord> rulings;
  std::vector<std::pair<double, double>> texts; // top-left corners
};

RulingRecord bar(double x, double y, double w, double h) {
  RulingRecord r;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  r.kind = kRulingBar;
  return r;
}

// A grid of `rows` x `columns` cells of the given size at (left, top), ruled with one-point
// bars drawn upward, with one text in every cell.
void addBarTable(PageSpec &spec, double left, double top, int rows, int columns, double cellWidth,
                 double cellHeight) {
  const double width = columns * cellWidth, height = rows * cellHeight;
  for (int r = 0; r <= rows; ++r) {
    spec.rulings.push_back(bar(left, top + r * cellHeight + 1, width, -1));
  }
  for (int c = 0; c <= columns; ++c) {
    spec.rulings.push_back(bar(left + c * cellWidth - 1, top + height, 1, -height));
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      spec.texts.push_back({left + c * cellWidth + 3, top + r * cellHeight + 3});
    }
  }
}

void runDetection(benchmark::State &state, const PageSpec &spec, const char *goal) {
  GlobalConfig config("/nonexistent/quendra.conf");
  globalConfig = &config;
  size_t cells = 0;
  std::unique_ptr<KvPdf> model;
  for (auto _ : state) {
    state.PauseTiming();
    model = std::make_unique<KvPdf>(); // the last page is freed outside the timing
    KvPdfPage *page = new KvPdfPage;
    model->pages.push_back(page);
    for (const auto &p : spec.texts) {
      KvPdfText *t = new KvPdfText;
      t->xMin = p.first;
      t->yMin = p.second;
      t->xMax = p.first + 20;
      t->yMax = p.second + 9;
      t->baseline = p.second + 7;
      t->text = "cell";
      page->texts.push_back(t);
    }
    config.rulingList = spec.rulings;
    state.ResumeTiming();
    detectTables(model.get(), 0);
    state.PauseTiming();
    cells = 0;
    for (const KvPdfTable &t : page->tables) {
      cells += t.cells.size();
    }
    state.ResumeTiming();
  }
  model.reset();
  globalConfig = nullptr;
  state.counters["cells"] = static_cast<double>(cells);
  state.SetLabel(goal);
}

void BM_BarRuledTable60x12(benchmark::State &state) {
  PageSpec spec;
  addBarTable(spec, 40, 40, 60, 12, 45, 12);
  runDetection(state, spec, "goal: under 5 ms");
}

// 625 tables of 3 x 3 cells: 5,000 bars and 10,000 junction points, both limits at once.
void BM_LimitManySmallTables(benchmark::State &state) {
  PageSpec spec;
  for (int i = 0; i < 625; ++i) {
    addBarTable(spec, 40 + (i % 25) * 140, 40 + (i / 25) * 80, 3, 3, 40, 20);
  }
  runDetection(state, spec, "goal: under 1 s");
}

// 100 horizontal and 100 vertical bars: 10,000 junction points, one table of 99 x 99 cells.
void BM_LimitOneLargeTable(benchmark::State &state) {
  PageSpec spec;
  addBarTable(spec, 40, 40, 99, 99, 30, 14);
  runDetection(state, spec, "goal: under 1 s");
}

// 2,500 touching box outlines: 10,000 box corners, one table of 50 x 50 cells.
void BM_LimitBoxOutlines(benchmark::State &state) {
  PageSpec spec;
  for (int r = 0; r < 50; ++r) {
    for (int c = 0; c < 50; ++c) {
      RulingRecord box = bar(40 + c * 30, 40 + r * 14 + 14, 30, -14);
      box.kind = kRulingBox;
      spec.rulings.push_back(box);
      spec.texts.push_back({40 + c * 30 + 3, 40 + r * 14 + 3});
    }
  }
  runDetection(state, spec, "goal: under 1 s");
}

// 5,000 bars all crossing: detection stops at the junction limit.
void BM_LimitCrossingBars(benchmark::State &state) {
  PageSpec spec;
  for (int i = 0; i < 2500; ++i) {
    spec.rulings.push_back(bar(40, 40 + i * 2.0 + 1, 5000, -1));
    spec.rulings.push_back(bar(40 + i * 2.0 - 1, 5040, 1, -5000));
  }
  runDetection(state, spec, "goal: under 1 s");
}

} // namespace

BENCHMARK(BM_BarRuledTable60x12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitManySmallTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitOneLargeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitBoxOutlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitCrossingBars)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
