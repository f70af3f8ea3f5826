// The image target: each selected page drawn by the raster device with its text, band by band
// when it is large, and written row by row as a JPEG, TIFF or PNG file.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/ErrorReport.h"
#include "base/WqStringFunctions.h"
#include "convert/ExportInternal.h"
#include "convert/ExportSteps.h"
#include "convert/ExportWord.h"
#include "gfx/GfxGraphicsState.h"
#include "pdf/DocCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "platform/OutputFiles.h"
#include "platform/PageImageWriter.h"
#include "platform/UserDefaults.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"

namespace {

const unsigned char kWhitePaper[4] = {255, 255, 255, 0};

static_assert(kMaxPageImageSide <= SplashPixmap::kMaxSide, "an image row fits a pixmap");
static_assert(kPageImageBandPixels <= SplashPixmap::kMaxPixels, "a band fits a pixmap");

// Names of the private image folder passed over when found taken, before a page fails.
constexpr int kMaxTakenNames = 100;

// How one page is drawn: the area a viewer shows (its crop box clipped to its media box), in
// points scaled by its UserUnit, turned by /Rotate, and the image size at dpi, each side
// truncated.
struct PageImageGeometry {
  PageRect box;
  double scale; // pixels per unit of the box
  double width, height;
};

PageImageGeometry pageImageGeometry(const PdfPage *page, int number, int dpi) {
  PageImageGeometry g;
  g.box = export_detail::reportedShownBox(page, number);
  g.scale = page->userUnit() * dpi / 72;
  g.width = std::trunc((g.box.x2 - g.box.x1) * g.scale);
  g.height = std::trunc((g.box.y2 - g.box.y1) * g.scale);
  const int rotation = page->combinedRotation(0);
  if (rotation == 90 || rotation == 270) {
    std::swap(g.width, g.height);
  }
  return g;
}

// The extension of a page image: that of the data written for the type.
const char *imageFileExtension(int type) {
  return type == kImageJpeg ? ".jpeg" : type == kImageTiff ? ".tiff" : ".png";
}

PageImageFile imageFileKind(int type) {
  return type == kImageJpeg   ? PageImageFile::kJpeg
         : type == kImageTiff ? PageImageFile::kTiff
                              : PageImageFile::kPng;
}

// "<title><ext>" for 0, else "<title>(n)<ext>".
std::string numberedName(const std::string &title, const std::string &ext, int n) {
  return n == 0 ? title + ext : title + "(" + std::to_string(n) + ")" + ext;
}

// Why a page of this size is not drawn ("" when it is): a side longer than a pixmap row may be,
// or more pixels than an image may have.
std::string sizeProblem(const PageImageGeometry &g) {
  if (!(g.width >= 1 && g.height >= 1)) {
    return "the page is smaller than one pixel";
  }
  if (g.width > kMaxPageImageSide || g.height > kMaxPageImageSide ||
      g.width * g.height > static_cast<double>(kMaxPageImagePixels)) {
    char size[96];
    std::snprintf(size, sizeof size, "%.0f x %.0f", g.width, g.height);
    return std::string("too large to render: ") + size + " pixels, at most " +
           std::to_string(kMaxPageImageSide) + " a side and " +
           std::to_string(kMaxPageImagePixels) + " in all";
  }
  return "";
}

// Dictionaries the transparency scan of a page visits at most.
constexpr int kMaxScannedResources = 4096;

// Whether resources (those of forms and patterns within them included) set a soft mask, an
// opacity below 1 or a blend mode: the page's groups and masks then take pixels of their own.
class TransparencyScan {
public:
  bool resources(PdfDict *dict) {
    if (!dict || ++visited > kMaxScannedResources) {
      return false;
    }
    if (GfxGraphicsState::resourceStatesMix(dict)) {
      return true;
    }
    for (const char *kind : {"XObject", "Pattern"}) {
      PdfObject named;
      if (!dict->getResolved(kind, &named)->isDict()) {
        continue;
      }
      PdfDict *entries = named.dictValue();
      for (int i = 0; i < entries->count() && visited <= kMaxScannedResources; ++i) {
        PdfObject ref, entry, inner;
        entries->valueRawAt(i, &ref);
        if (ref.isRef() && !seen.insert({ref.refNumber(), ref.refGeneration()}).second) {
          continue;
        }
        entries->valueResolvedAt(i, &entry);
        PdfDict *d = entry.isStream() ? entry.streamDict() : entry.isDict() ? entry.dictValue()
                                                                              : nullptr;
        if (d && d->getResolved("Resources", &inner)->isDict() &&
            resources(inner.dictValue())) {
          return true;
        }
        // A shading pattern's own graphics state.
        if (d && d->getResolved("ExtGState", &inner)->isDict() &&
            GfxGraphicsState::extGStateMixes(inner.dictValue())) {
          return true;
        }
      }
    }
    return false;
  }

private:
  int visited = 0;
  std::set<std::pair<int, int>> seen;
};

} // namespace

PageRect export_detail::reportedShownBox(const PdfPage *page, int number) {
  bool letter = false, cropPassedOver = false;
  const PageRect box = page->shownBox(&letter, &cropPassedOver);
  if (letter) {
    reportError(-1, "Page %d has an empty media box; it is drawn as US Letter", number);
  }
  if (cropPassedOver) {
    reportError(-1,
                "Page %d has a crop box with no area inside its media box; the media box is "
                "shown",
                number);
  }
  return box;
}

bool export_detail::dpiAccepted(int dpi, std::string *problem) {
  if (dpi >= kMinExportDpi && dpi <= kMaxExportDpi) {
    return true;
  }
  *problem = "the resolution must be " + std::to_string(kMinExportDpi) + " to " +
             std::to_string(kMaxExportDpi) + " dpi";
  return false;
}

void Quendra_AppDelegate::setPageImageBandPixels(long long pixels) {
  bandPixels = pixels < 1 ? kPageImageBandPixels : pixels;
}

std::string Quendra_AppDelegate::drawPageImage(SplashOutputDev &device, PdfPage *page,
                                               DocCatalog *catalog, double scale,
                                               const PageRect &box, PageImageWriter &writer) {
  const int width = writer.width(), height = writer.height();
  long long pixels = bandPixels;
  if (pixels > kTransparentBandPixels &&
      static_cast<long long>(width) * height > kTransparentBandPixels &&
      TransparencyScan().resources(page->resourceDict())) {
    pixels = kTransparentBandPixels;
  }
  // The device's page is at most one pixel wider than the image (its sides are rounded).
  const long long rowsPerBand = std::max(1LL, pixels / (width + 1LL));
  std::string problem;
  if (height <= rowsPerBand) {
    page->renderBox(&device, 72 * scale, 72 * scale, 0, box, nullptr, catalog);
    const SplashPixmap *pixmap = device.currentPixmap();
    if (pixmap->format() != kPixelRgb8 || pixmap->width() < width ||
        pixmap->height() < height) {
      return "the page could not be drawn";
    }
    writer.writeRows(pixmap->data(), height, pixmap->rowSize(), &problem);
    return problem;
  }
  // Bands of equal height, so the device keeps one pixmap: the last one reaches below the
  // page, and only its rows on the page are written.
  const int bandRows = static_cast<int>(rowsPerBand);
  for (int top = 0; top < height; top += bandRows) {
    page->renderBoxRows(&device, 72 * scale, 72 * scale, 0, box, top, bandRows, nullptr,
                        catalog);
    const SplashPixmap *pixmap = device.currentPixmap();
    const int rows = std::min(bandRows, height - top);
    if (pixmap->format() != kPixelRgb8 || pixmap->width() < width || pixmap->height() < rows) {
      return "the page could not be drawn";
    }
    if (!writer.writeRows(pixmap->data(), rows, pixmap->rowSize(), &problem)) {
      return problem;
    }
  }
  return problem;
}

int Quendra_AppDelegate::exportImageFromPdf(const EXP_WORD_PARAM *param) {
  published.clear();
  failure.clear();
  if (!param) {
    return kExportNotOpened;
  }
  const int dpi = param->exportDpi;
  if (!export_detail::dpiAccepted(dpi, &failure)) {
    return kExportWriterFailed;
  }
  const std::optional<std::string> dst = requestPath(param->dstPath);
  if (!dst) {
    return kExportNotOpened;
  }
  std::unique_ptr<PdfDocument> doc = takeDocument(param);
  if (!doc || !doc->ok()) {
    return kExportNotOpened;
  }
  const std::string folder = GetDirFromFullPath(*dst).empty() ? "./" : GetDirFromFullPath(*dst);
  const std::string title = GetTitleFromFullPath(*dst);
  const std::string ext = imageFileExtension(param->imageType);
  const PageImageFile kind = imageFileKind(param->imageType);

  // The images are written into a private folder under their final names, which is published
  // whole once every selected page is written: a page that fails ends the export, and a cancel
  // leaves nothing either. Nothing else writes into the folder, so the names are numbered in
  // turn; a name found taken all the same is passed over.
  std::error_code ec;
  std::unique_ptr<PendingOutput> imageFolder =
      PendingOutput::create(folder + title + "_image", PendingOutput::Kind::kFolder, &ec);
  if (!imageFolder) {
    failure = "the image folder cannot be created (" + ec.message() + ")";
    return kExportWriterFailed;
  }
  int nextNumber = 0;

  SplashOutputDev device(kPixelRgb8, 1, false, kWhitePaper, true, true);
  device.setTextRendering(true);
  device.setDrawAllImages(true);
  device.beginDocument(doc->xref());

  const int pages = doc->pageCount();
  const int divisor = std::max(1, pages);
  int selected = 0;
  for (int n = 1; n <= pages; ++n) {
    selected += export_detail::rangeIsEmpty(param) || isInRange(param, n) ? 1 : 0;
  }
  int position = 0;
  for (int n = 1; n <= pages; ++n) {
    if (!export_detail::rangeIsEmpty(param) && !isInRange(param, n)) {
      continue;
    }
    ++position;
    pageStarted(position, selected);
    // The page's file is made and written in one stretch: a signal that ends the program waits
    // for it (or stops the next one) before it removes the folder.
    ScratchWork pageWork;
    PdfPage *page = doc->catalog()->page(n);
    const PageImageGeometry g = pageImageGeometry(page, n, dpi);
    std::string problem = sizeProblem(g);
    if (!problem.empty() && g.width >= 1 && g.height >= 1) {
      reportError(-1, "Page too large to render (%g x %g pixels)", g.width, g.height);
    }
    std::unique_ptr<PageImageWriter> writer;
    for (int tries = 0; problem.empty() && !writer; ++tries) {
      const std::string path =
          imageFolder->path() + "/" + numberedName(title, ext, nextNumber++);
      if (path.size() > kMaxUniquePathBytes) {
        problem = std::make_error_code(std::errc::filename_too_long).message();
        break;
      }
      int why = 0;
      writer = PageImageWriter::create(path, kind, static_cast<int>(g.width),
                                       static_cast<int>(g.height), dpi, &problem, &why);
      if (!writer && why == EEXIST && tries < kMaxTakenNames) {
        problem.clear();
      }
    }
    if (problem.empty()) {
      problem = drawPageImage(device, page, doc->catalog(), g.scale, g.box, *writer);
    }
    if (problem.empty()) {
      writer->finish(&problem);
    }
    if (!problem.empty()) {
      reportError(-1, "Page %d could not be written as an image (%s)", n, problem.c_str());
      failure = "page " + std::to_string(n) + " could not be written (" + problem + ")";
      return kExportWriterFailed;
    }
    UpDateTabView(position * 90 / divisor);
    if (position == selected) {
      exportStepReached(ExportStep::kLastPageDone);
    }
    if (cancelRequested()) {
      return kExportOk;
    }
  }
  // The images are the output: there is no writer.
  exportStepReached(ExportStep::kPagesDone);
  exportStepReached(ExportStep::kWriterDone);
  // A cancel seen before the rename leaves nothing, as in the other targets.
  if (cancelRequested()) {
    return kExportOk;
  }

  // Publishing flushes every image to disk once, then renames the folder into place.
  std::optional<std::string> folderPath = imageFolder->publish(&ec);
  if (!folderPath) {
    failure = ec == std::errc::filename_too_long
                  ? kOutputPathTooLong
                  : "the image folder could not be saved (" + ec.message() + ")";
    return kExportWriterFailed;
  }
  published = std::move(*folderPath);
  exportStepReached(ExportStep::kPublished);
  return kExportOk;
}
