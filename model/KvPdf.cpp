/*
 * Gives the page model its ownership, ordering and lookup behaviour: deleting the document deletes
 * its pages, and each page deletes its texts and pictures. Fonts and colours are looked up by
 * position in sorted sets, while shared font names sit in a separate map that does not affect
 * those positions.
 */
#include "model/KvPdf.h"

#include <cmath>
#include <cstring>
#include <ostream>
#include <string_view>
#include <utility>

void KvPdfText::uprightBox(double *x0, double *y0, double *x1, double *y1) const {
  double halfWidth = (xMax - xMin) / 2;
  double halfHeight = (yMax - yMin) / 2;
  // Only a quarter turn swaps the sides: a box 10 wide and 100 tall centred on (50, 100) becomes x
  // 0 to 100, y 95 to 105.
  if (angle == 90 || angle == -90) {
    std::swap(halfWidth, halfHeight);
  }
  const double x = (xMin + xMax) / 2;
  const double y = (yMin + yMax) / 2;
  *x0 = x - halfWidth;
  *x1 = x + halfWidth;
  *y0 = y - halfHeight;
  *y1 = y + halfHeight;
}

// Baselines 100.2 and 100.9 both truncate to 100, so xMin decides between them.
bool KvPdfText::operator<(const KvPdfText &other) const {
  // Truncated in double precision: no overflow for baselines beyond the int range.
  double base = std::trunc(baseline);
  double otherBase = std::trunc(other.baseline);
  if (base != otherBase) {
    return base < otherBase;
  }
  return xMin < other.xMin;
}

// A text may stand in only one of the three text lists, or it would be deleted twice.
KvPdfPage::~KvPdfPage() {
  for (KvPdfText *t : texts) {
    delete t;
  }
  for (KvPdfText *t : freeTexts) {
    delete t;
  }
  for (KvPdfImage *image : images) {
    delete image;
  }
  for (KvPdfText *t : tableTexts) {
    delete t;
  }
}

KvPdfSharedName::KvPdfSharedName(const std::string &value)
    : value(std::make_shared<const std::string>(value)) {}

KvPdfSharedName::KvPdfSharedName(const char *value)
    : value(value ? std::make_shared<const std::string>(value) : nullptr) {}

const std::string &KvPdfSharedName::emptyName() {
  static const std::string empty;
  return empty;
}

std::ostream &operator<<(std::ostream &out, const KvPdfSharedName &name) {
  return out << name.str();
}

KvPdf::KvPdf() : colors{0} {}

KvPdfSharedName KvPdf::sharedFontName(const char *name) {
  if (!name) {
    return KvPdfSharedName();
  }
  auto it = sharedFontNames.find(std::string_view(name));
  if (it == sharedFontNames.end()) {
    it = sharedFontNames.emplace(name, KvPdfSharedName(name)).first;
  }
  return it->second;
}

KvPdf::~KvPdf() {
  for (KvPdfPage *page : pages) {
    delete page;
  }
}

int KvPdf::addFontName(const char *name) {
  if (name) {
    fontNames.insert(name);
  }
  return 0;
}

int KvPdf::addColor(int color) {
  colors.insert(color);
  return 0;
}

// Positions shift when a name sorting earlier is added, so an index holds only while the set is
// unchanged.
int KvPdf::fontIndex(const char *name) const {
  int index = 0;
  if (name) {
    for (const std::string &entry : fontNames) {
      if (std::strcmp(entry.c_str(), name) == 0) {
        return index;
      }
      ++index;
    }
  }
  return static_cast<int>(fontNames.size());
}

int KvPdf::colorIndex(int color) const {
  int index = 0;
  for (int entry : colors) {
    if (entry == color) {
      return index;
    }
    ++index;
  }
  return index;
}

void copyTextFields(const KvPdfText *source, KvPdfText *target) {
  if (source == target) {
    return;
  }
  // Set aside because the whole-object assignment below overwrites both.
  bool hasLinks = target->hasLinks;
  std::vector<KvPdfLinkRun> linkRuns = std::move(target->linkRuns);
  *target = *source;
  target->hasLinks = hasLinks;
  target->linkRuns = std::move(linkRuns);
}
