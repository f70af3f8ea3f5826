// The workbook writers on synthetic models, against their goal (no peer): a 100 x 100-cell
// table and a 60-page model each write, zip included, in well under a second. Wall-clock time,
// since zip runs as a child process.
#include "writers/XlsxWriter.h"

#include "base/Utf8Codec.h"
#include "model/KvPdf.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

KvPdfText *makeText(const std::wstring &text, double x0, double y0, double x1, double y1,
                    int size, int color) {
  auto *t = new KvPdfText;
  t->xMin = x0, t->yMin = y0, t->xMax = x1, t->yMax = y1;
  t->baseline = y1 - 2;
  t->wideText = text;
  t->text = wideToUtf8(text);
  t->fontName = "Arial";
  t->fontSize = size;
  t->color = color;
  return t;
}

// One page holding a table of n x n cells, each with its own text.
void buildTable(KvPdf &model, int n) {
  auto *page = new KvPdfPage;
  page->width = 612;
  page->height = 792;
  KvPdfTable table;
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      KvPdfTableCell cell;
      cell.row = r, cell.column = c;
      cell.x0 = c * 40.0, cell.x1 = cell.x0 + 40, cell.y0 = r * 15.0, cell.y1 = cell.y0 + 15;
      KvPdfText *t = makeText(L"cell " + std::to_wstring(r) + L"," + std::to_wstring(c),
                              cell.x0 + 1, cell.y0 + 1, cell.x1 - 1, cell.y1 - 1, 8 + c % 5,
                              (r % 3) * 0x40);
      page->tableTexts.push_back(t);
      cell.texts.push_back(t);
      table.cells.push_back(cell);
    }
  }
  page->tables.push_back(table);
  model.pages.push_back(page);
}

// Pages of 50 lines with 4 texts each, like a page of a report.
void buildPages(KvPdf &model, int pages) {
  for (int p = 0; p < pages; ++p) {
    auto *page = new KvPdfPage;
    page->width = 612;
    page->height = 792;
    for (int line = 0; line < 50; ++line) {
      for (int k = 0; k < 4; ++k) {
        const double x = 40 + k * 140, y = 40 + line * 14;
        page->texts.push_back(makeText(L"text " + std::to_wstring(p * 200 + line * 4 + k), x, y,
                                       x + 100, y + 10, 10 + k, k == 0 ? 0xFF : 0));
      }
    }
    model.pages.push_back(page);
  }
}

std::string scratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "xlsx-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void run(benchmark::State &state, const KvPdf &model, bool perPage) {
  const std::string folder = scratchFolder();
  XlsxFolders folders;
  folders.templateFolder = std::string(QUENDRA_RESOURCE_DIR) + "/excelRes.bundle";
  folders.workParent = folder;
  const std::string destination = folder + "/book.xlsx";
  for (auto _ : state) {
    std::string report;
    bool ok = perPage ? writeXlsxByPage(model, destination, &report, folders)
                      : writeXlsxByTable(model, destination, &report, folders);
    if (!ok) {
      state.SkipWithError(report.c_str());
      break;
    }
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

void BM_TableOf100x100(benchmark::State &state) {
  KvPdf model;
  buildTable(model, 100);
  run(state, model, false);
}

void BM_SixtyPages(benchmark::State &state) {
  KvPdf model;
  buildPages(model, 60);
  run(state, model, true);
}

BENCHMARK(BM_TableOf100x100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixtyPages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
