// Pictures and shapes of real pages: the graphics pass captures a generated corpus page, the
// picture steps run as the driver runs them, and the result is compared with the page's sidecar.
#include "analysis/PagePictures.h"

#include "analysis/support/GraphicsPass.h"
#include "base/WqStringFunctions.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"
#include "platform/support/PlatformTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string generatedDir() {
  return std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/";
}

// A box of the sidecar: left, top, right, bottom in points from the top-left corner.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct SidecarItem {
  std::string type; // "image", or the shape type ("line", "curve", "circle", ...)
  Box box;
  double width = 0; // line width of a line shape
};

// The items of the sidecar's first page, read by Python's json module, with its size.
bool readSidecar(const std::string &jsonPath, std::vector<SidecarItem> &items, double *pageWidth,
                 double *pageHeight) {
  static const char kScript[] =
      "import json,sys\n"
      "p=json.load(open(sys.argv[1],encoding='utf-8'))['pages'][0]\n"
      "print('P %r %r'%(float(p['width']),float(p['height'])))\n"
      "for i in p.get('images',[]):\n"
      "  print('image %r %r %r %r 0'%tuple(float(v) for v in i['bbox']))\n"
      "for s in p.get('shapes',[]):\n"
      "  print('%s %r %r %r %r %r'%((s['type'],)+tuple(float(v) for v in s['bbox'])+"
      "(float(s.get('width') or 0),)))\n";
  std::string out;
  if (runProgram({"/usr/bin/python3", "-c", kScript, jsonPath}, &out, 60) != 0) {
    return false;
  }
  std::istringstream in(out);
  std::string type;
  in >> type >> *pageWidth >> *pageHeight;
  if (type != "P") {
    return false;
  }
  SidecarItem item;
  while (in >> item.type >> item.box.left >> item.box.top >> item.box.right >> item.box.bottom >>
         item.width) {
    items.push_back(item);
  }
  return true;
}

// The model page and the capture lists of page 1 after the picture steps, with what the test
// needs of the captures before they were cleared.
struct AnalysedPage {
  KvPdf model;
  std::vector<ImageRegionRecord> regions;
  std::vector<SidecarItem> sidecar;
  std::string folder;
  std::vector<std::pair<int, int>> pngSizes; // of each picture, read before the folder went
};

// Skips the test when the corpus or the graphics pass is missing.
#define ANALYSE_OR_SKIP(name, page)                                                                \
  do {                                                                                             \
    std::string why;                                                                               \
    if (!analyse(name, page, &why)) {                                                              \
      GTEST_SKIP() << why;                                                                         \
    }                                                                                              \
  } while (0)

bool analyse(const std::string &name, AnalysedPage &page, std::string *why) {
  const std::string pdf = generatedDir() + name + ".pdf";
  if (!entryExists(pdf)) {
    *why = "no generated corpus file " + pdf;
    return false;
  }
  GlobalConfig config(nullptr);
  PagePixelSource rendered;
  if (!runGraphicsPass(pdf, 1, config, &rendered, why)) {
    return false;
  }
  double width = 0, height = 0;
  if (!readSidecar(generatedDir() + name + ".json", page.sidecar, &width, &height)) {
    *why = "sidecar of " + name + " not readable";
    ADD_FAILURE() << *why;
    return false;
  }
  auto *modelPage = new KvPdfPage;
  modelPage->width = width;
  modelPage->height = height;
  page.model.pages.push_back(modelPage);
  page.regions = config.maskedImageList;
  // One file: the folder is made for it and removed after it.
  std::unique_ptr<PictureContext> context = PictureContext::forFile();
  if (!context) {
    *why = "no picture folder";
    ADD_FAILURE() << *why;
    return false;
  }
  page.folder = context->folder();
  context->beginPage(rendered);
  makePagePictures(*context, config, page.model, 0, 1);
  finishPageGraphics(*context, config);
  for (const KvPdfImage *image : modelPage->images) {
    const PngPixels png = readPng(image->path);
    page.pngSizes.emplace_back(png.width, png.height);
  }
  return true;
}

bool inside(const Box &inner, const KvPdfImage &image, double slack) {
  return inner.left >= image.x - slack && inner.top >= image.y - slack &&
         inner.right <= image.x + image.width + slack &&
         inner.bottom <= image.y + image.height + slack;
}

TEST(PagePicturesFiles, FlateImagesAreCutAsRegions) {
  AnalysedPage page;
  ANALYSE_OR_SKIP("e2_flate_images", page);
  const KvPdfPage &p = *page.model.pages[0];
  std::vector<Box> boxes;
  for (const SidecarItem &item : page.sidecar) {
    if (item.type == "image") {
      boxes.push_back(item.box);
    }
  }
  ASSERT_EQ(boxes.size(), 3u);
  std::vector<const KvPdfImage *> pieces;
  std::vector<std::pair<int, int>> sizes;
  for (std::size_t k = 0; k < p.images.size(); ++k) {
    if (GetFileNameFromFullPath(p.images[k]->path).rfind("PageImgMasksub_", 0) == 0) {
      pieces.push_back(p.images[k]);
      sizes.push_back(page.pngSizes[k]);
    }
  }
  ASSERT_EQ(pieces.size(), 3u);
  ASSERT_EQ(page.regions.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("image " + std::to_string(k));
    const KvPdfImage &piece = *pieces[k];
    EXPECT_NEAR(piece.x, boxes[k].left, 2);
    EXPECT_NEAR(piece.y, boxes[k].top, 2);
    EXPECT_NEAR(piece.x + piece.width, boxes[k].right, 2);
    EXPECT_NEAR(piece.y + piece.height, boxes[k].bottom, 2);
    EXPECT_EQ(sizes[k], std::make_pair(page.regions[k].width, page.regions[k].height));
    EXPECT_DOUBLE_EQ(piece.width, page.regions[k].width * 0.72);
    EXPECT_DOUBLE_EQ(piece.height, page.regions[k].height * 0.72);
  }
  EXPECT_FALSE(entryExists(page.folder)) << "the picture folder outlived the file";
}

TEST(PagePicturesFiles, VectorPageGivesShapesAndPictures) {
  AnalysedPage page;
  ANALYSE_OR_SKIP("f1_vector", page);
  const KvPdfPage &p = *page.model.pages[0];
  std::vector<double> widths;
  for (const KvPdfPathShape &shape : p.shapes) {
    widths.push_back(shape.lineWidth);
  }
  EXPECT_EQ(widths, std::vector<double>({0.5, 2, 4, 1, 1.5}));
  for (const SidecarItem &item : page.sidecar) {
    if (item.type != "curve" && item.type != "circle" && item.type != "ellipse" &&
        item.type != "rounded-rect" && item.type != "shading") {
      continue;
    }
    bool found = false;
    for (const KvPdfImage *image : p.images) {
      found = found || inside(item.box, *image, 1);
    }
    EXPECT_TRUE(found) << item.type << " at " << item.box.left << ", " << item.box.top;
  }
  for (std::size_t k = 1; k < p.images.size(); ++k) {
    EXPECT_LT(p.images[k - 1]->sequence, p.images[k]->sequence);
  }
  EXPECT_FALSE(entryExists(page.folder)) << "the picture folder outlived the file";
}

} // namespace
