// Where the data of a stream end when its "Length" does not say: at the next "endstream"
// keyword, the line end before it left out; else at the next "endobj", likewise; else at the
// end of the bytes. The bytes are searched once, from their start and only as far as the
// questions asked need, so any number of questions costs one pass over them.
#ifndef QUENDRA_PDF_STREAMENDFINDER_H
#define QUENDRA_PDF_STREAMENDFINDER_H

#include <vector>

class BaseStream;

class StreamEndFinder {
public:
  // Searches the bytes of `bytes` from offset `from` to its end; the stream is not owned and
  // must outlive the finder's questions.
  StreamEndFinder(BaseStream *bytes, unsigned int from);
  StreamEndFinder(const StreamEndFinder &) = delete;
  StreamEndFinder &operator=(const StreamEndFinder &) = delete;

  struct End {
    unsigned int dataEnd; // offset of the first byte after the data
    bool atEndstream;     // the data end before an "endstream" keyword
  };
  // The end of stream data that begin at `dataStart`: the first keyword that starts there or
  // after it decides.
  End find(unsigned int dataStart);

private:
  struct Keyword {
    unsigned int start;
    unsigned int dataEnd; // start less the line end before the keyword
    bool endstream;
  };
  // Reads on until a keyword starting at or after `dataStart` is known or the bytes end.
  void scanFor(unsigned int dataStart);
  // Records a keyword that ends right before offset `end`, when the window holds one.
  void noteKeyword(unsigned int end);

  BaseStream *bytes;
  unsigned int next; // offset of the next byte to read
  bool atEnd = false;
  // The last bytes read, before `next`: the longest keyword and a CR LF before it.
  static const int kWindow = 11;
  unsigned char window[kWindow] = {};
  int windowLength = 0;
  std::vector<Keyword> keywords;
};

#endif
