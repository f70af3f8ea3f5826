// The graphics pass of a conversion and the page analysis that follows it: each selected page
// is rendered at 100 dpi on the raster device with capture on, and what it painted completes
// the page's model page with pictures, line shapes, link pieces and tables.
#ifndef QUENDRA_ANALYSIS_GRAPHICSPASS_H
#define QUENDRA_ANALYSIS_GRAPHICSPASS_H

#include <memory>
#include <vector>

class GlobalConfig;
class KvPdf;
class PdfDocument;
class PictureContext;
class SplashOutputDev;
class SplashPixmap;
struct RulingRecord;

class GraphicsPass {
public:
  // Resolution of the pass in both directions.
  static constexpr double kDpi = 100;

  // The conversion's raster device (RGB, rows aligned to one byte, no reverse video, white
  // paper, top-down rows, anti-aliasing allowed) bound to the document.
  explicit GraphicsPass(PdfDocument *doc);
  ~GraphicsPass();
  GraphicsPass(const GraphicsPass &) = delete;
  GraphicsPass &operator=(const GraphicsPass &) = delete;

  // Renders page `pageNumber` (rotation 0, crop box, cropped, no links) with capture on into
  // config's lists, then analyses model page `pageIndex` when the page painted anything (see
  // analysePageGraphics; `pictures` may be null: no pictures are made). The capture lists are
  // empty afterwards in every case. Expects globalConfig to be `config`. True when the page
  // painted something.
  bool runPage(int pageNumber, GlobalConfig &config, KvPdf &model, int pageIndex,
               int targetFormat, PictureContext *pictures);

  SplashOutputDev &device() { return *raster; }

private:
  PdfDocument *document;
  std::unique_ptr<SplashOutputDev> raster;
};

// Gives each filled box listed with fillFromPage the colour the rendered page (RGB) has over the
// middle half of its box, across and down (at least the pixel at its middle): each channel's
// median there. A table cell filled with a gradient or a tiling pattern so takes the colour it
// shows. The rulings are in points, the page's pixels `pointsPerPixel` points apart; a box
// wholly off the page keeps its colour.
void readPatternFillColours(std::vector<RulingRecord> &rulings, const SplashPixmap &page,
                            double pointsPerPixel);

#endif
