// The image target: each selected page drawn by the raster device with its text and saved as
// a JPEG, TIFF or PNG file.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/ErrorReport.h"
#include "base/WqStringFunctions.h"
#include "convert/ExportInternal.h"
#include "convert/ExportWord.h"
#include "pdf/DocCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "platform/FreeImageSave.h"
#include "platform/OutputFiles.h"
#include "platform/UserDefaults.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"

namespace {

const unsigned char kWhitePaper[4] = {255, 255, 255, 0};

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

// The extension of a page image: that of the data saveImage3 writes for the type.
const char *imageFileExtension(int type) {
  return type == kImageJpeg ? ".jpeg" : type == kImageTiff ? ".tiff" : ".png";
}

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

bool Quendra_AppDelegate::saveImage3(const SplashPixmap &pixmap, int width, int height,
                                     const std::string &path, int type, int dpi,
                                     std::string *error) {
  if (pixmap.format() != kPixelRgb8 || width < 1 || height < 1 || width > pixmap.width() ||
      height > pixmap.height()) {
    *error = "no image to save";
    return false;
  }
  // FreeImage takes blue, green, red rows.
  const int pitch = (width * 3 + 3) & ~3;
  std::vector<unsigned char> bgr(static_cast<std::size_t>(pitch) * height);
  for (int y = 0; y < height; ++y) {
    const unsigned char *in = pixmap.pixelAddress(0, y);
    unsigned char *out = bgr.data() + static_cast<std::size_t>(pitch) * y;
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  const PageImageFile kind = type == kImageJpeg   ? PageImageFile::kJpeg
                             : type == kImageTiff ? PageImageFile::kTiff
                                                  : PageImageFile::kPng;
  return saveBgrImage(bgr.data(), width, height, pitch, kind, dpi, path, error);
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

  std::error_code ec;
  std::unique_ptr<PendingOutput> imageFolder =
      PendingOutput::create(folder + title + "_image", PendingOutput::Kind::kFolder, &ec);
  if (!imageFolder) {
    failure = "the image folder cannot be created (" + ec.message() + ")";
    return kExportWriterFailed;
  }
  const std::string pageFile = imageFolder->path() + "/" + title + ext;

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
  // The folder is published only when every selected page was written: a page that fails
  // ends the export, and a cancel leaves nothing either.
  int position = 0;
  for (int n = 1; n <= pages; ++n) {
    if (!export_detail::rangeIsEmpty(param) && !isInRange(param, n)) {
      continue;
    }
    ++position;
    pageStarted(position, selected);
    PdfPage *page = doc->catalog()->page(n);
    const PageImageGeometry g = pageImageGeometry(page, n, dpi);
    std::string problem;
    if (!(g.width >= 1 && g.height >= 1)) {
      problem = "the page is smaller than one pixel";
    } else if (g.width > SplashPixmap::kMaxSide || g.height > SplashPixmap::kMaxSide ||
               g.width * g.height > static_cast<double>(SplashPixmap::kMaxPixels)) {
      reportError(-1, "Page too large to render (%g x %g pixels)", g.width, g.height);
      problem = "too large to render";
    } else {
      page->renderBox(&device, 72 * g.scale, 72 * g.scale, 0, g.box, nullptr, doc->catalog());
      const SplashPixmap *pixmap = device.currentPixmap();
      if (pixmap->width() < g.width || pixmap->height() < g.height) {
        problem = "too large to render";
      } else {
        std::unique_ptr<PendingOutput> file =
            PendingOutput::create(pageFile, PendingOutput::Kind::kFile, &ec);
        if (!file) {
          problem = ec.message();
        } else if (saveImage3(*pixmap, static_cast<int>(g.width), static_cast<int>(g.height),
                              file->path(), param->imageType, dpi, &problem)) {
          if (!file->publish(&ec)) {
            problem = ec.message();
          }
        }
      }
    }
    if (!problem.empty()) {
      reportError(-1, "Page %d could not be written as an image (%s)", n, problem.c_str());
      failure = "page " + std::to_string(n) + " could not be written (" + problem + ")";
      return kExportWriterFailed;
    }
    UpDateTabView(position * 90 / divisor);
    if (cancelRequested()) {
      return kExportOk;
    }
  }

  std::optional<std::string> folderPath = imageFolder->publish(&ec);
  if (!folderPath) {
    failure = ec == std::errc::filename_too_long
                  ? kOutputPathTooLong
                  : "the image folder could not be saved (" + ec.message() + ")";
    return kExportWriterFailed;
  }
  published = *folderPath;
  return kExportOk;
}
