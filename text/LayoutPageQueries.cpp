// Queries of a laid-out page: where a string occurs, the text inside a rectangle, and the box
// of a range of content-stream characters.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "fonts/CharProperties.h"
#include "fonts/GlobalConfig.h"
#include "fonts/UnicodeOutputMap.h"
#include "pdf/ByteString.h"
#include "text/LayoutGeometry.h"
#include "text/LayoutPage.h"
#include "text/LayoutSort.h"

namespace {

// Midpoint along the line of character i.
double charMidpoint(const LayoutLine *line, int i) {
  // Entries i and i + 1 of edges bound character i, so i must stay below charCount. Edges 10 and
  // 16 give 13, and the order of the two does not matter.
  return (line->edges[static_cast<size_t>(i)] + line->edges[static_cast<size_t>(i) + 1]) / 2;
}

// Middle of the line across its axis.
double lineMiddleAcross(const LayoutLine *line) {
  // Rotations 0 and 2 run along x, so across them means y; the other two swap the axes.
  return line->rotation == 0 || line->rotation == 2 ? (line->yMin + line->yMax) / 2
                                                    : (line->xMin + line->xMax) / 2;
}

template <typename Box> bool overlapsStrictly(const Box &b, double xMin, double yMin, double xMax,
                                              double yMax) {
  // Boxes that merely share an edge do not count. A template, so that blocks and lines go through
  // the same test.
  return b.xMin < xMax && b.xMax > xMin && b.yMin < yMax && b.yMax > yMin;
}

} // namespace

//------------------------------------------------------------------------ search

bool LayoutPage::searchText(const Unicode *s, int length, bool startAtTop, bool stopAtBottom,
                            bool startAtLast, bool stopAtLast, bool caseSensitive, bool backward,
                            double *xMin, double *yMin, double *xMax, double *yMax) {
  // Refused before the in-out rectangle is read or written.
  if (rawOrder || !s || length <= 0) {
    return false;
  }
  std::vector<Unicode> wanted(s, s + length);
  if (!caseSensitive) {
    for (Unicode &u : wanted) {
      u = toUpperCaseChar(u);
    }
  }

  // Start and stop points; a remembered hit takes the place of the top or bottom.
  double startX, startY, stopX, stopY;
  bool fromTop = false, toBottom = false;
  // With no hit remembered yet, startAtLast falls through to the top or to the caller's point.
  if (startAtLast && haveLastFound) {
    startX = lastFoundX;
    startY = lastFoundY;
  } else if (startAtTop) {
    // These zeros are placeholders: fromTop switches off each comparison with the start point.
    startX = startY = 0;
    fromTop = true;
  } else {
    // The rectangle is input as well as output here: its minimum corner is the start point, its
    // maximum corner the stop point.
    startX = *xMin;
    startY = *yMin;
  }
  if (stopAtLast && haveLastFound) {
    stopX = lastFoundX;
    stopY = lastFoundY;
  } else if (stopAtBottom) {
    stopX = stopY = 0;
    toBottom = true;
  } else {
    stopX = *xMax;
    stopY = *yMax;
  }

  // With d = 1 forward and -1 backward, "a comes before b" reads d * a < d * b.
  const double d = backward ? -1 : 1;
  bool found = false;
  double best[4] = {0, 0, 0, 0};
  const int n = static_cast<int>(blocks.size());
  for (int bi = 0; bi < n; ++bi) {
    const LayoutBlock *block = blocks[static_cast<size_t>(backward ? n - 1 - bi : bi)];
    const double blockNear = backward ? block->yMax : block->yMin;
    const double blockFar = backward ? block->yMin : block->yMax;
    if (!fromTop && d * blockFar < d * startY) {
      continue;
    }
    // Ends the whole scan instead of skipping one block, so the result depends on the order of
    // blocks.
    if (!toBottom && d * blockNear > d * stopY) {
      break;
    }
    for (LayoutLine *line = block->lines; line; line = line->next) {
      // A line level with the start or stop point stays in; the x comparison further down decides
      // about its hits.
      if ((!fromTop && d * line->yMin < d * startY) || (!toBottom && d * line->yMin > d * stopY)) {
        continue;
      }
      // The last place where a match can still fit within this line: 5 characters and a length of
      // 3 give starts 0 to 2. A line shorter than the string gives a negative value and the loop
      // does not run.
      const int last = line->charCount - length;
      for (int k = 0; k <= last; ++k) {
        const int j = backward ? last - k : k;
        bool match = true;
        for (int i = 0; i < length && match; ++i) {
          Unicode u = line->chars[static_cast<size_t>(j + i)];
          if (!caseSensitive) {
            u = toUpperCaseChar(u);
          }
          match = u == wanted[static_cast<size_t>(i)];
        }
        if (!match) {
          continue;
        }
        LayoutLineFragment hit;
        hit.init(line, j, length);
        hit.place(true);
        // On the start point's own y the x comparison is strict, so a search from the remembered
        // hit moves on instead of finding it again. After a hit at (100, 200), forward accepts x
        // 150 on that line and refuses 100; backward accepts 50.
        const bool afterStart =
            fromTop || d * hit.yMin > d * startY || (hit.yMin == startY && d * hit.xMin > d * startX);
        const bool beforeStop =
            toBottom || d * hit.yMin < d * stopY || (hit.yMin == stopY && d * hit.xMin < d * stopX);
        if (!afterStart || !beforeStop) {
          continue;
        }
        // The first match met need not be the nearest, because blocks can lie side by side. Going
        // forward, a hit at y 120 in one block gives way to one at y 100 in the next; on a full
        // tie the earlier find stays.
        if (!found || d * hit.yMin < d * best[1] ||
            (hit.yMin == best[1] && d * hit.xMin < d * best[0])) {
          best[0] = hit.xMin;
          best[1] = hit.yMin;
          best[2] = hit.xMax;
          best[3] = hit.yMax;
          found = true;
        }
      }
    }
  }
  if (!found) {
    return false;
  }
  *xMin = best[0];
  *yMin = best[1];
  *xMax = best[2];
  *yMax = best[3];
  // Stored only on success, so a failed search leaves the remembered hit in place for the next
  // call.
  lastFoundX = best[0];
  lastFoundY = best[1];
  haveLastFound = true;
  return true;
}

//------------------------------------------------------------------------ text in a rectangle

ByteString *LayoutPage::textInRect(double xMin, double yMin, double xMax, double yMax) const {
  // The caller owns the returned string. Without an encoding map, or in raw order, it gets an
  // empty string and not null.
  std::unique_ptr<ByteString> out(new ByteString());
  UnicodeOutputMap *map = rawOrder || !globalConfig ? nullptr : globalConfig->textEncodingMap();
  if (!map) {
    return out.release();
  }
  const UnicodeOutputMapHold mapHold(map);
  char buf[8];
  ByteString space;
  space.appendBytes(buf, map->encode(0x20, buf, sizeof(buf)));
  ByteString eol;
  // The two tests combine: DOS takes both characters, Mac only 0x0D, any other kind only 0x0A.
  const int eolKind = globalConfig->textEol();
  if (eolKind == kLineEndDos || eolKind == kLineEndMac) {
    eol.appendBytes(buf, map->encode(0x0D, buf, sizeof(buf)));
  }
  if (eolKind != kLineEndMac) {
    eol.appendBytes(buf, map->encode(0x0A, buf, sizeof(buf)));
  }

  std::vector<LayoutLineFragment> fragments;
  fragments.reserve(256);
  // -1 means no line taken yet, which keeps the first fragment from clearing singleRotation.
  int rotation = -1;
  bool singleRotation = true;
  for (const LayoutBlock *block : blocks) {
    if (!overlapsStrictly(*block, xMin, yMin, xMax, yMax)) {
      continue;
    }
    for (LayoutLine *line = block->lines; line; line = line->next) {
      if (!overlapsStrictly(*line, xMin, yMin, xMax, yMax)) {
        continue;
      }
      const double middle = lineMiddleAcross(line);
      const bool upright = line->rotation == 0 || line->rotation == 2;
      // Overlap alone is not enough: a line from y 100 to 112 has its middle at 106, so a
      // rectangle starting at 107 leaves it out.
      if (upright ? !(middle > yMin && middle < yMax) : !(middle > xMin && middle < xMax)) {
        continue;
      }
      // The characters whose midpoints lie inside the rectangle along the line.
      const double lo = upright ? xMin : yMin;
      const double hi = upright ? xMax : yMax;
      int first = -1, last = -1;
      // The bounds are compared without regard to the direction of the text, so this also works
      // where the edges run downwards.
      for (int i = 0; i < line->charCount; ++i) {
        const double mid = charMidpoint(line, i);
        if (first < 0 && mid > lo && mid < hi) {
          first = i;
        }
        if (mid > lo && mid < hi) {
          last = i;
        }
      }
      if (first < 0) {
        continue;
      }
      LayoutLineFragment f;
      f.init(line, first, last - first + 1);
      fragments.push_back(f);
      // Comparing with the previous fragment is enough: in any mixture some two neighbours differ.
      if (rotation >= 0 && rotation != line->rotation) {
        singleRotation = false;
      }
      rotation = line->rotation;
    }
  }

  for (LayoutLineFragment &f : fragments) {
    f.place(singleRotation);
  }
  // Must come before the sorts below: it may reorder the fragments to work out their columns, and
  // the sort then puts them in the order of output.
  placeFragments(fragments, singleRotation);
  if (singleRotation) {
    layoutMergeSort(fragments, compareFragmentsTopLeftOwn);
  } else {
    const int p = primaryRotation;
    layoutMergeSort(fragments, [p](const LayoutLineFragment &a, const LayoutLineFragment &b) {
      return compareFragmentsTopLeft(a, b, p);
    });
  }

  int col = 0;
  bool lineEnded = false;
  for (size_t i = 0; i < fragments.size(); ++i) {
    const LayoutLineFragment &f = fragments[i];
    // A fragment that starts left of the column already reached cannot continue this line.
    bool newLine = f.column < col;
    if (i > 0) {
      const LayoutLineFragment &prev = fragments[i - 1];
      // Half the font size of the previous fragment's first word is the tolerance: at size 10,
      // baselines 100 and 104 share a line, 100 and 106 do not. Without a word the size is 0 and
      // any difference breaks the line.
      const double size = prev.line->firstWord ? prev.line->firstWord->fontSize : 0;
      newLine = newLine || std::fabs(f.base - prev.base) > 0.5 * size;
    }
    if (newLine) {
      out->appendString(&eol);
      col = 0;
      lineEnded = true;
    }
    for (; col < f.column; ++col) {
      out->appendString(&space);
    }
    col = layoutAddCount(
        col, encodeRun(&f.line->chars[static_cast<size_t>(f.start)], f.length, map, out.get()));
  }
  // Text that stayed on one line gets no line end; once it has been broken, its last line is
  // closed too.
  if (lineEnded) {
    out->appendString(&eol);
  }
  return out.release();
}

// Sets the column at which textInRect pads each fragment. Mixed rotations keep their columns
// relative to one another, shifted so that the lowest becomes 0; a single rotation has them worked
// out anew from positions.
void LayoutPage::placeFragments(std::vector<LayoutLineFragment> &fragments,
                                bool singleRotation) const {
  if (fragments.empty()) {
    return;
  }
  if (!singleRotation) {
    int lowest = INT_MAX;
    for (const LayoutLineFragment &f : fragments) {
      lowest = std::min(lowest, f.column);
    }
    for (LayoutLineFragment &f : fragments) {
      f.column = layoutAddCount(f.column, -lowest);
    }
    return;
  }

  // Each column is derived only from fragments earlier in this order, whose own columns are
  // already final.
  layoutMergeSort(fragments, compareFragmentsLeftTop);
  const int r = fragments[0].line->rotation;
  for (size_t i = 0; i < fragments.size(); ++i) {
    LayoutLineFragment &g = fragments[i];
    int col = 0;
    for (size_t j = 0; j < i; ++j) {
      const LayoutLineFragment &f = fragments[j];
      const std::vector<int> &columns = f.line->columns;
      const int end = f.start + f.length;
      bool beyond;
      // Tells whether g starts at or after the end of f in the direction of the text: down for 1,
      // left for 2, up for 3, right otherwise.
      switch (r) {
      case 1:
        beyond = g.yMin >= f.yMax;
        break;
      case 2:
        beyond = g.xMax <= f.xMin;
        break;
      case 3:
        beyond = g.yMax <= f.yMin;
        break;
      default:
        beyond = g.xMin >= f.xMax;
        break;
      }
      int c;
      if (beyond) {
        // The extra 1 leaves a blank column between them: f at column 3 whose text spans columns
        // 10 to 15 puts g at 3 + 5 + 1 = 9.
        c = layoutAddCount(f.column, columns[static_cast<size_t>(end)] -
                                         columns[static_cast<size_t>(f.start)] + 1);
      } else {
        // The first character of f whose midpoint g's near side has not passed.
        int k = f.start;
        // With midpoints 13, 19 and 25 and g starting at 20, k stops at the third character. If g
        // has passed them all but still overlaps f, k ends at end and g follows without a blank.
        for (; k < end; ++k) {
          const double mid = charMidpoint(f.line, k);
          bool notPassed;
          switch (r) {
          case 1:
            notPassed = g.yMin < mid;
            break;
          case 2:
            notPassed = g.xMax > mid;
            break;
          case 3:
            notPassed = g.yMax > mid;
            break;
          default:
            notPassed = g.xMin < mid;
            break;
          }
          if (notPassed) {
            break;
          }
        }
        c = layoutAddCount(f.column, columns[static_cast<size_t>(k)] -
                                         columns[static_cast<size_t>(f.start)]);
      }
      // The largest demand wins, so g starts no further left than any earlier fragment requires.
      // The first fragment has none before it and gets 0.
      col = std::max(col, c);
    }
    g.column = col;
  }
}

//------------------------------------------------------------------------ character range box

bool LayoutPage::charRangeBox(int pos, int length, double *xMin, double *yMin, double *xMax,
                              double *yMax) const {
  if (rawOrder) {
    return false;
  }
  // Widened before adding, since pos + length could overflow an int.
  const long long first = pos;
  const long long end = static_cast<long long>(pos) + length;
  bool found = false;
  double box[4] = {0, 0, 0, 0}; // xMin, yMin, xMax, yMax
  for (const LayoutBlock *block : blocks) {
    for (const LayoutLine *line = block->lines; line; line = line->next) {
      for (const LayoutWord *w = line->firstWord; w; w = w->next) {
        const long long wordStart = w->streamPos;
        const long long wordEnd = wordStart + w->streamBytes;
        if (!(first < wordEnd && wordStart < end)) {
          continue;
        }
        // Positions count content-stream bytes, which may outnumber the word's characters.
        const long long j0 = std::max(first - wordStart, 0LL);
        // Both ends are clamped to the word: one at position 100 with 4 characters and 8 bytes,
        // asked for 10 from 102, gives characters 2 to 3.
        const long long j1 = std::min(end - 1 - wordStart, static_cast<long long>(w->charCount) - 1);
        // Reached when the range covers only bytes beyond the last character, or when length is 0.
        if (j0 > j1) {
          continue;
        }
        const double e0 = w->edges[static_cast<size_t>(j0)];
        const double e1 = w->edges[static_cast<size_t>(j1) + 1];
        double b[4];
        // Rotations 2 and 3 run towards smaller coordinates, so e1 is the lower edge there;
        // swapping keeps minimum before maximum, which the merging below relies on.
        switch (line->rotation) {
        case 1:
          b[0] = w->xMin, b[1] = e0, b[2] = w->xMax, b[3] = e1;
          break;
        case 2:
          b[0] = e1, b[1] = w->yMin, b[2] = e0, b[3] = w->yMax;
          break;
        case 3:
          b[0] = w->xMin, b[1] = e1, b[2] = w->xMax, b[3] = e0;
          break;
        default:
          b[0] = e0, b[1] = w->yMin, b[2] = e1, b[3] = w->yMax;
          break;
        }
        // The first box is copied, as merging it with the initial zeros would stretch the result
        // to the origin.
        if (!found) {
          std::copy(b, b + 4, box);
          found = true;
        } else {
          box[0] = std::min(box[0], b[0]);
          box[1] = std::min(box[1], b[1]);
          box[2] = std::max(box[2], b[2]);
          box[3] = std::max(box[3], b[3]);
        }
      }
    }
  }
  // The caller's four values stay untouched when no word matches.
  if (!found) {
    return false;
  }
  *xMin = box[0];
  *yMin = box[1];
  *xMax = box[2];
  *yMax = box[3];
  return true;
}
