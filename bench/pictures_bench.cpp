// Times the picture steps of page analysis (path processing, fills and regions, one picture per
// paint-order number) on synthetic capture lists, and prints the cost of 20,000 curved paths
// against 1,000 of them side by side.
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRA_BENCH=ON
//   cmake --build build/release --target pictures_bench && build/release/bench/pictures_bench
//
// Goals: a typical page under 20 ms without the page PNG; 20,000 paths at most 20 times 1,000.
#include "analysis/PagePictures.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"
#include "platform/FileOps.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

PathCaptureSegment line(double x0, double y0, double x1, double y1) {
  PathCaptureSegment s;
  s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
  s.kind = kSegmentLine;
  return s;
}

PathCaptureSegment curve(double p0x, double p0y, double c1x, double c1y, double c2x, double c2y,
                         double p3x, double p3y) {
  PathCaptureSegment s;
  s.p0x = p0x, s.p0y = p0y, s.c1x = c1x, s.c1y = c1y;
  s.c2x = c2x, s.c2y = c2y, s.p3x = p3x, s.p3y = p3y;
  s.kind = kSegmentCurve;
  return s;
}

PathCaptureRecord record(int paintKind, std::vector<PathCaptureSegment> segments, double width = 1,
                         int source = kSourcePaint) {
  PathCaptureRecord r;
  r.paintKind = paintKind;
  r.red = 40, r.green = 90, r.blue = 160;
  r.lineWidth = width;
  r.source = source;
  r.segments = std::move(segments);
  return r;
}

std::vector<PathCaptureSegment> rect(double l, double t, double r, double b) {
  return {line(l, t, r, t), line(r, t, r, b), line(r, b, l, b), line(l, b, l, t)};
}

// An ellipse of four curves in the box.
std::vector<PathCaptureSegment> ellipse(double l, double t, double r, double b) {
  const double k = 0.5523, cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  return {curve(r, cy, r, cy - k * ry, cx + k * rx, t, cx, t),
          curve(cx, t, cx - k * rx, t, l, cy - k * ry, l, cy),
          curve(l, cy, l, cy + k * ry, cx - k * rx, b, cx, b),
          curve(cx, b, cx + k * rx, b, r, cy + k * ry, r, cy)};
}

// The graphics of a vector-drawing page: lines of four widths, rectangles stroked, filled and
// both, a rounded rectangle, a curve, a circle, an ellipse, two star polygons, and an axial
// and a radial shading as the graphics pass decomposes them.
void typicalPage(GlobalConfig &config) {
  const double widths[] = {0.5, 2, 4, 1};
  for (int k = 0; k < 4; ++k) {
    config.pathList.push_back(
        record(kPaintStroke, {line(72, 100 + 14 * k, 252, 100 + 14 * k)}, widths[k]));
  }
  config.pathList.push_back(record(kPaintCloseStroke, rect(320, 100, 380, 150), 1.5));
  config.pathList.push_back(record(kPaintFill, rect(395, 100, 455, 150)));
  config.pathList.push_back(record(kPaintFillStroke, rect(470, 100, 530, 150)));
  std::vector<PathCaptureSegment> rounded = ellipse(320, 170, 340, 190);
  for (const auto &s : rect(330, 170, 410, 220)) {
    rounded.push_back(s);
  }
  config.pathList.push_back(record(kPaintStroke, rounded));
  config.pathList.push_back(record(kPaintStroke, {curve(72, 360, 120, 210, 200, 210, 252, 360)}));
  config.pathList.push_back(record(kPaintFillStroke, ellipse(325, 255, 395, 325)));
  config.pathList.push_back(record(kPaintStroke, ellipse(420, 265, 530, 315)));
  for (double left : {80.0, 240.0}) {
    std::vector<PathCaptureSegment> star;
    for (int k = 0; k < 5; ++k) {
      const double a0 = -M_PI / 2 + k * 4 * M_PI / 5, a1 = a0 + 4 * M_PI / 5;
      star.push_back(line(left + 52 + 52 * std::cos(a0), 465 + 50 * std::sin(a0),
                          left + 52 + 52 * std::cos(a1), 465 + 50 * std::sin(a1)));
    }
    config.pathList.push_back(record(left < 100 ? kPaintFill : kPaintEvenOddFill, star));
  }
  // Axial shading: 60 stripes, one segment set each.
  PathCaptureRecord axial = record(kPaintEvenOddFill, {}, 1, kSourceShading);
  for (int k = 0; k < 60; ++k) {
    std::set<int> set;
    for (const auto &s : rect(72 + 3 * k, 570, 75 + 3 * k, 650)) {
      axial.segments.push_back(s);
      axial.segments.back().red = 4 * k;
      set.insert(static_cast<int>(axial.segments.size()));
    }
    axial.segmentGroups.push_back(set);
  }
  config.pathList.push_back(axial);
  // Radial shading: 40 rings of four curves.
  PathCaptureRecord radial = record(kPaintEvenOddFill, {}, 1, kSourceShading);
  for (int k = 0; k < 40; ++k) {
    std::set<int> set;
    for (const auto &s : ellipse(340 + k, 570 + k, 420 - k, 650 - k)) {
      radial.segments.push_back(s);
      radial.segments.back().green = 6 * k;
      set.insert(static_cast<int>(radial.segments.size()));
    }
    radial.segmentGroups.push_back(set);
  }
  config.pathList.push_back(radial);
  for (std::size_t k = 0; k < config.pathList.size(); ++k) {
    config.pathList[k].sequence = static_cast<int>(k);
  }
}

// n small curved strokes: on a grid 4 points apart (each its own picture), or scattered over
// the page so that they clump into groups.
void curvedPaths(GlobalConfig &config, int n, bool scattered) {
  std::mt19937 rng(7);
  for (int k = 0; k < n; ++k) {
    double x, y;
    if (scattered) {
      x = static_cast<double>(rng() % 600);
      y = static_cast<double>(rng() % 780);
    } else {
      x = 10.0 * (k % 100);
      y = 10.0 * (k / 100);
    }
    config.pathList.push_back(
        record(kPaintStroke, {curve(x, y + 6, x, y, x + 6, y, x + 6, y + 6)}, 0.5));
    config.pathList.back().sequence = k;
  }
}

// Milliseconds of the best of `runs` runs of the picture steps on the capture list `fill` makes.
double timePage(const std::function<void(GlobalConfig &)> &fill, int runs, std::size_t *pictures) {
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    GlobalConfig config(nullptr);
    fill(config);
    KvPdf model;
    auto *page = new KvPdfPage;
    page->width = 612;
    page->height = 792;
    model.pages.push_back(page);
    std::unique_ptr<PictureContext> context = PictureContext::forFile();
    if (!context) {
      std::fprintf(stderr, "pictures_bench: no picture folder\n");
      std::exit(1);
    }
    context->beginPage(nullptr); // no page PNG
    const auto start = std::chrono::steady_clock::now();
    makePagePictures(*context, config, model, 0, 1);
    finishPageGraphics(*context, config);
    const auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    *pictures = page->images.size();
  }
  return best;
}

// The file system's share: milliseconds to create n small files named as the pictures are, each
// after the existence tests of its unique name, in a fresh folder.
double timeBareFiles(int n) {
  std::unique_ptr<PictureContext> context = PictureContext::forFile();
  const std::string folder = context->folder();
  const std::string bytes(120, 'x');
  const auto start = std::chrono::steady_clock::now();
  struct stat st;
  for (int k = 0; k < n; ++k) {
    const std::string path = folder + "GraphicCurveImg_(" + std::to_string(k) + ").png";
    ::lstat((folder + "GraphicCurveImg_.png").c_str(), &st);
    ::lstat(path.c_str(), &st);
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main(int argc, char **argv) {
  // An argument "typical" or "curves" runs only that part.
  const std::string only = argc > 1 ? argv[1] : "";
  std::size_t pictures = 0;
  if (only.empty() || only == "typical") {
    const double typical = timePage(typicalPage, 9, &pictures);
    std::printf("typical vector page (%zu pictures): %.2f ms (goal: under 20 ms)\n", pictures,
                typical);
  }
  if (only.empty() || only == "curves") {
    // Rounds alternate the cases, so that the machine's load and the file system's writeback
    // reach each of them alike; the best time of each case counts.
    const int counts[2] = {1000, 20000};
    double apart[2] = {1e300, 1e300}, scattered[2] = {1e300, 1e300}, bare[2] = {1e300, 1e300};
    std::size_t pictures[2][2] = {};
    for (int round = 0; round < 3; ++round) {
      for (int c = 0; c < 2; ++c) {
        const int n = counts[c];
        apart[c] = std::min(apart[c], timePage([&](GlobalConfig &g) { curvedPaths(g, n, false); },
                                               1, &pictures[0][c]));
        scattered[c] =
            std::min(scattered[c], timePage([&](GlobalConfig &g) { curvedPaths(g, n, true); }, 1,
                                            &pictures[1][c]));
        bare[c] = std::min(bare[c], timeBareFiles(n));
      }
    }
    const char *names[2] = {"apart", "scattered"};
    const double *times[2] = {apart, scattered};
    for (int k = 0; k < 2; ++k) {
      std::printf("curved paths %-9s   1,000: %8.2f ms (%zu pictures)   20,000: %8.2f ms (%zu "
                  "pictures)   ratio %.2f (goal: at most 20)\n",
                  names[k], times[k][0], pictures[k][0], times[k][1], pictures[k][1],
                  times[k][1] / times[k][0]);
    }
    // Side by side: bare file creations, the floor of one file per picture.
    std::printf("bare file creation        1,000: %8.2f ms   20,000: %8.2f ms   ratio %.2f (the "
                "file system's share of the pictures apart)\n",
                bare[0], bare[1], bare[1] / bare[0]);
  }
  std::printf("f1_vector.pdf, i2_mixed_30_pages.pdf: not timed yet; their captures need the "
              "graphics pass (raster output device with capture), which is not built\n");
  return 0;
}
