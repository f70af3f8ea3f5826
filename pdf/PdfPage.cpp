/*
 * Works out the attributes of a page-tree node and keeps one page's raw contents and annotations.
 * PageAttributes starts from the parent's values, or from defaults without one, and lets the
 * node's entries override them, so a parent must be built before its children. PdfPage owns the
 * finished attributes and derives the displayed area and rotation from them.
 */
#include "pdf/PdfPage.h"

#include "base/ErrorReport.h"
#include "pdf/XrefTable.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Reads a 4-number array into `box` (normalised so that x1 <= x2, y1 <= y2);
// anything else leaves `box` as it was.
bool readBox(PdfDict *dict, const char *key, PageRect *box) {
  PdfObject arr;
  dict->getResolved(key, &arr);
  if (!arr.isArray() || arr.arrayCount() != 4) return false;
  // All four numbers are collected before box is touched, so a bad element leaves it unchanged.
  // Corners may come in either order: [612 792 0 0] gives 0, 0, 612, 792.
  double v[4];
  for (int i = 0; i < 4; ++i) {
    PdfObject item;
    arr.arrayGetResolved(i, &item);
    if (!item.isNumber()) return false;
    v[i] = item.numberValue();
  }
  box->x1 = std::min(v[0], v[2]);
  box->y1 = std::min(v[1], v[3]);
  box->x2 = std::max(v[0], v[2]);
  box->y2 = std::max(v[1], v[3]);
  return true;
}

} // namespace

PageAttributes::PageAttributes(const PageAttributes *parent, PdfDict *node) {
  if (parent) {
    media = parent->media;
    crop = parent->crop;
    hasCrop = parent->hasCrop;
    rotation = parent->rotation;
    parent->resources.copyTo(&resources);
  } else {
    media = {0, 0, 612, 792};
    crop = {0, 0, 0, 0};
    hasCrop = false;
    rotation = 0;
    resources.initNull();
  }

  readBox(node, "MediaBox", &media);
  if (readBox(node, "CropBox", &crop)) hasCrop = true;
  // With no crop box here or inherited, crop follows this node's media box and not the parent's
  // copied value; hasCrop tells the cases apart.
  if (!hasCrop) crop = media;

  // These three start from this node's crop box; the parent's are not inherited.
  bleed = trim = art = crop;
  readBox(node, "BleedBox", &bleed);
  readBox(node, "TrimBox", &trim);
  readBox(node, "ArtBox", &art);

  PdfObject rot;
  node->getResolved("Rotate", &rot);
  if (rot.isInt()) rotation = rot.intValue();
  // The remainder keeps the sign, so -90 stays -90 and then becomes 270, while 450 becomes 90.
  rotation %= 360;
  if (rotation < 0) rotation += 360;

  node->getResolved("LastModified", &lastModified);
  node->getResolved("BoxColorInfo", &boxColorInfo);
  node->getResolved("Group", &group);
  node->getResolved("Metadata", &metadata);
  node->getResolved("PieceInfo", &pieceInfo);
  node->getResolved("SeparationInfo", &separationInfo);

  PdfObject res;
  node->getResolved("Resources", &res);
  // The node's dictionary replaces the inherited one whole; their entries are not merged.
  if (res.isDict()) res.copyTo(&resources);
}

PdfPage::PdfPage(XrefTable *xrefA, int numberA, PdfDict *pageDict, PageAttributes *attributesA)
    : xref(xrefA), number(numberA), attrs(attributesA), okFlag(true) {
  pageDict->getRaw("Annots", &annotations);
  if (!annotations.isNull() && !annotations.isArray() && !annotations.isRef()) {
    reportError(-1, "Page annotations object (page %d) is wrong type (%s)", number,
                annotations.kindName());
    annotations.initNull();
    contents.initNull();
    okFlag = false;
    // Leaving here skips Contents and UserUnit, so unit stays 1.
    return;
  }
  pageDict->getRaw("Contents", &contents);
  if (!contents.isNull() && !contents.isArray() && !contents.isRef()) {
    reportError(-1, "Page contents object (page %d) is wrong type (%s)", number,
                contents.kindName());
    contents.initNull();
    okFlag = false;
  }
  PdfObject userUnit;
  pageDict->getResolved("UserUnit", &userUnit);
  if (userUnit.isNumber() && std::isfinite(userUnit.numberValue()) && userUnit.numberValue() > 0) {
    unit = userUnit.numberValue();
  }
}

PdfPage::~PdfPage() {
  delete attrs;
}

PdfObject *PdfPage::annotationsResolved(PdfObject *dst) const {
  return annotations.resolve(xref, dst);
}

PdfObject *PdfPage::contentsResolved(PdfObject *dst) const {
  return contents.resolve(xref, dst);
}

int PdfPage::combinedRotation(int rotation) const {
  // Summed in long long so that two int values cannot overflow; 270 + 180 = 450 gives 90.
  long long r = static_cast<long long>(attrs->rotate()) + rotation;
  if (r >= 360) {
    r -= 360;
  } else if (r < 0) {
    r += 360;
  }
  return r < INT_MIN ? INT_MIN : r > INT_MAX ? INT_MAX : static_cast<int>(r);
}

PageRect PdfPage::shownBox(bool *letterSubstituted, bool *cropPassedOver) const {
  PageRect media = mediaBox();
  // The negated test also counts NaN sides as no area.
  const bool letter = !(media.x2 - media.x1 > 0 && media.y2 - media.y1 > 0);
  if (letter) {
    media = {0, 0, 612, 792};
  }
  if (letterSubstituted) {
    *letterSubstituted = letter;
  }
  if (cropPassedOver) {
    *cropPassedOver = false;
  }
  if (!haveCropBox()) {
    return media;
  }
  const PageRect &crop = cropBox();
  // Intersection of the boxes: media 0 0 612 792 with crop -10 100 500 900 shows 0 100 500 792. A
  // crop box from x 700 to 800 leaves a width of 612 - 700 = -88, so the media box is returned.
  const PageRect shown = {std::max(media.x1, crop.x1), std::max(media.y1, crop.y1),
                          std::min(media.x2, crop.x2), std::min(media.y2, crop.y2)};
  if (shown.x2 - shown.x1 > 0 && shown.y2 - shown.y1 > 0) {
    return shown;
  }
  if (cropPassedOver) {
    *cropPassedOver = true;
  }
  return media;
}
