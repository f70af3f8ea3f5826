// One line of a JBIG2 Huffman table and the fifteen standard tables (A = B.1 ... O = B.15).
#ifndef QUENDRA_CODECS_JBIG2HUFFMANTABLES_H
#define QUENDRA_CODECS_JBIG2HUFFMANTABLES_H

#include <cstdint>

// Range lengths of the special lines.
constexpr int kJBIG2RangeUpper = 32; // value + 32 bits
constexpr int kJBIG2RangeEnd = -1;   // terminator
constexpr int kJBIG2RangeOob = -2;   // out of band
constexpr int kJBIG2RangeLower = -3; // value - 32 bits

struct JBIG2HuffmanCode {
  int value;
  unsigned int prefixLength; // 0: the line has no code
  int rangeLength;
  unsigned int prefix; // right-aligned
};

// Lines in ascending prefix length, each table ended by a kJBIG2RangeEnd line.
extern const JBIG2HuffmanCode kJBIG2TableA[5];
extern const JBIG2HuffmanCode kJBIG2TableB[8];
extern const JBIG2HuffmanCode kJBIG2TableC[10];
extern const JBIG2HuffmanCode kJBIG2TableD[7];
extern const JBIG2HuffmanCode kJBIG2TableE[9];
extern const JBIG2HuffmanCode kJBIG2TableF[15];
extern const JBIG2HuffmanCode kJBIG2TableG[16];
extern const JBIG2HuffmanCode kJBIG2TableH[22];
extern const JBIG2HuffmanCode kJBIG2TableI[23];
extern const JBIG2HuffmanCode kJBIG2TableJ[22];
extern const JBIG2HuffmanCode kJBIG2TableK[14];
extern const JBIG2HuffmanCode kJBIG2TableL[14];
extern const JBIG2HuffmanCode kJBIG2TableM[14];
extern const JBIG2HuffmanCode kJBIG2TableN[6];
extern const JBIG2HuffmanCode kJBIG2TableO[14];

#endif
