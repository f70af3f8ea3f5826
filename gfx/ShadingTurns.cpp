// Where the colour of a shading turns back (see ShadingTurns.h).
#include "gfx/ShadingTurns.h"

#include <algorithm>
#include <cmath>

#include "gfx/Function.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxShading.h"

namespace {

// Stitching functions nested deeper than this are sampled instead of followed.
const int kMaxNesting = 8;

// A place the functions are evaluated at, and where a turn found there lies: the two differ
// just below a stitching bound, whose turn is the bound.
struct Probe {
  double x;
  double turnAt;
};

// Probes every `pitch` over [a, b], within the budget (at least its two ends).
void probeGrid(double a, double b, double pitch, std::vector<Probe> *out, int *budget) {
  double steps = pitch > 0 ? std::ceil((b - a) / pitch) : 1;
  steps = !(steps >= 1) ? 1 : std::min(steps, static_cast<double>(std::max(*budget, 1)));
  const int n = static_cast<int>(steps);
  for (int i = 0; i <= n; ++i) {
    const double x = i == n ? b : a + (b - a) * i / n;
    out->push_back({x, x});
  }
  *budget -= n;
}

// Appends the probes of f over [a, b] of its input (a <= b): the ends, and within, the places
// where it may turn or jump: an exponential's 0, a stitching function's bounds (just below and
// at each) and its pieces' own probes, a sampled function's knots; a function that cannot be
// followed is sampled every `pitch`.
void probeFunction(const Function *f, double a, double b, double pitch, int depth,
                   std::vector<Probe> *out, int *budget) {
  out->push_back({a, a});
  out->push_back({b, b});
  switch (f->functionType()) {
  case -1:
    return;
  case 2:
    // c0 + x^N (c1 - c0) runs one way on either side of 0.
    if (a < 0 && b > 0) {
      out->push_back({0, 0});
    }
    return;
  case 3: {
    if (depth >= kMaxNesting) {
      break;
    }
    const StitchingFunction *s = static_cast<const StitchingFunction *>(f);
    const double width = std::fabs(f->domain[0][1] - f->domain[0][0]);
    for (int i = 0; i < s->subfunctionCount; ++i) {
      const double lo = s->bounds[i], hi = s->bounds[i + 1];
      // Just below a bound lies the piece before it.
      const double below = lo - std::fmax(width, std::fabs(lo)) * 1e-9;
      if (i > 0 && lo > a && lo <= b) {
        out->push_back({below, lo});
        out->push_back({lo, lo});
      }
      const double pa = i == 0 ? a : std::fmax(a, lo);
      const double pb = i == s->subfunctionCount - 1 ? b : std::fmin(b, hi);
      const double e0 = s->encode[2 * i], e1 = s->encode[2 * i + 1];
      if (!(pb > pa) || !(hi > lo) || e0 == e1 || !std::isfinite(e1 - e0)) {
        continue;
      }
      // The piece's input through its encoding, and back.
      const double scale = (e1 - e0) / (hi - lo);
      const double ca = e0 + (std::fmax(pa, lo) - lo) * scale;
      const double cb = e0 + (std::fmin(pb, hi) - lo) * scale;
      if (!std::isfinite(ca) || !std::isfinite(cb)) {
        continue;
      }
      std::vector<Probe> inner;
      probeFunction(s->subfunctions[i], std::fmin(ca, cb), std::fmax(ca, cb),
                    pitch * std::fabs(scale), depth + 1, &inner, budget);
      const double top = i == s->subfunctionCount - 1
                             ? pb
                             : std::fmin(pb, hi - std::fmax(width, std::fabs(hi)) * 1e-9);
      for (const Probe &p : inner) {
        const double x = lo + (p.x - e0) / scale;
        const double turnAt = lo + (p.turnAt - e0) / scale;
        out->push_back({std::fmin(std::fmax(x, pa), top), std::fmin(std::fmax(turnAt, pa), pb)});
      }
    }
    return;
  }
  case 0: {
    const SampledFunction *s = static_cast<const SampledFunction *>(f);
    if (f->inputCount != 1) {
      break;
    }
    const double scale = s->inputScale[0];
    if (!(scale != 0) || !std::isfinite(scale)) {
      return;
    }
    // Between knots the samples are interpolated linearly.
    const double d0 = f->domain[0][0], e0 = s->encode[0][0];
    const double ea = (a - d0) * scale + e0, eb = (b - d0) * scale + e0;
    const double first = std::fmax(0.0, std::ceil(std::fmin(ea, eb)));
    const double last = std::fmin(s->samplesPerInput[0] - 1.0, std::floor(std::fmax(ea, eb)));
    const double knots = last - first + 1;
    if (knots > *budget || (pitch > 0 && knots > 4 * (b - a) / pitch + 16)) {
      break;
    }
    for (double k = first; k <= last; ++k) {
      const double x = std::fmin(std::fmax(d0 + (k - e0) / scale, a), b);
      out->push_back({x, x});
    }
    *budget -= static_cast<int>(std::fmax(knots, 0.0));
    return;
  }
  default:
    break;
  }
  probeGrid(a, b, pitch, out, budget);
}

// Walks the values of one component at positions 0 .. n-1 and calls turn(k) at each place k
// where it turns: where it was highest before falling by more than the tolerance, or lowest
// before rising by more. A value that is not a number is passed over.
template <typename Value, typename Turn> void walkTurns(int n, Value value, Turn turn) {
  int direction = 0;
  double start = 0, extreme = 0;
  int extremeAt = -1;
  for (int k = 0; k < n; ++k) {
    const double v = value(k);
    if (std::isnan(v)) {
      continue;
    }
    if (extremeAt < 0) {
      start = extreme = v;
      extremeAt = k;
    } else if (direction == 0) {
      if (v > start + kTurnTolerance || v < start - kTurnTolerance) {
        direction = v > start ? 1 : -1;
        extreme = v;
        extremeAt = k;
      }
    } else if (direction * (v - extreme) >= 0) {
      extreme = v;
      extremeAt = k;
    } else if (direction * (extreme - v) > kTurnTolerance) {
      turn(extremeAt);
      direction = -direction;
      extreme = v;
      extremeAt = k;
    }
  }
}

} // namespace

std::vector<double> colorTurns(Function *const *functions, int count, int components, double a,
                               double b, double pitch) {
  std::vector<double> turns;
  if (!(a < b) || !std::isfinite(b - a) || count <= 0) {
    return turns;
  }
  std::vector<Probe> probes;
  int budget = kMaxTurnProbes;
  for (int i = 0; i < count; ++i) {
    probeFunction(functions[i], a, b, pitch, 0, &probes, &budget);
  }
  probes.erase(std::remove_if(probes.begin(), probes.end(),
                              [](const Probe &p) {
                                return !std::isfinite(p.x) || !std::isfinite(p.turnAt);
                              }),
               probes.end());
  // Of probes at one place, the one just below a bound comes last, next to the bound.
  std::sort(probes.begin(), probes.end(), [](const Probe &p, const Probe &q) {
    return p.x < q.x || (p.x == q.x && p.turnAt == p.x && q.turnAt != q.x);
  });
  const int n = static_cast<int>(probes.size());
  const int watched = std::min(std::max(components, 1), kGfxMaxColorComponents);
  std::vector<double> values(static_cast<std::size_t>(n) * watched);
  for (int k = 0; k < n; ++k) {
    const double in[2] = {probes[k].x, 0};
    double out[kGfxMaxColorComponents];
    GfxShading::evaluateOutputs(functions, count, in, out);
    std::copy(out, out + watched, values.begin() + static_cast<std::ptrdiff_t>(k) * watched);
  }
  for (int c = 0; c < watched; ++c) {
    walkTurns(
        n, [&](int k) { return values[static_cast<std::size_t>(k) * watched + c]; },
        [&](int k) { turns.push_back(probes[k].turnAt); });
  }
  // A jump at a stitching bound parts the colours on its sides whichever way it goes.
  for (int k = 0; k + 1 < n; ++k) {
    if (probes[k].turnAt != probes[k].x && probes[k + 1].x == probes[k].turnAt) {
      for (int c = 0; c < watched; ++c) {
        const double before = values[static_cast<std::size_t>(k) * watched + c];
        const double after = values[static_cast<std::size_t>(k + 1) * watched + c];
        if (std::fabs(after - before) > kTurnTolerance) {
          turns.push_back(probes[k].turnAt);
          break;
        }
      }
    }
  }
  std::sort(turns.begin(), turns.end());
  turns.erase(std::unique(turns.begin(), turns.end()), turns.end());
  turns.erase(std::remove_if(turns.begin(), turns.end(),
                             [&](double t) { return !(t > a && t < b); }),
              turns.end());
  return turns;
}

ColorTurnMap::ColorTurnMap(Function *const *functions, int count, int components,
                           const double *box, int nxA, int nyA)
    : x0(box[0]), y0(box[1]), nx(std::max(nxA, 2)), ny(std::max(nyA, 2)) {
  dx = (box[2] - box[0]) / (nx - 1);
  dy = (box[3] - box[1]) / (ny - 1);
  const int watched = std::min(std::max(components, 1), kGfxMaxColorComponents);
  const std::size_t points = static_cast<std::size_t>(nx) * ny;
  std::vector<double> values(points * watched);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const double in[2] = {i == nx - 1 ? box[2] : x0 + i * dx, j == ny - 1 ? box[3] : y0 + j * dy};
      double out[kGfxMaxColorComponents];
      GfxShading::evaluateOutputs(functions, count, in, out);
      std::copy(out, out + watched,
                values.begin() + static_cast<std::ptrdiff_t>(j * nx + i) * watched);
    }
  }
  std::vector<char> marked(points, 0);
  auto valueAt = [&](int i, int j, int c) {
    return values[(static_cast<std::size_t>(j) * nx + i) * watched + c];
  };
  for (int c = 0; c < watched; ++c) {
    for (int j = 0; j < ny; ++j) {
      walkTurns(
          nx, [&](int i) { return valueAt(i, j, c); },
          [&](int i) { marked[static_cast<std::size_t>(j) * nx + i] = 1; });
    }
    for (int i = 0; i < nx; ++i) {
      walkTurns(
          ny, [&](int j) { return valueAt(i, j, c); },
          [&](int j) { marked[static_cast<std::size_t>(j) * nx + i] = 1; });
    }
  }
  sums.assign(static_cast<std::size_t>(nx + 1) * (ny + 1), 0);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const int m = marked[static_cast<std::size_t>(j) * nx + i];
      marks += m;
      sums[static_cast<std::size_t>(j + 1) * (nx + 1) + i + 1] =
          m + sums[static_cast<std::size_t>(j) * (nx + 1) + i + 1] +
          sums[static_cast<std::size_t>(j + 1) * (nx + 1) + i] -
          sums[static_cast<std::size_t>(j) * (nx + 1) + i];
    }
  }
}

bool ColorTurnMap::turnsWithin(double xa, double ya, double xb, double yb) const {
  if (marks == 0) {
    return false;
  }
  // The grid points within a step of the box, on each axis: [floor(u(a)), ceil(u(b))].
  auto span = [](double a, double b, double origin, double step, int n, int *first, int *last) {
    double ua = step != 0 ? (a - origin) / step : 0;
    double ub = step != 0 ? (b - origin) / step : n - 1;
    if (ua > ub) {
      std::swap(ua, ub);
    }
    if (!(ua <= n - 1) || !(ub >= 0)) {
      return false;
    }
    *first = ua <= 0 ? 0 : static_cast<int>(std::floor(ua));
    *last = ub >= n - 1 ? n - 1 : static_cast<int>(std::ceil(ub));
    return true;
  };
  int i0, i1, j0, j1;
  if (!span(xa, xb, x0, dx, nx, &i0, &i1) || !span(ya, yb, y0, dy, ny, &j0, &j1)) {
    return false;
  }
  auto sum = [&](int i, int j) { return sums[static_cast<std::size_t>(j) * (nx + 1) + i]; };
  return sum(i1 + 1, j1 + 1) - sum(i0, j1 + 1) - sum(i1 + 1, j0) + sum(i0, j0) > 0;
}
