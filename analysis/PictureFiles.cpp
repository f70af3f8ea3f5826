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

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>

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
  auto context = std::make_unique<PictureContext>(*folder);
  context->ownsFolder = true;
  return context;
}

PictureContext::~PictureContext() {
  if (ownsFolder) {
    removeItem(folderPath);
    untrackScratchPath(folderPath);
  }
}

bool PictureContext::checked(bool written) {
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

bool PictureContext::savePng(const Canvas &canvas, const std::string &path) {
  errno = 0;
  return checked(saveImage(canvas, path));
}

bool PictureContext::savePng(const PngImage &image, const std::string &path) {
  errno = 0;
  return checked(saveImageRef(image, path));
}

void PictureContext::beginPage(PageNetpbmWriter writer) {
  endPage();
  pageWriter = std::move(writer);
}

void PictureContext::endPage() {
  pagePng.clear();
  pagePixels.reset();
  pageWriter = nullptr;
}

bool PictureContext::ensureFolder() {
  struct stat st;
  if (::stat(folderPath.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode);
  }
  // A folder of this run that the ending process removed is not made again.
  if (ownsFolder && !scratchPathTracked(folderPath)) {
    return false;
  }
  // Pictures of a document stay private, also in a folder made again here.
  return makeDir(folderPath) && ::chmod(folderPath.c_str(), 0700) == 0;
}

std::optional<std::string> PictureContext::uniquePath(const std::string &name) {
  const std::string path = folderPath + name;
  return RenameFileNameIfExist(path, &lastNumbers[path]);
}

bool PictureContext::makePagePng(const std::string &ppmName, const std::string &pngName,
                                 int targetFormat) {
  if (!pagePng.empty()) {
    return true;
  }
  // The spreadsheet target takes no pictures of the page: its raw image is not even written.
  if (targetFormat == kPictureTargetSpreadsheet || !pageWriter || !ensureFolder()) {
    return false;
  }
  std::optional<std::string> ppm = uniquePath(ppmName);
  if (!ppm) {
    return false;
  }
  errno = 0;
  if (!checked(pageWriter(*ppm))) {
    std::remove(ppm->c_str());
    return false;
  }
  std::optional<std::string> png = uniquePath(pngName);
  errno = 0;
  const bool converted = png && checked(convertPpmToPng(*ppm, *png));
  // The raw page is only the way to the PNG.
  std::remove(ppm->c_str());
  if (!converted) {
    return false;
  }
  pagePng = *png;
  pagePixels.reset();
  return true;
}

const PngImage *PictureContext::pageImage() {
  if (pagePng.empty()) {
    return nullptr;
  }
  if (!pagePixels) {
    auto image = std::make_unique<PngImage>(pagePng);
    if (!image->ok()) {
      return nullptr;
    }
    pagePixels = std::move(image);
  }
  return pagePixels.get();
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
}

void makePagePictures(PictureContext &context, const GlobalConfig &config, KvPdf &model,
                      int pageIndex, int targetFormat) {
  // Path processing is skipped only when both limits are passed.
  if (config.maskedImageList.size() <= kBusyPageRegions ||
      config.pathList.size() <= kBusyPagePaths) {
    processPagePaths(context, config, model, pageIndex, targetFormat);
  }
  rasterizeFillsAndMasks(context, config, model, pageIndex, targetFormat);
  dedupeImages(model, pageIndex);
}

void finishPageGraphics(PictureContext &context, GlobalConfig &config) {
  clearPageGraphics(config);
  config.paintSequence = 0;
  context.endPage();
}
