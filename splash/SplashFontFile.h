// Font files of the font manager; a glyph back end derives its concrete files from these.
#ifndef QUENDRA_SPLASH_SPLASHFONTFILE_H
#define QUENDRA_SPLASH_SPLASHFONTFILE_H

#include <utility>
#include <vector>

class ByteString;
class SplashFont;

// Identity of a font file, compared by the back end's own key.
class SplashFontFileID {
public:
  SplashFontFileID() = default;
  SplashFontFileID(const SplashFontFileID &) = delete;
  SplashFontFileID &operator=(const SplashFontFileID &) = delete;
  virtual ~SplashFontFileID();
  virtual bool matches(const SplashFontFileID *other) const = 0;
};

// A loaded font file shared by the fonts made from it through a reference count.
class SplashFontFile {
public:
  SplashFontFile(const SplashFontFile &) = delete;
  SplashFontFile &operator=(const SplashFontFile &) = delete;
  // Removes the file from disk when the delete-file flag is set.
  virtual ~SplashFontFile();
  // A new font for the text-to-device matrix (4 doubles); null when the back end cannot make
  // one.
  virtual SplashFont *makeFont(const double *matrix) = 0;

  void retain() { ++refCount; }
  // Deletes this object when the count drops from 1 to 0.
  void release();

  // The advance widths a document gives the codes of a font drawn with another program, in
  // ems (0: none given); the back end stretches or narrows each glyph to its code's width.
  // Empty (the default): glyphs keep their own widths.
  void setCodeWidths(std::vector<double> widths) { codeWidthList = std::move(widths); }
  const std::vector<double> &codeWidths() const { return codeWidthList; }

  const SplashFontFileID *identity() const { return id; }
  const ByteString *fileName() const { return name; }
  bool deletesFile() const { return deleteFile != 0; }
  int references() const { return refCount; }

protected:
  // Takes over the identity and the name.
  SplashFontFile(SplashFontFileID *idA, ByteString *nameA, bool deleteFileA);

private:
  SplashFontFileID *id;
  ByteString *name;
  int deleteFile;
  int refCount;
  std::vector<double> codeWidthList;
};

#endif
