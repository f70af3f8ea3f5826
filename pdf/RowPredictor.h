// Row predictors (TIFF 2, PNG 10-15) and the per-sample image line reader.
#ifndef QUENDRA_PDF_ROWPREDICTOR_H
#define QUENDRA_PDF_ROWPREDICTOR_H

#include <cstdint>

class FlateStream;
class Stream;

// Undoes the prediction of a Flate or LZW stream. Undecoded bytes come from the owning
// decoder's getRawChar(); decoded bytes are handed out straight from the row buffer.
class RowPredictor {
public:
  RowPredictor(Stream *source, int predictor, int width, int components, int bits);
  ~RowPredictor();
  RowPredictor(const RowPredictor &) = delete;
  RowPredictor &operator=(const RowPredictor &) = delete;

  bool isOk() const { return ok; }
  int readByte();
  int peekByte();
  // Copies up to count decoded bytes to buffer; fewer only at the end of the data.
  int readBytes(uint8_t *buffer, int count);
  // Forgets the previous rows, so that the next request starts the data again.
  void reset();

private:
  bool decodeRow();
  void undoTiffPrediction();

  Stream *source; // the owning decoder, not owned
  int predictor;
  int components;
  int bits;
  int valuesPerRow = 0;
  int bytesPerPixel = 0;
  int bytesPerRow = 0;
  uint8_t *row = nullptr; // bytesPerPixel zero bytes, then the row's data
  int index = 0;
  bool ok = false;
};

// Turns the bytes of an image stream into one byte per sample value, line by line.
class ImageSampleReader {
public:
  ImageSampleReader(Stream *source, int width, int components, int bits);
  ~ImageSampleReader();
  ImageSampleReader(const ImageSampleReader &) = delete;
  ImageSampleReader &operator=(const ImageSampleReader &) = delete;

  // False when the line size does not fit in an int; such a reader delivers nothing.
  bool isOk() const { return ok; }
  void rewind();
  // The next line's values, or null for a reader that is not ok.
  uint8_t *nextLine();
  // Copies the next pixel's component values; always true.
  bool nextPixel(uint8_t *pixel);
  void dropLine();

private:
  Stream *source;      // not owned
  FlateStream *flate; // the source when it is a Flate decoder, read in runs; else null
  int components;
  int bits;
  int valuesPerLine = 0;
  uint8_t *line = nullptr;
  uint8_t *packed = nullptr; // a line's bytes before 1-bit values are unpacked
  int index = 0;
  bool ok = false;

  // Fills `to` with the next count bytes of the source; bytes past the end of the data are 255.
  void readSourceBytes(uint8_t *to, int count);
};

#endif
