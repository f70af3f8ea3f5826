// The picture folder of one file, the rendered page's PNG, the PNG savers and the end of a
// page's picture list.
#include "analysis/PagePictures.h"

#include "base/WqStringFunctions.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"
#include "platform/Canvas.h"
#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "platform/MemoryTuning.h"
#include "platform/OutputFiles.h"
#include "platform/PngImage.h"
#include "splash/SplashPixmap.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

// Saves the pictures of one file as PNGs in a folder, and ends each page's picture work. A page
// starts with beginPage, which only stores a pixel source; takePagePixels copies the pixels on
// first demand, writePagePng writes them, and endPage drops them all. The canvas and image savers
// digest the pixels so that a repeated picture becomes a hard link instead of a second encoding.
// Savers pass their result through checked, which keeps the first disk error it recognises.
// makePagePictures has to run before finishPageGraphics, which empties the lists it reads.
PictureContext::PictureContext(std::string folder) : folderPath(std::move(folder)) {
  retainFreedMemory();
  if (folderPath.empty() || folderPath.back() != '/') {
    folderPath += '/';
  }
}

std::unique_ptr<PictureContext> PictureContext::forFile() {
  std::optional<std::string> folder = makePictureFolder();
  if (!folder) {
    return nullptr;
  }
  std::unique_ptr<PictureContext> context;
  // A constructor that throws leaves no object whose destructor could release the folder, so it is
  // released here.
  try {
    context = std::make_unique<PictureContext>(*folder);
  } catch (...) {
    releaseScratchPath(*folder);
    throw;
  }
  context->ownsFolder = true;
  return context;
}

PictureContext::~PictureContext() {
  if (ownsFolder) {
    releaseScratchPath(folderPath);
  }
}

bool PictureContext::checked(bool written) {
  // The first recognised error stays. Callers zero errno before writing, or an older error could
  // be reported as the cause; an unlisted code leaves the text empty for a later failure to fill.
  if (!written && failure.empty()) {
    switch (errno) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EIO:
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:
    case EMFILE:
    case ENFILE:
      failure = std::strerror(errno);
      break;
    default:
      break;
    }
  }
  return written;
}

namespace {

// Two 64-bit digests of `rows` rows of `rowBytes` bytes, `stride` bytes apart.
void digestPixels(const unsigned char *data, std::size_t rowBytes, long stride, int rows,
                  unsigned long long out[2]) {
  std::uint64_t a = 0x9e3779b97f4a7c15ULL, b = 0xc2b2ae3d27d4eb4fULL;
  auto mix = [&a, &b](std::uint64_t word) {
    a = (a ^ word) * 0x100000001b3ULL;
    a ^= a >> 29;
    b = (b + word) * 0xff51afd7ed558ccdULL;
    b = (b << 31) | (b >> 33);
  };
  for (int y = 0; y < rows; ++y) {
    // The stride is signed, so rows may also run backwards in memory. Bytes between rowBytes and
    // the stride are not digested.
    const unsigned char *row = data + static_cast<long>(y) * stride;
    std::size_t i = 0;
    for (; i + 8 <= rowBytes; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, row + i, 8);
      mix(word);
    }
    // The last 0 to 7 bytes, padded with zeros, are mixed in even when none are left, together
    // with the low 8 bits of the row number. A row of 10 bytes gives one full word and a tail of 2
    // bytes.
    std::uint64_t tail = 0;
    std::memcpy(&tail, row + i, rowBytes - i);
    mix(tail ^ (static_cast<std::uint64_t>(y) << 56));
  }
  out[0] = a;
  out[1] = b;
}

} // namespace

// Equal keys count as the same picture with no pixel comparison, so whatever changes the PNG must
// be part of the key. Alpha keeps four-byte canvas pixels apart from three-byte image pixels.
bool PictureContext::PictureKey::operator<(const PictureKey &o) const {
  return std::tie(width, height, alpha, digest[0], digest[1]) <
         std::tie(o.width, o.height, o.alpha, o.digest[0], o.digest[1]);
}

bool PictureContext::saveOnce(const PictureKey &key, const std::string &path,
                              const std::function<bool()> &encode) {
  auto it = written.find(key);
  // Linked names share one file, so changing one in place changes the others. The link fails when
  // the target exists or the earlier file is gone; the picture is then encoded.
  if (it != written.end() && ::link(it->second.c_str(), path.c_str()) == 0) {
    return true;
  }
  // Clears what a failed link left in errno, so that checked does not take it for a write error.
  errno = 0;
  if (!checked(encode())) {
    return false;
  }
  if (it == written.end()) {
    written.emplace(key, path);
  } else {
    // The earlier file could not be linked, so later repeats link to this one.
    it->second = path;
  }
  return true;
}

bool PictureContext::savePng(const Canvas &canvas, const std::string &path) {
  int stride = 0;
  const unsigned char *data = canvas.pixels(&stride);
  // Without direct access to the pixels there is no key, so this picture is encoded each time.
  if (!data) {
    errno = 0;
    return checked(saveImage(canvas, path));
  }
  PictureKey key{canvas.width(), canvas.height(), true, {0, 0}};
  digestPixels(data, static_cast<std::size_t>(canvas.width()) * 4, stride, canvas.height(),
               key.digest);
  return saveOnce(key, path, [&] { return saveImage(canvas, path); });
}

bool PictureContext::savePng(const PngImage &image, const std::string &path) {
  if (!image.ok()) {
    errno = 0;
    return checked(saveImageRef(image, path));
  }
  const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 3;
  PictureKey key{image.width(), image.height(), false, {0, 0}};
  digestPixels(image.data(), rowBytes, static_cast<long>(rowBytes), image.height(), key.digest);
  return saveOnce(key, path, [&] { return saveImageRef(image, path); });
}

bool PictureContext::savePng(int width, int height, const std::vector<unsigned char> &palette,
                             const std::function<void(int y, unsigned char *row)> &fillRow,
                             const std::string &path) {
  // Rows come from a callback and are not digested, so this saver never links.
  errno = 0;
  return checked(writePngRows(path, width, height, palette, fillRow));
}

PagePixelSource pixmapSource(std::function<const SplashPixmap *()> pixmap) {
  // The pixmap is asked for when the page is copied, not when the source is made.
  return [pixmap = std::move(pixmap)](PngImage &page) {
    const SplashPixmap *p = pixmap ? pixmap() : nullptr;
    if (!p) {
      return false;
    }
    page = PngImage(p->width(), p->height(), p->rgbPixels());
    return page.ok();
  };
}

void PictureContext::beginPage(PagePixelSource source) {
  // This must come first: endPage also clears pageSource, and pixels left from the previous page
  // would make takePagePixels return early with them.
  endPage();
  pageSource = std::move(source);
}

void PictureContext::endPage() {
  pagePng.clear();
  pagePngName.clear();
  pagePixels.reset();
  pageSource = nullptr;
}

bool PictureContext::ensureFolder() {
  struct stat st;
  if (::stat(folderPath.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode);
  }
  // Pictures of a document stay private, also in a folder made again here. The folder of this
  // run is made again only while it is tracked: never after the ending process removed it.
  if (ownsFolder) {
    return remakeScratchFolder(folderPath);
  }
  return makeDir(folderPath) && ::chmod(folderPath.c_str(), 0700) == 0;
}

std::optional<std::string> PictureContext::uniquePath(const std::string &name) {
  const std::string path = folderPath + name;
  // Each full path has its own entry in the map, passed by address so that it lasts from call to
  // call.
  return RenameFileNameIfExist(path, &lastNumbers[path]);
}

bool PictureContext::takePagePixels(const std::string &pngName, int targetFormat) {
  // The first successful call fixes the name; a later call with another pngName returns true but
  // changes nothing.
  if (pagePixels) {
    return true;
  }
  // The spreadsheet target takes no pictures of the page: its pixels are not even copied.
  // The pieces cut from them go to the picture folder.
  if (targetFormat == kPictureTargetSpreadsheet || !pageSource || !ensureFolder()) {
    return false;
  }
  // Filled apart from the member, so a failed copy leaves pagePixels null and a later call can try
  // again.
  auto pixels = std::make_unique<PngImage>();
  if (!pageSource(*pixels) || !pixels->ok()) {
    return false;
  }
  pagePixels = std::move(pixels);
  pagePngName = pngName;
  return true;
}

const std::string &PictureContext::writePagePng() {
  // Written once per page on success. After a failure the path stays empty, and the next call
  // tries again.
  if (pagePng.empty() && pagePixels) {
    std::optional<std::string> png = uniquePath(pagePngName);
    if (png && savePng(*pagePixels, *png)) {
      pagePng = *png;
    }
  }
  return pagePng;
}

bool saveImage(const Canvas &canvas, const std::string &path) {
  return canvas.writePng(path);
}

bool saveImageRef(const PngImage &image, const std::string &path) {
  return image.writePng(path);
}

void dedupeImages(KvPdf &model, int pageIndex) {
  if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= model.pages.size()) {
    return;
  }
  KvPdfPage *page = model.pages[pageIndex];
  if (page->images.empty()) {
    return;
  }
  // Per sequence, ascending: a whole-page picture wins, else the first of the list.
  std::map<int, KvPdfImage *> chosen;
  // If sequence 7 has a piece A, then whole-page pictures B and C, B replaces A and C is dropped.
  for (KvPdfImage *image : page->images) {
    auto [it, added] = chosen.emplace(image->sequence, image);
    if (!added && image->wholePage && !it->second->wholePage) {
      it->second = image;
    }
  }
  std::set<const KvPdfImage *> keep;
  std::vector<KvPdfImage *> kept;
  kept.reserve(chosen.size());
  for (const auto &entry : chosen) {
    kept.push_back(entry.second);
    keep.insert(entry.second);
  }
  // The page's list owns its images, so those not kept are deleted before the list is replaced.
  for (KvPdfImage *image : page->images) {
    if (keep.count(image) == 0) {
      delete image;
    }
  }
  page->images = std::move(kept);
}

void clearPageGraphics(GlobalConfig &config) {
  config.pathList.clear();
  config.rulingList.clear();
  config.maskedImageList.clear();
  config.glyphOutlineList.clear();
  config.glyphOutlineSteps = 0;
  config.glyphOutlinesCut = false;
  config.glyphPixels.clear();
}

void makePagePictures(PictureContext &context, const GlobalConfig &config, KvPdf &model,
                      int pageIndex, int targetFormat) {
  // Path processing is skipped only when both limits are passed.
  if (config.maskedImageList.size() <= kBusyPageRegions ||
      config.pathList.size() <= kBusyPagePaths) {
    processPagePaths(context, config, model, pageIndex, targetFormat);
  }
  rasterizeFillsAndMasks(context, config, model, pageIndex, targetFormat);
  // Runs last, so that pictures added by either step above compete for their sequence.
  dedupeImages(model, pageIndex);
}

void finishPageGraphics(PictureContext &context, GlobalConfig &config) {
  clearPageGraphics(config);
  // clearPageGraphics leaves this counter alone; here it restarts for the next page.
  config.paintSequence = 0;
  context.endPage();
}
