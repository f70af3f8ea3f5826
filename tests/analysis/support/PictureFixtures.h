// Builders of synthetic capture lists and a synthetic rendered page for the picture tests.
#ifndef QUENDRA_TESTS_ANALYSIS_PICTUREFIXTURES_H
#define QUENDRA_TESTS_ANALYSIS_PICTUREFIXTURES_H

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "analysis/PagePictures.h"
#include "model/ImageRegionRecord.h"
#include "model/PathCaptureRecord.h"

// Size of the test page's rendering: a US Letter page (612 x 792 points) at 100 dpi.
constexpr int kTestPixmapWidth = 850;
constexpr int kTestPixmapHeight = 1100;

// The test page's rendering, served from a pixmap of the raster device's kind: pixel (x, y) is
// (x mod 256, y mod 256, 7).
PagePixelSource testPage();

PathCaptureSegment lineSegment(double x0, double y0, double x1, double y1, int red = 0,
                               int green = 0, int blue = 0);
PathCaptureSegment curveSegment(double p0x, double p0y, double c1x, double c1y, double c2x,
                                double c2y, double p3x, double p3y, int red = 0, int green = 0,
                                int blue = 0);

// A record painted with `paintKind`, colour, width and sequence; source kSourcePaint.
PathCaptureRecord captureRecord(int paintKind, std::vector<PathCaptureSegment> segments,
                                int red = 0, int green = 0, int blue = 0, double lineWidth = 1.0,
                                int sequence = 0);

// A closed polygon of line segments through the points.
std::vector<PathCaptureSegment> polygon(std::initializer_list<std::pair<double, double>> points);

// A stroked curve whose box (control points included) is (left, top)-(right, bottom).
PathCaptureRecord curvedBox(double left, double top, double right, double bottom, int sequence = 0);

// A filled rectangle of line segments.
PathCaptureRecord filledRect(double left, double top, double right, double bottom, int red = 0,
                             int green = 0, int blue = 0, int sequence = 0);

// A filled path of `lines` line segments and one curve, whose box is (left, top)-(right, bottom).
PathCaptureRecord manySegmentFill(int lines, double left, double top, double right, double bottom,
                                  int sequence = 0);

ImageRegionRecord imageRegion(int x0, int y0, int width, int height, int sequence);

#endif
