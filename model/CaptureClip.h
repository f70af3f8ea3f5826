// The clip in force when a captured path was painted: the clip paths of the page in points
// (y downward from the page top), each with its fill rule. Captures painted under the same clip
// share one description, and a clip that narrows another holds the one it narrows.
#ifndef QUENDRA_MODEL_CAPTURECLIP_H
#define QUENDRA_MODEL_CAPTURECLIP_H

#include <memory>
#include <vector>

// One element of a clip path: a move or a line to (x[0], y[0]), a cubic curve through
// (x[0], y[0]) and (x[1], y[1]) to (x[2], y[2]), or a close of the subpath.
struct ClipPathElement {
  enum Kind : unsigned char { kMove, kLine, kCurve, kClose } kind = kMove;
  double x[3] = {}, y[3] = {};
};

struct CaptureClip {
  // The clip this one narrows; null for the first clip of the page.
  std::shared_ptr<const CaptureClip> outer;
  // The path clipped to. Without elements the clip is empty: nothing painted under it shows
  // (a text clip whose glyphs gave no outline).
  std::vector<ClipPathElement> elements;
  bool evenOdd = false;
  // The box of the elements, control points included (meaningless without elements).
  double left = 0, top = 0, right = 0, bottom = 0;

  // Sets the box from the elements.
  void computeBox() {
    bool any = false;
    for (const ClipPathElement &e : elements) {
      const int points = e.kind == ClipPathElement::kCurve   ? 3
                         : e.kind == ClipPathElement::kClose ? 0
                                                             : 1;
      for (int i = 0; i < points; ++i) {
        left = any && left < e.x[i] ? left : e.x[i];
        right = any && right > e.x[i] ? right : e.x[i];
        top = any && top < e.y[i] ? top : e.y[i];
        bottom = any && bottom > e.y[i] ? bottom : e.y[i];
        any = true;
      }
    }
  }
};

using CaptureClipRef = std::shared_ptr<const CaptureClip>;

#endif
