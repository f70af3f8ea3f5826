/*
 * Draws pages of the content model onto Canvas bitmaps and offers small helpers around the same
 * Canvas class. The main path runs from DrawImagePage, which derives a free file name from the
 * request, into drawModelPageImage, which paints and writes the picture. No state is kept between
 * calls: each drawing builds its own canvas, and failure comes back as null, false or an empty
 * result. The drawing code turns the model's y values over by subtracting them from the canvas
 * height.
 */
#include "convert/PageDrawers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/WqStringFunctions.h"
#include "model/PathCaptureRecord.h"

namespace {

// A model colour (0x00BBGGRR) as channels from 0 to 1.
void channels(int color, double *red, double *green, double *blue) {
  *red = (color & 0xFF) / 255.0;
  *green = ((color >> 8) & 0xFF) / 255.0;
  *blue = ((color >> 16) & 0xFF) / 255.0;
}

// Rounds up so that a fractional page edge still gets a pixel: 595.28 points become 596. NaN,
// infinite and tiny sizes give 1, and the upper limit is tested before the cast because converting
// an out-of-range double to int is undefined.
int pageSide(double points) {
  if (!std::isfinite(points) || points < 1) {
    return 1;
  }
  return points > Canvas::kMaxSide ? Canvas::kMaxSide : static_cast<int>(std::ceil(points));
}

// Depends on the numeric order of the paint kinds: those from kPaintFill upwards count as fills,
// with kPaintNone excepted by name.
bool isFill(int paintKind) {
  return paintKind >= kPaintFill && paintKind != kPaintNone;
}

} // namespace

std::unique_ptr<Canvas> loadImageFromFile(const std::string &path) {
  if (path.empty()) {
    return nullptr;
  }
  // The picture's size: a first read of the file's header.
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    return nullptr;
  }
  // 24 bytes reach just to the end of the width and height in a PNG's leading IHDR chunk; a
  // shorter file is rejected.
  unsigned char header[24] = {};
  const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!read || std::memcmp(header, kSignature, 8) != 0) {
    return nullptr;
  }
  // PNG stores integers with the high byte first: 00 00 02 64 reads as 2 * 256 + 100 = 612.
  auto be32 = [&](int at) {
    return (static_cast<unsigned long>(header[at]) << 24) | (header[at + 1] << 16) |
           (header[at + 2] << 8) | header[at + 3];
  };
  const unsigned long width = be32(16), height = be32(20);
  // Checked while still unsigned, so a huge value cannot turn negative in the casts to int below.
  if (width < 1 || height < 1 || width > Canvas::kMaxSide || height > Canvas::kMaxSide) {
    return nullptr;
  }
  auto canvas = std::make_unique<Canvas>(static_cast<int>(width), static_cast<int>(height));
  if (!canvas->ok() || !canvas->drawPngFile(path, 0, 0, width, height)) {
    return nullptr;
  }
  return canvas;
}

bool drawModelPageImage(const KvPdf &model, int pageIndex, const std::string &pngPath) {
  if (pageIndex < 0 || pageIndex >= static_cast<int>(model.pages.size()) ||
      !model.pages[pageIndex]) {
    return false;
  }
  const KvPdfPage &page = *model.pages[pageIndex];
  Canvas canvas(pageSide(page.width), pageSide(page.height));
  if (!canvas.ok()) {
    return false;
  }
  // The rounded-up bitmap height, not page.height, is the base of the flip. With a height of 792,
  // a picture at y 100 that is 50 high is placed at 792 - 100 - 50 = 642.
  const double top = canvas.height();
  canvas.paintAll(1, 1, 1, 1);
  // Pictures, then shapes, then texts: later layers cover earlier ones, so changing the order of
  // these loops changes what is visible.
  for (const KvPdfImage *image : page.images) {
    if (image) {
      canvas.drawPngFile(image->path, image->x, top - image->y - image->height, image->width,
                         image->height);
    }
  }
  for (const KvPdfPathShape &shape : page.shapes) {
    const double red = shape.red / 255.0, green = shape.green / 255.0, blue = shape.blue / 255.0;
    const bool fill = isFill(shape.paintKind);
    canvas.setFillColor(red, green, blue, 1);
    canvas.setStrokeColor(red, green, blue, 1);
    canvas.setLineWidth(shape.lineWidth);
    canvas.beginPath();
    bool started = false;
    for (const KvPdfPathSegment &segment : shape.segments) {
      if (segment.type == kSegmentLine) {
        // A filled shape moves only to its first segment's start, so that its segments join into
        // one outline. A stroked shape moves for each segment, which keeps gaps between separate
        // lines.
        if (!started || !fill) {
          canvas.moveTo(segment.x0, top - segment.y0);
        }
        canvas.lineTo(segment.x1, top - segment.y1);
      } else if (segment.type == kSegmentCurve) {
        if (!started || !fill) {
          canvas.moveTo(segment.p0x, top - segment.p0y);
        }
        canvas.curveTo(segment.c1x, top - segment.c1y, segment.c2x, top - segment.c2y,
                       segment.p3x, top - segment.p3y);
      } else {
        // Skipped before `started` is set, so the first line or curve still gets its moveTo.
        continue;
      }
      started = true;
    }
    if (fill) {
      canvas.closePath();
      canvas.fillPath(shape.paintKind == kPaintEvenOddFill ||
                      shape.paintKind >= kPaintEvenOddFillStroke);
    } else {
      canvas.strokePath();
    }
  }
  for (const KvPdfText *text : page.texts) {
    if (!text || text->text.empty()) {
      continue;
    }
    double red, green, blue;
    channels(text->color, &red, &green, &blue);
    canvas.setFillColor(red, green, blue, 1);
    // Without a positive baseline the text sits on the lower edge of its box; likewise a missing
    // font size is replaced by the box height, so yMin 100 and yMax 112 give 12.
    const double baseline = text->baseline > 0 ? text->baseline : text->yMax;
    canvas.showText(text->xMin, top - baseline, text->text, text->fontName,
                    text->fontSize > 0 ? text->fontSize : text->yMax - text->yMin);
  }
  return canvas.writePng(pngPath);
}

std::optional<std::string> DrawImagePage(const KvPdf &model, int pageIndex,
                                         const EXP_WORD_PARAM &request) {
  const std::optional<std::string> output = requestPath(request.dstPath);
  if (!output || output->empty()) {
    return std::nullopt;
  }
  const std::string folderPart = GetDirFromFullPath(*output);
  const std::string type = GetExtFromFullPath(*output);
  const std::string title = GetTitleFromFullPath(*output);
  std::fprintf(stderr, "strPath:%s\n  strType:%s\n strTitle:%s\n", folderPart.c_str(),
               type.c_str(), title.c_str());
  // The parts are joined without a separator, so the folder part has to bring its own trailing
  // slash.
  const std::string folder = folderPart + title + "_image/";
  try {
    std::filesystem::create_directories(folder);
  } catch (const std::filesystem::filesystem_error &) {
    // The picture below then fails.
  }
  // Picks the name after the folder step, so an earlier drawing of the same title is kept.
  const std::optional<std::string> path = RenameFileNameIfExist(folder + title + ".png");
  if (!path || !drawModelPageImage(model, pageIndex, *path)) {
    return std::nullopt;
  }
  return path;
}

std::string collectTextInRect(const KvPdf &model, int pageIndex, double x0, double y0,
                              double x1, double y1) {
  if (pageIndex < 0 || pageIndex >= static_cast<int>(model.pages.size()) ||
      !model.pages[pageIndex]) {
    return "";
  }
  std::string collected;
  for (const KvPdfText *text : model.pages[pageIndex]->texts) {
    // Strict on all four sides: with x0 = 10, a text whose xMin is exactly 10 is left out.
    // Matching texts are appended with nothing between them.
    if (text && text->xMin > x0 && text->yMin > y0 && text->xMax < x1 && text->yMax < y1) {
      collected += text->text;
    }
  }
  return collected;
}

std::vector<PathElement> makePathFromString(const std::string &text, const std::string &family,
                                            double size) {
  return textPath(text, family, size, 20, 20);
}

std::unique_ptr<Canvas> createPdfContextForUrl(double width, double height,
                                               const std::string &path) {
  if (path.empty()) {
    return nullptr;
  }
  auto context = std::make_unique<Canvas>(path, width, height);
  // A context that failed to open is destroyed here, so callers need only test for null.
  return context->ok() ? std::move(context) : nullptr;
}

std::unique_ptr<Canvas> createPdfContextViaConsumer(double width, double height,
                                                    const std::string &path) {
  return createPdfContextForUrl(width, height, path);
}

namespace {

// Fills a rectangle at the origin.
void fillRectangle(Canvas &canvas, double width, double height) {
  canvas.moveTo(0, 0);
  canvas.lineTo(width, 0);
  canvas.lineTo(width, height);
  canvas.lineTo(0, height);
  canvas.closePath();
  canvas.fillPath();
}

// The order matters: the half-transparent blue blends with the red already there where the two
// overlap, the 100 x 100 square at the origin.
void drawTestPage(Canvas &canvas) {
  canvas.setFillColor(1, 0, 0, 1);
  fillRectangle(canvas, 200, 100);
  canvas.setFillColor(0, 0, 1, 0.5);
  fillRectangle(canvas, 100, 200);
}

} // namespace

bool doPDFTest(const std::string &path) {
  {
    // The enclosing block destroys the context before the bitmap is drawn, and that destruction
    // writes the PDF page. `path` is a plain prefix: "out/" gives "out/test.pdf", while "out"
    // gives "outtest.pdf".
    std::unique_ptr<Canvas> pdf = createPdfContextForUrl(612, 792, path + "test.pdf");
    if (!pdf) {
      return false;
    }
    drawTestPage(*pdf);
  }
  Canvas picture(612, 792);
  drawTestPage(picture);
  return picture.writePng(path + "text.png");
}

int returnOne() { return 1; }
