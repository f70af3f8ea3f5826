// Undoing the TIFF and PNG predictors, and reading image samples (placeholders: no data yet).
#ifndef QUENDRA_PDF_ROWPREDICTOR_H
#define QUENDRA_PDF_ROWPREDICTOR_H

class Stream;

class RowPredictor {
public:
  RowPredictor(Stream *source, int predictor, int width, int components, int bits);
  ~RowPredictor();
  RowPredictor(const RowPredictor &) = delete;
  RowPredictor &operator=(const RowPredictor &) = delete;

  bool isOk() const { return false; }
  int readByte() { return -1; }
  int peekByte() { return -1; }
};

class ImageSampleReader {
public:
  ImageSampleReader(Stream *source, int width, int components, int bits);
  ~ImageSampleReader();
  ImageSampleReader(const ImageSampleReader &) = delete;
  ImageSampleReader &operator=(const ImageSampleReader &) = delete;

  void rewind();
  unsigned char *nextLine();
  bool nextPixel(unsigned char *components);
  void dropLine() {}

private:
  Stream *source;
  int components;
  int valuesPerLine;
  unsigned char *line;
};

#endif
