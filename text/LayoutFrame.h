// The frame of text whose baseline runs at an angle other than a quarter turn: device space
// turned by that angle, so that the text advances along +x in it and its lines stack down +y,
// as upright text does on the page. Such text is laid out in its frame as rotation 0.
#ifndef QUENDRA_TEXT_LAYOUTFRAME_H
#define QUENDRA_TEXT_LAYOUTFRAME_H

#include <cmath>

struct LayoutFrame {
  // The baseline's angle to the page's x axis, counter-clockwise as the page shows it (device
  // y runs down), in radians; device space itself for 0.
  explicit LayoutFrame(double angleA = 0)
      : angle(angleA), c(std::cos(angleA)), s(std::sin(angleA)) {}

  // A device point or vector in the frame.
  void toFrame(double x, double y, double *u, double *v) const {
    const double fu = x * c - y * s;
    *v = x * s + y * c;
    *u = fu;
  }
  // A point or vector of the frame on the device.
  void toDevice(double u, double v, double *x, double *y) const {
    const double dx = u * c + v * s;
    *y = -u * s + v * c;
    *x = dx;
  }
  double degrees() const { return angle * 180 / M_PI; }

  double angle;
  double c, s;
};

#endif
