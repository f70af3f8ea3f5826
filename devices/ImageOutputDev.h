// An output device that writes every image and stencil mask painted on a page to a file of its
// own and draws nothing else: "<prefix>-NNN.pbm" for masks and 1-bit images, ".ppm" for other
// images, ".jpg" for the undecoded data of JPEG images when asked to keep it. The numbers run
// over the device's whole life, across pages.
#ifndef QUENDRA_DEVICES_IMAGEOUTPUTDEV_H
#define QUENDRA_DEVICES_IMAGEOUTPUTDEV_H

#include <cstdio>

#include "gfx/OutputDev.h"

class ImageOutputDev : public OutputDev {
public:
  // Copies the prefix (a folder and a stem, say). With keepJpegDataA, JPEG masks and
  // three-component JPEG images that are not inline keep their JPEG data.
  ImageOutputDev(const char *prefix, bool keepJpegDataA);
  ~ImageOutputDev() override;

  bool isTopDown() override { return true; }
  bool wantsCharCalls() override { return false; }
  bool wantsType3Procs() override { return false; }
  bool wantsNonText() override { return true; }
  void closePage() override {}

  void paintStencilMask(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                        int height, bool invert, bool inlineImage) override;
  void paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width, int height,
                  GfxPixelColorMap *colorMap, const int *maskColors, bool inlineImage) override;

  bool isReady() const { return ready != 0; }

  char *namePrefix;
  // The name of the file being written: the prefix, "-", the number and the extension.
  char *pathBuffer;
  int keepJpegData;
  // Number of the next file, taken before the file is opened.
  int imageCounter;
  int ready;

private:
  // Builds the next name with the extension ("jpg", "pbm", "ppm") and uses up its number.
  void nextName(const char *extension);
  // Opens pathBuffer for writing; reports and returns null when it cannot.
  FILE *openFile();
  // Copies the JPEG data (the bytes below the decoder) to the next ".jpg" file.
  void writeJpeg(Stream *source);
  // Writes height rows of (width + 7) / 8 bytes to the next ".pbm" file, each byte
  // exclusive-or `flip`; missing bytes are taken as 0xFF before the flip.
  void writePbm(Stream *stream, int width, int height, bool inlineImage, int flip);
};

#endif
