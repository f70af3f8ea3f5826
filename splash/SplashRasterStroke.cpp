// Strokes: dashes, hairlines and outlines with caps and joins.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "splash/SplashClipRegion.h"
#include "splash/SplashDrawState.h"
#include "splash/SplashEdgeList.h"
#include "splash/SplashMath.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"

// A dash pattern that would cut the visible part of a stroke into more pieces than this is
// finer than the pixels it covers: the stroke is drawn solid instead.
static constexpr double kMaxDashPieces = 1 << 20;
// A stroke at most this much wider than a pixel is a one-pixel line: widths such as 4/3 held
// in single precision under a scale of 0.75 come out a few millionths of a pixel over 1, and
// outlining them would ink every row their edges touch, two or three rows for one.
static constexpr double kOnePixelSlack = 1e-4;

SplashResult SplashRaster::strokeVectorPath(const SplashVectorPath *path) {
  if (debugMode) {
    std::printf("stroke [dash:%d] [width:%.2f]:\n", state->dashCount, state->lineWidth);
    printPath(path);
  }
  if (path->length() == 0) {
    return kSplashEmptyPath;
  }
  SplashEdgeList edges(path, state->flatness, false);
  if (edges.length() == 0) {
    return kSplashEmptyPath;
  }
  const SplashEdgeList *use = &edges;
  SplashEdgeList dashed;
  if (state->dashCount > 0) {
    buildDashedEdges(&edges, &dashed);
    use = &dashed;
  }
  if (state->lineWidth <= 1.0 + kOnePixelSlack) {
    strokeHairline(use);
  } else {
    strokeOutline(use);
  }
  return kSplashOk;
}

// The part of segment (x0, y0)-(x1, y1) inside the box, as parameters t0 <= t1 in 0..1;
// false when it misses the box.
static bool clipSegment(double x0, double y0, double x1, double y1, double bx0, double by0,
                        double bx1, double by1, double *t0, double *t1) {
  double lo = 0, hi = 1;
  const double d[2] = {x1 - x0, y1 - y0};
  const double p[2] = {x0, y0};
  const double mins[2] = {bx0, by0}, maxs[2] = {bx1, by1};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (p[k] < mins[k] || p[k] > maxs[k]) {
        return false;
      }
      continue;
    }
    double ta = (mins[k] - p[k]) / d[k], tb = (maxs[k] - p[k]) / d[k];
    if (ta > tb) {
      std::swap(ta, tb);
    }
    lo = std::max(lo, ta);
    hi = std::min(hi, tb);
  }
  if (!(lo <= hi)) {
    return false;
  }
  *t0 = lo;
  *t1 = hi;
  return true;
}

// Cuts the edges into dash pieces. The dash array must have a finite positive total and no
// negative or non-finite element, otherwise the edges are copied and the stroke is solid, as it
// is when the pattern is far finer than the pixels it covers. Pieces that lie wholly outside
// the clip rectangle grown by the reach of caps and joins are not stored, and long stretches
// outside it are passed over whole dash periods at a time.
void SplashRaster::buildDashedEdges(const SplashEdgeList *edges, SplashEdgeList *dashed) {
  auto copySolid = [&] {
    for (int i = 0; i < edges->length(); ++i) {
      const SplashEdge &e = edges->edgeAt(i);
      dashed->addEdge(e.x0, e.y0, e.x1, e.y1, e.flags);
    }
  };
  const int count = state->dashCount;
  const double *dash = state->dashArray;
  double total = 0;
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(dash[i]) || dash[i] < 0) {
      copySolid();
      return;
    }
    total += dash[i];
  }
  if (!(total > 0) || !std::isfinite(total)) {
    copySolid();
    return;
  }
  int vx0, vy0, vx1, vy1;
  if (!visibleRect(&vx0, &vy0, &vx1, &vy1)) {
    return; // nothing can be seen
  }
  // Reach of a piece's paint beyond its own segment: half the width for caps, the miter
  // length for miter joins (a bevel never reaches further than that).
  const double w = state->lineWidth > 0 ? state->lineWidth : 0;
  double margin = w + 2;
  if (state->lineJoin == kJoinMiter && state->miterLimit > 1) {
    margin = std::max(margin, w * 0.5 * state->miterLimit + 2);
  }
  const bool cull = std::isfinite(margin);
  const double gx0 = vx0 - margin, gy0 = vy0 - margin;
  const double gx1 = vx1 + 1 + margin, gy1 = vy1 + 1 + margin;

  // Length that will be walked piece by piece: what lies inside the grown rectangle (all of it
  // when nothing is culled).
  double walked = 0;
  for (int i = 0; i < edges->length(); ++i) {
    const SplashEdge &e = edges->edgeAt(i);
    double t0 = 0, t1 = 1;
    if (!cull || clipSegment(e.x0, e.y0, e.x1, e.y1, gx0, gy0, gx1, gy1, &t0, &t1)) {
      walked += (t1 - t0) * std::hypot(e.x1 - e.x0, e.y1 - e.y0);
    }
  }
  if (!(walked / total * count + edges->length() <= kMaxDashPieces)) {
    copySolid();
    return;
  }

  // Start state from the phase reduced into one period.
  double phase = std::isfinite(state->dashPhase) ? state->dashPhase : 0;
  phase -= std::floor(phase / total) * total;
  if (!(phase >= 0 && phase < total)) {
    phase = std::fmod(state->dashPhase, total);
    if (phase < 0) {
      phase += total;
    }
    if (!(phase >= 0 && phase < total)) {
      phase = 0;
    }
  }
  bool startOn = true;
  int startIdx = 0;
  while (startIdx < count && phase >= dash[startIdx]) {
    startOn = !startOn;
    phase -= dash[startIdx];
    ++startIdx;
  }
  if (startIdx == count) { // rounding at the very end of the period
    startIdx = 0;
    phase = 0;
  }
  const double startPhase = phase;
  // Passing over a whole pattern leaves the state as it was only for an even element count.
  const double period = (count & 1) ? 2 * total : total;

  bool on = startOn;
  int idx = startIdx;
  double rem = dash[startIdx] - startPhase;
  bool dashStart = true;
  int firstPiece = -1; // index of the subpath's first piece when it was stored
  bool firstPieceSeen = false;
  for (int i = 0; i < edges->length(); ++i) {
    const SplashEdge &e = edges->edgeAt(i);
    if ((e.flags & kEdgeFirst) || i == 0) {
      on = startOn;
      idx = startIdx;
      rem = dash[startIdx] - startPhase;
      dashStart = true;
      firstPiece = -1;
      firstPieceSeen = false;
    }
    const double len = std::hypot(e.x1 - e.x0, e.y1 - e.y0);
    double tIn = 2, tOut = 2;
    if (cull && !clipSegment(e.x0, e.y0, e.x1, e.y1, gx0, gy0, gx1, gy1, &tIn, &tOut)) {
      tIn = tOut = 2; // never inside
    }
    double cx = e.x0, cy = e.y0;
    double d = len;
    const bool lastOfSubpath = (e.flags & kEdgeLast) != 0;
    for (;;) {
      if (cull && len > 0) {
        // Distance from here to where the edge next comes inside, or to its end.
        const double t = 1 - d / len;
        double stretch = 0;
        if (t < tIn) {
          stretch = (std::min(tIn, 1.0) - t) * len;
        } else if (t > tOut) {
          stretch = d;
        }
        if (stretch >= rem + 2 * period) {
          // The rest of the current element, then whole periods, all out of sight; at least
          // one period is left to walk before the edge comes inside.
          const double consumed = rem;
          d -= consumed;
          firstPieceSeen = firstPieceSeen || on;
          on = !on;
          idx = idx + 1 < count ? idx + 1 : 0;
          rem = dash[idx];
          dashStart = true;
          const double k = std::floor((stretch - consumed) / period) - 1;
          if (k > 0) {
            firstPieceSeen = true;
            d -= k * period;
          }
          const double f = d / len;
          cx = e.x1 - f * (e.x1 - e.x0);
          cy = e.y1 - f * (e.y1 - e.y0);
        }
      }
      double px, py;
      bool endsEdge, endsDash;
      if (d <= rem) {
        px = e.x1;
        py = e.y1;
        rem -= d;
        endsEdge = true;
        endsDash = rem == 0 || lastOfSubpath;
      } else {
        const double f = rem / d;
        px = cx + f * (e.x1 - cx);
        py = cy + f * (e.y1 - cy);
        d -= rem;
        rem = 0;
        endsEdge = false;
        endsDash = true;
      }
      if (on) {
        const bool stored = !cull || !(std::max(cx, px) < gx0 || std::min(cx, px) > gx1 ||
                                       std::max(cy, py) < gy0 || std::min(cy, py) > gy1);
        if (stored) {
          int flags = 0;
          if (dashStart) {
            flags |= kEdgeFirst | kEdgeOpenStart;
          }
          if (endsDash) {
            flags |= kEdgeLast | kEdgeOpenEnd;
          }
          dashed->addEdge(cx, cy, px, py, flags);
          if (!firstPieceSeen) {
            firstPiece = dashed->length() - 1;
          }
        }
        firstPieceSeen = true;
        // The end of a closed subpath joins its start, when a dash runs through that point.
        if (stored && endsEdge && lastOfSubpath && !(e.flags & kEdgeOpenEnd) && startOn &&
            firstPiece >= 0) {
          dashed->clearEndFlags(firstPiece, kEdgeOpenStart);
          dashed->clearEndFlags(dashed->length() - 1, kEdgeOpenEnd);
        }
      }
      if (endsDash) {
        on = !on;
        idx = idx + 1 < count ? idx + 1 : 0;
        rem = dash[idx];
        dashStart = true;
      } else {
        dashStart = false;
      }
      cx = px;
      cy = py;
      if (endsEdge) {
        break;
      }
    }
  }
}

// x where the edge crosses height y, within the edge's own x range, floored.
static int boundaryX(const SplashEdge &e, double y) {
  double x = e.x0 + (y - e.y0) * e.dxdy;
  const double lo = std::min(e.x0, e.x1), hi = std::max(e.x0, e.x1);
  if (!(x >= lo)) {
    x = lo;
  }
  if (!(x <= hi)) {
    x = hi;
  }
  return splashFloor(x);
}

void SplashRaster::strokeRun(int x0, int x1, int y, bool noClip) {
  paintSpan(x0, x1, y, state->strokePattern, state->strokeAlpha, noClip);
}

void SplashRaster::strokeHairline(const SplashEdgeList *edges) {
  SplashClipRegion *clip = state->clip;
  int vx0, vy0, vx1, vy1;
  if (!visibleRect(&vx0, &vy0, &vx1, &vy1)) {
    return;
  }
  for (int i = 0; i < edges->length(); ++i) {
    const SplashEdge &e = edges->edgeAt(i);
    const int X0 = splashFloor(e.x0), Y0 = splashFloor(e.y0);
    const int X1 = splashFloor(e.x1), Y1 = splashFloor(e.y1);
    if (Y0 == Y1) {
      const int a = std::min(X0, X1), b = std::max(X0, X1);
      const SplashClipTest test = clip->classifySpan(a, b, Y0);
      if (test != kClipAllOutside) {
        strokeRun(a, b, Y0, test == kClipAllInside);
      }
      continue;
    }
    // Oriented so that (Xa, Ya) is the upper end.
    const bool down = Y0 < Y1;
    const int Xa = down ? X0 : X1, Ya = down ? Y0 : Y1;
    const int Xb = down ? X1 : X0, Yb = down ? Y1 : Y0;
    const SplashClipTest test = clip->classifyRect(std::min(Xa, Xb), Ya, std::max(Xa, Xb), Yb);
    if (test == kClipAllOutside) {
      continue;
    }
    const bool noClip = test == kClipAllInside;
    const int rFirst = std::max(Ya, vy0), rLast = std::min(Yb, vy1);
    if (std::fabs(e.dxdy) > 1) {
      const bool rightward = (down ? e.x1 - e.x0 : e.x0 - e.x1) > 0;
      for (int r = rFirst; r <= rLast; ++r) {
        int a, b;
        if (rightward) {
          if (r == Ya) {
            a = Xa;
            b = std::max(Xa, boundaryX(e, Ya + 1.0) - 1);
          } else if (r == Yb) {
            a = boundaryX(e, Yb);
            b = std::max(a, Xb);
          } else {
            a = boundaryX(e, r);
            b = boundaryX(e, r + 1.0) - 1;
          }
        } else {
          if (r == Ya) {
            a = std::min(Xa, boundaryX(e, Ya + 1.0) + 1);
            b = Xa;
          } else if (r == Yb) {
            a = Xb;
            b = std::max(Xb, boundaryX(e, Yb));
          } else {
            a = boundaryX(e, r + 1.0) + 1;
            b = boundaryX(e, r);
          }
        }
        strokeRun(a, b, r, noClip);
      }
    } else {
      for (int r = rFirst; r <= rLast; ++r) {
        const int x = r == Ya ? Xa : r == Yb ? Xb : boundaryX(e, r);
        paintPixel(x, r, state->strokePattern, state->strokeAlpha, noClip);
      }
    }
  }
}

// Unit direction of an edge; (0, 1) for a zero-length one.
static void unitDirection(const SplashEdge &e, double *dx, double *dy) {
  const double x = e.x1 - e.x0, y = e.y1 - e.y0;
  const double len = std::hypot(x, y);
  if (len == 0 || !std::isfinite(len)) {
    *dx = 0;
    *dy = 1;
    return;
  }
  *dx = x / len;
  *dy = y / len;
}

template <typename Piece>
void SplashRaster::forEachOutlinePiece(const SplashEdgeList *edges, double w, Piece piece) const {
  const int n = edges->length();
  for (int i = 0; i < n; ++i) {
    const SplashEdge &e = edges->edgeAt(i);
    const double x0 = e.x0, y0 = e.y0, x1 = e.x1, y1 = e.y1;
    double dx, dy;
    unitDirection(e, &dx, &dy);
    const double wdx = w * dx, wdy = w * dy;

    SplashVectorPath body;
    body.startSubpath(x0 - wdy, y0 + wdx);
    if (e.flags & kEdgeOpenStart) {
      switch (state->lineCap) {
      case kCapRound:
        body.appendArcCW(x0 + wdy, y0 - wdx, x0, y0);
        break;
      case kCapProjecting:
        body.appendLine(x0 - wdx - wdy, y0 + wdx - wdy);
        body.appendLine(x0 - wdx + wdy, y0 - wdx - wdy);
        body.appendLine(x0 + wdy, y0 - wdx);
        break;
      default:
        body.appendLine(x0 + wdy, y0 - wdx);
        break;
      }
    } else {
      body.appendLine(x0 + wdy, y0 - wdx);
    }
    body.appendLine(x1 + wdy, y1 - wdx);
    if (e.flags & kEdgeOpenEnd) {
      switch (state->lineCap) {
      case kCapRound:
        body.appendArcCW(x1 - wdy, y1 + wdx, x1, y1);
        break;
      case kCapProjecting:
        body.appendLine(x1 + wdx + wdy, y1 - wdx + wdy);
        body.appendLine(x1 + wdx - wdy, y1 + wdx + wdy);
        body.appendLine(x1 - wdy, y1 + wdx);
        break;
      default:
        body.appendLine(x1 - wdy, y1 + wdx);
        break;
      }
    } else {
      body.appendLine(x1 - wdy, y1 + wdx);
    }
    body.appendLine(x0 - wdy, y0 + wdx);
    piece(body);

    if (e.flags & kEdgeOpenStart) {
      continue;
    }
    // Direction of the edge before: for a subpath's first edge, the edge that closes it. In a
    // dashed closed subpath the dashes before that one end open, so the closing piece is the
    // next last edge without an open end.
    double pdx = 0, pdy = 1;
    if (e.flags & kEdgeFirst) {
      int closing = -1, firstLast = -1;
      for (int j = i; j < n && closing < 0; ++j) {
        const int f = edges->edgeAt(j).flags;
        if (f & kEdgeLast) {
          if (firstLast < 0) {
            firstLast = j;
          }
          if (!(f & kEdgeOpenEnd)) {
            closing = j;
          }
        }
      }
      if (closing < 0) {
        closing = firstLast;
      }
      if (closing >= 0) {
        unitDirection(edges->edgeAt(closing), &pdx, &pdy);
      }
    } else if (i > 0) {
      unitDirection(edges->edgeAt(i - 1), &pdx, &pdy);
    }
    const double pwdx = w * pdx, pwdy = w * pdy;
    const bool turn = pdx * dy > pdy * dx;
    SplashVectorPath join;
    switch (state->lineJoin) {
    case kJoinRound:
      join.startSubpath(x0 + wdy, y0 - wdx);
      join.appendArcCW(x0 + wdy, y0 - wdx, x0, y0);
      break;
    case kJoinBevel:
      join.startSubpath(x0, y0);
      if (turn) {
        join.appendLine(x0 + pwdy, y0 - pwdx);
        join.appendLine(x0 + wdy, y0 - wdx);
      } else {
        join.appendLine(x0 - pwdy, y0 + pwdx);
        join.appendLine(x0 - wdy, y0 + wdx);
      }
      break;
    default: {
      const double dot = pdx * dx + pdy * dy;
      if (std::fabs(std::fabs(dot) - 1) <= 0.01) {
        continue; // collinear or reversed: no join
      }
      const double m2 = 2 / (dot + 1);
      const bool miter = std::sqrt(m2) <= state->miterLimit;
      const double m = std::sqrt(m2 - 1);
      join.startSubpath(x0, y0);
      if (turn) {
        join.appendLine(x0 + pwdy, y0 - pwdx);
        if (miter) {
          join.appendLine(x0 + wdy - m * wdx, y0 - wdx - m * wdy);
        }
        join.appendLine(x0 + wdy, y0 - wdx);
      } else {
        join.appendLine(x0 - pwdy, y0 + pwdx);
        if (miter) {
          join.appendLine(x0 - wdy - m * wdx, y0 + wdx - m * wdy);
        }
        join.appendLine(x0 - wdy, y0 + wdx);
      }
      break;
    }
    }
    piece(join);
  }
}

void SplashRaster::strokeOutline(const SplashEdgeList *edges) {
  const SplashPattern *pattern = state->strokePattern;
  const double alpha = state->strokeAlpha;
  forEachOutlinePiece(edges, state->lineWidth / 2, [&](const SplashVectorPath &piece) {
    fillPathWith(&piece, true, pattern, alpha, false);
  });
}

SplashVectorPath *SplashRaster::strokeOutlinePath(const SplashVectorPath *path, double thinnest) {
  std::unique_ptr<SplashVectorPath> outline(new SplashVectorPath());
  if (path->length() == 0) {
    return outline.release();
  }
  SplashEdgeList edges(path, state->flatness, false);
  const SplashEdgeList *use = &edges;
  SplashEdgeList dashed;
  if (state->dashCount > 0 && edges.length() > 0) {
    buildDashedEdges(&edges, &dashed);
    use = &dashed;
  }
  bool tooLong = false;
  const double width = std::max(state->lineWidth, thinnest > 1 ? thinnest : 1.0);
  forEachOutlinePiece(use, width / 2, [&](const SplashVectorPath &piece) {
    if (tooLong) {
      return;
    }
    // The piece flattened; a piece turned the other way (a join on the other side, a cap's
    // arc) is added backwards, one without area not at all.
    SplashEdgeList flat(&piece, state->flatness, true);
    const int n = flat.length();
    double area = 0;
    for (int i = 0; i < n; ++i) {
      const SplashEdge &e = flat.edgeAt(i);
      area += e.x0 * e.y1 - e.x1 * e.y0;
    }
    if (n == 0 || !(area != 0) || !std::isfinite(area)) {
      return;
    }
    if (outline->length() + n + 2 > kMaxOutlinePoints) {
      tooLong = true;
      return;
    }
    if (area > 0) {
      outline->startSubpath(flat.edgeAt(0).x0, flat.edgeAt(0).y0);
      for (int i = 0; i < n; ++i) {
        outline->appendLine(flat.edgeAt(i).x1, flat.edgeAt(i).y1);
      }
    } else {
      outline->startSubpath(flat.edgeAt(n - 1).x1, flat.edgeAt(n - 1).y1);
      for (int i = n - 1; i >= 0; --i) {
        outline->appendLine(flat.edgeAt(i).x0, flat.edgeAt(i).y0);
      }
    }
    outline->closeSubpath();
  });
  if (tooLong) {
    return nullptr;
  }
  return outline.release();
}
