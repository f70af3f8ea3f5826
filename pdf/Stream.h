// Byte sources read one byte at a time: the abstract Stream, the base streams over a file,
// a memory buffer or another stream, the decoder base FilterStream and the end-of-data
// stream EOFStream. Streams are shared by reference count (1 after construction).
#ifndef QUENDRA_PDF_STREAM_H
#define QUENDRA_PDF_STREAM_H

#include "pdf/PdfObject.h"

#include <cstdio>
#include <memory>

class BaseStream;
class ByteString;
class PdfDict;
class StreamDecryptor;

enum StreamKind {
  kStreamFile = 0,
  kStreamAsciiHex = 1,
  kStreamAscii85 = 2,
  kStreamLzw = 3,
  kStreamRunLength = 4,
  kStreamCcittFax = 5,
  kStreamDct = 6,
  kStreamFlate = 7,
  kStreamJbig2 = 8,
  kStreamJpx = 9,
  kStreamOther = 10
};

enum StreamColorMode {
  kStreamColorNone = 0,
  kStreamColorGray = 1,
  kStreamColorRgb = 2,
  kStreamColorCmyk = 3
};

class Stream {
public:
  Stream() : refCount(1) {}
  virtual ~Stream();
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;

  virtual StreamKind streamKind() = 0;
  // Starts reading from the beginning.
  virtual void rewind() = 0;
  // Ends a reading pass.
  virtual void finish() {}
  // Next byte 0-255, or -1 at the end of the data.
  virtual int readByte() = 0;
  // Next byte without consuming it, or -1.
  virtual int peekByte() = 0;
  // Next undecoded byte, for a row predictor; only predictor owners serve it.
  virtual int getRawChar();
  // One line without its line end (LF, CR or CR LF) into buffer, at most size - 1 bytes;
  // null at the end of the data.
  virtual char *readLine(char *buffer, int size);
  // Current byte offset.
  virtual int position() = 0;
  // Moves to an offset from the beginning (direction 0 or more) or from the end (negative).
  virtual void setPos(unsigned int offset, int direction = 0) = 0;
  // PostScript filter text of the chain (a new string), or null when it has none.
  virtual ByteString *psFilterText(int psLevel, const char *indent);
  virtual bool isBinaryData(bool last = true) = 0;
  virtual BaseStream *baseStream() = 0;
  virtual PdfDict *streamDict() = 0;
  virtual bool isEncoding() { return false; }
  virtual void imageParams(int *bitsPerComponent, StreamColorMode *colorMode);
  // Whether the last rewind refused the data as an image coded in a way the decoder does not
  // follow (reported by the decoder): the stream then gives no data, and the image is left out
  // rather than drawn from it.
  virtual bool refusedImage() { return false; }

  int incRef() { return ++refCount; }
  int decRef() { return --refCount; }

  // Wraps this stream in the decoders named by "Filter" (or "F") of the dictionary object,
  // with "DecodeParms" (or "DP"); returns the outermost stream, or this stream. When a failed
  // allocation ends it (std::bad_alloc), the decoders made so far are deleted and this stream
  // is the caller's again.
  Stream *applyFilters(PdfObject *dict);
  // A new decoder of the named filter over source, or an EOFStream over it.
  Stream *createFilter(const char *name, Stream *source, PdfObject *params);
  // applyFilters with *top the outermost stream made so far.
  Stream *wrapInFilters(PdfObject *dict, Stream **top);

private:
  int refCount;
};

// Makes the decoder of the image filter `name` over `source` with the filter's parameters, or
// returns null for a name it does not decode.
typedef Stream *(*ImageDecoderMaker)(const char *name, Stream *source, PdfObject *params);

// Installs the maker that createFilter asks about the filter names it does not decode itself
// (null, the start-up state: none). The image decoder library installs its own.
void setImageDecoderMaker(ImageDecoderMaker maker);

// The integer or boolean entry `key` of a filter's parameter dictionary; the default when
// `params` is no dictionary or the entry is missing or of another type.
int intParam(PdfObject *params, const char *key, int defaultValue);
bool boolParam(PdfObject *params, const char *key, bool defaultValue);

// A stream that reads raw bytes; it carries the stream dictionary and the decryptor.
class BaseStream : public Stream {
public:
  // Takes over the dictionary object (left kPdfNone).
  explicit BaseStream(PdfObject *dict);
  ~BaseStream() override;

  bool isBinaryData(bool last = true) override { return last; }
  BaseStream *baseStream() override { return this; }
  PdfDict *streamDict() override;

  // A new stream of the same kind over the same bytes; takes over the dictionary object.
  virtual BaseStream *makeSubStream(unsigned int start, bool limited, unsigned int length,
                                    PdfObject *dict) = 0;
  virtual unsigned int getStart() = 0;
  // Shifts the start forward by delta.
  virtual void moveStart(int delta) = 0;
  // Decrypts the data with the key of one object (replacing an earlier decryptor).
  virtual void enableDecryption(const unsigned char *fileKey, int keyLength, int objNum,
                                int objGen);

protected:
  StreamDecryptor *decryptor;
  PdfObject dict;
};

// Reads the document file. All sub-streams share the FILE; each reading pass is bracketed
// by rewind (which saves the FILE position) and finish (which restores it).
class FileStream : public BaseStream {
public:
  FileStream(FILE *file, unsigned int start, bool limited, unsigned int length, PdfObject *dict);
  // Finishes the stream; the FILE is not closed.
  ~FileStream() override;

  StreamKind streamKind() override { return kStreamFile; }
  void rewind() override;
  void finish() override;
  int readByte() override { return (bufPtr >= bufEnd && !fillBuffer()) ? -1 : (*bufPtr++ & 0xff); }
  int peekByte() override { return (bufPtr >= bufEnd && !fillBuffer()) ? -1 : (*bufPtr & 0xff); }
  int position() override { return static_cast<int>(bufPos + static_cast<unsigned>(bufPtr - buf)); }
  void setPos(unsigned int offset, int direction = 0) override;
  BaseStream *makeSubStream(unsigned int start, bool limited, unsigned int length,
                            PdfObject *dict) override;
  unsigned int getStart() override { return start; }
  void moveStart(int delta) override;

private:
  bool fillBuffer();

  FILE *file;
  unsigned int start;
  bool limited;
  unsigned int length;
  char buf[256];
  char *bufPtr;
  char *bufEnd;
  unsigned int bufPos; // file offset of buf[0]
  long savedPos;
  bool saved;
};

// Reads a memory buffer, which it does not own unless it made a decrypted copy; the
// sub-streams cut from it share that copy, so it lives as long as any of them.
class MemStream : public BaseStream {
public:
  MemStream(char *buffer, unsigned int start, unsigned int length, PdfObject *dict);
  // Over a buffer whose ownership it shares, as do the sub-streams cut from it.
  MemStream(std::shared_ptr<char> buffer, unsigned int start, unsigned int length, PdfObject *dict);
  ~MemStream() override;

  StreamKind streamKind() override { return kStreamOther; }
  void rewind() override;
  int readByte() override { return bufPtr < bufEnd ? (*bufPtr++ & 0xff) : -1; }
  int peekByte() override { return bufPtr < bufEnd ? (*bufPtr & 0xff) : -1; }
  int position() override { return static_cast<int>(bufPtr - buf); }
  void setPos(unsigned int offset, int direction = 0) override;
  BaseStream *makeSubStream(unsigned int start, bool limited, unsigned int length,
                            PdfObject *dict) override;
  unsigned int getStart() override { return start; }
  void moveStart(int delta) override;
  void enableDecryption(const unsigned char *fileKey, int keyLength, int objNum,
                        int objGen) override;

private:
  char *buf;
  unsigned int start;
  unsigned int length;
  char *bufEnd;
  char *bufPtr;
  // The buffer that buf points into when the stream shares its ownership (a decrypted copy, or
  // a buffer given shared); null for the caller's buffer.
  std::shared_ptr<char> ownedBuffer;
};

// Reads the bytes that follow inside another stream (not owned), optionally limited to a
// length: inline image data and the parts of an object stream.
class EmbedStream : public BaseStream {
public:
  EmbedStream(Stream *source, PdfObject *dict, bool limited, int length);

  StreamKind streamKind() override { return source->streamKind(); }
  void rewind() override {}
  int readByte() override;
  int peekByte() override;
  int position() override { return source->position(); }
  void setPos(unsigned int offset, int direction = 0) override;
  BaseStream *makeSubStream(unsigned int start, bool limited, unsigned int length,
                            PdfObject *dict) override;
  unsigned int getStart() override;
  void moveStart(int delta) override;

private:
  Stream *source;
  bool limited;
  int remaining;
};

// Base of every decoder. The source is owned: each decoder's destructor deletes it (this
// base destructor does not).
class FilterStream : public Stream {
public:
  explicit FilterStream(Stream *sourceA) : source(sourceA) {}

  void finish() override { source->finish(); }
  int position() override { return source->position(); }
  void setPos(unsigned int offset, int direction = 0) override;
  BaseStream *baseStream() override { return source->baseStream(); }
  PdfDict *streamDict() override { return source->streamDict(); }
  bool refusedImage() override { return source && source->refusedImage(); }
  Stream *sourceStream() const { return source; }
  // Gives the source back to the caller: the filter no longer reads or deletes it.
  Stream *releaseSource() {
    Stream *s = source;
    source = nullptr;
    return s;
  }
  // Whole bytes read from the source and not used yet: what a decoder holds in a bit buffer
  // filled ahead. An inline image's data end that many bytes before the last one read.
  virtual int bufferedInputBytes() { return 0; }

protected:
  Stream *source;
};

// Stands in for a filter that cannot be built: no data.
class EOFStream : public FilterStream {
public:
  explicit EOFStream(Stream *source) : FilterStream(source) {}
  ~EOFStream() override;

  StreamKind streamKind() override { return kStreamOther; }
  void rewind() override {}
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  ByteString *psFilterText(int, const char *) override { return nullptr; }
  bool isBinaryData(bool = true) override { return false; }
};

#endif
