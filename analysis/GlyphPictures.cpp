// The glyphs the text leaves out of a page: a few kept as outlines, many drawn into one picture.
#include "analysis/PagePictures.h"

#include "base/ErrorReport.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"

#include <algorithm>
#include <functional>

namespace {

// Whether any point of the outline lies on the page (a curve's control points stand for it).
bool onPage(const KvPdfGlyphOutline &outline, const KvPdfPage &page) {
  for (std::size_t i = 0; i + 1 < outline.points.size(); i += 2) {
    const double x = outline.points[i], y = outline.points[i + 1];
    if (x >= 0 && x <= page.width && y >= 0 && y <= page.height) {
      return true;
    }
  }
  return false;
}

long long stepsOf(const std::vector<KvPdfGlyphOutline> &outlines) {
  long long steps = 0;
  for (const KvPdfGlyphOutline &outline : outlines) {
    steps += static_cast<long long>(outline.steps.size());
  }
  return steps;
}

// Colours a picture of glyphs is written with in a palette at most; one of more colours is
// written in full colour.
constexpr std::size_t kPaletteColours = 15;

// Writes the box of the glyph pixels as the page's glyph picture, `pointsPerPixel` points a
// pixel; false when nothing was written. Glyphs of a few colours are written as indices into
// a palette of those colours, each in levels of alpha after the transparent entry 0: 15 for
// glyphs of one colour (4-bit entries, as text is anti-aliased on screens), else 255 / colours.
bool writeGlyphPicture(PictureContext &context, KvPdfPage &page, const GlyphPixels &glyphs,
                       double pointsPerPixel) {
  const std::size_t size =
      static_cast<std::size_t>(glyphs.width) * static_cast<std::size_t>(glyphs.height);
  const std::size_t count = glyphs.colours.size();
  if (!glyphs.drawn() || glyphs.x0 < 0 || glyphs.y0 < 0 || glyphs.x1 >= glyphs.width ||
      glyphs.y1 >= glyphs.height || glyphs.alpha.size() != size || count == 0 ||
      (count > 1 && glyphs.colour.size() != size)) {
    return false;
  }
  std::optional<std::string> path = context.uniquePath("GraphicGlyphImg_.png");
  if (!context.ensureFolder() || !path) {
    return false;
  }
  const int w = glyphs.x1 - glyphs.x0 + 1, h = glyphs.y1 - glyphs.y0 + 1;
  // Row y of the box in a plane of the page's pixels.
  auto rowOf = [&](const std::vector<unsigned char> &plane, int y) {
    return plane.data() + static_cast<std::size_t>(glyphs.y0 + y) * glyphs.width + glyphs.x0;
  };
  std::vector<unsigned char> palette;
  std::function<void(int, unsigned char *)> fillRow;
  unsigned char level[256];
  if (count <= kPaletteColours) {
    const int levels = count == 1 ? 15 : static_cast<int>(255 / count);
    palette.assign(4, 0);
    for (const auto &colour : glyphs.colours) {
      for (int l = 1; l <= levels; ++l) {
        palette.insert(palette.end(), colour.begin(), colour.end());
        palette.push_back(static_cast<unsigned char>((l * 255 + levels / 2) / levels));
      }
    }
    level[0] = 0;
    for (int a = 1; a < 256; ++a) {
      level[a] = static_cast<unsigned char>(std::max(1, (a * levels + 127) / 255));
    }
    fillRow = [&, levels](int y, unsigned char *row) {
      const unsigned char *alpha = rowOf(glyphs.alpha, y);
      // A table of the row's own, which its stores cannot alias.
      unsigned char levelOf[256];
      std::copy(level, level + 256, levelOf);
      if (count == 1) {
        for (int x = 0; x < w; ++x) {
          row[x] = levelOf[alpha[x]];
        }
        return;
      }
      const unsigned char *colour = rowOf(glyphs.colour, y);
      for (int x = 0; x < w; ++x) {
        row[x] = alpha[x] == 0 ? 0
                               : static_cast<unsigned char>(colour[x] * levels + levelOf[alpha[x]]);
      }
    };
  } else {
    fillRow = [&](int y, unsigned char *row) {
      const unsigned char *alpha = rowOf(glyphs.alpha, y), *index = rowOf(glyphs.colour, y);
      for (int x = 0; x < w; ++x, row += 4) {
        const auto &colour = glyphs.colours[std::min<std::size_t>(index[x], count - 1)];
        std::copy(colour.begin(), colour.end(), row);
        row[3] = alpha[x];
      }
    };
  }
  if (!context.savePng(w, h, palette, fillRow, *path)) {
    return false;
  }
  page.glyphPicture.x = glyphs.x0 * pointsPerPixel;
  page.glyphPicture.y = glyphs.y0 * pointsPerPixel;
  page.glyphPicture.width = w * pointsPerPixel;
  page.glyphPicture.height = h * pointsPerPixel;
  page.glyphPicture.path = *path;
  return true;
}

} // namespace

void placeGlyphOutlines(PictureContext *context, GlobalConfig &config, KvPdf &model,
                        int pageIndex) {
  KvPdfPage *page = modelPageAt(model, pageIndex);
  std::vector<KvPdfGlyphOutline> outlines;
  for (KvPdfGlyphOutline &outline : config.glyphOutlineList) {
    if (page && onPage(outline, *page)) {
      outlines.push_back(std::move(outline));
    }
  }
  config.glyphOutlineList.clear();
  if (!page || (outlines.empty() && !config.glyphOutlinesCut)) {
    return;
  }
  // A few glyphs (a page's big operators and delimiters) stay outlines while the conversion
  // keeps a bounded number of steps; more, and the rest, are shown as their picture.
  const long long steps = stepsOf(outlines);
  const bool few = !config.glyphOutlinesCut &&
                   config.keptGlyphOutlineSteps <= GlobalConfig::kMaxKeptGlyphOutlineSteps - steps;
  if (!few && (!config.glyphPixels.drawn() ||
               (context && writeGlyphPicture(*context, *page, config.glyphPixels,
                                             pagePointsPerPixel(config))))) {
    return; // nothing of them on the page, or their picture
  }
  if (!few) {
    reportError(-1, "The glyphs without a Unicode value of page %d cannot be drawn in the site "
                    "and the slides", pageIndex + 1);
    return;
  }
  config.keptGlyphOutlineSteps += steps;
  for (KvPdfGlyphOutline &outline : outlines) {
    page->glyphOutlines.push_back(std::move(outline));
  }
}
