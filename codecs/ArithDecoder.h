// The MQ adaptive binary arithmetic decoder shared by the JBIG2 and JPEG 2000 decoders, with
// its tables of adaptive contexts and the integer and symbol-ID procedures that JBIG2 builds
// on it. The decoder never fails: damaged or missing data only yields other decisions.
#ifndef QUENDRA_CODECS_ARITHDECODER_H
#define QUENDRA_CODECS_ARITHDECODER_H

#include <cstdint>

class Stream;

// One adaptive context per entry: (state index << 1) | MPS, state index 0..46.
class ArithContextTable {
public:
  // count contexts, all state 0 with MPS 0.
  explicit ArithContextTable(int count);
  ~ArithContextTable();
  ArithContextTable(const ArithContextTable &) = delete;
  ArithContextTable &operator=(const ArithContextTable &) = delete;

  int size() const { return count; }
  void clear();
  // A new table with the same count and entries.
  ArithContextTable *clone() const;
  // Copies the entries of a table of the same count (does nothing otherwise).
  void assign(const ArithContextTable &other);
  void setState(int context, int stateIndex, int mps);
  int stateIndex(int context) const { return states[context] >> 1; }
  int mps(int context) const { return states[context] & 1; }

private:
  friend class ArithDecoder;

  int count;
  uint8_t *states;
};

class ArithDecoder {
public:
  // Decisions decoded past the data (on filler bytes) are of no use; callers whose loops are
  // driven by counts from a header stop once the decoder has needed more filler bytes than
  // a finished code word can ask for.
  static constexpr int kMaxFillerBytes = 32;

  ArithDecoder();

  // Unlimited reading from the source (not owned).
  void setStream(Stream *source);
  // Reading limited to byteCount bytes; past them the decoder sees 0xFF.
  void setStream(Stream *source, int byteCount);
  // Reading from memory; past the end the decoder sees 0xFF.
  void setBuffer(const uint8_t *data, int length);

  // INITDEC: begins a code word at the current byte.
  void start();
  // Continues the same code word in a further limited segment of byteCount bytes.
  void restart(int byteCount);

  // One decision in the given context of the table; the entry adapts.
  int nextDecision(int context, ArithContextTable *table) {
    uint8_t *entry = table->states + context;
    int index = *entry >> 1;
    int mps = *entry & 1;
    uint32_t qe = kQe[index];
    a -= qe;
    if (c < a) {
      if (a & 0x80000000u) return mps;
      int d;
      if (a < qe) {
        d = 1 - mps;
        *entry = static_cast<uint8_t>((kNlps[index] << 1) | (mps ^ kSwitch[index]));
      } else {
        d = mps;
        *entry = static_cast<uint8_t>((kNmps[index] << 1) | mps);
      }
      renormalize();
      return d;
    }
    c -= a;
    int d;
    if (a < qe) {
      d = mps;
      *entry = static_cast<uint8_t>((kNmps[index] << 1) | mps);
    } else {
      d = 1 - mps;
      *entry = static_cast<uint8_t>((kNlps[index] << 1) | (mps ^ kSwitch[index]));
    }
    a = qe;
    renormalize();
    return d;
  }

  // Eight decisions in one context, most significant bit first.
  int nextByte(int context, ArithContextTable *table);
  // The integer procedure (512 contexts): true with the value, false for out of band.
  bool decodeInteger(int *value, ArithContextTable *table);
  // One decision of the integer procedure in the running context.
  int decodeIntegerBit(ArithContextTable *table);
  // A symbol number of codeLength bits (2^(codeLength + 1) contexts).
  unsigned int decodeSymbolId(int codeLength, ArithContextTable *table);
  // When limited: reads and drops what is left of the budget.
  void cleanup();

  // Byte inputs since start() that found no data (a marker or the end of the data).
  int fillerBytes() const { return fillers; }
  bool starved() const { return fillers > kMaxFillerBytes; }
  // Bytes taken from the memory buffer so far (including the two bytes of look-ahead).
  int bufferBytesUsed() const { return static_cast<int>(pos - bufStart); }

private:
  static const uint32_t kQe[47];
  static const uint8_t kNmps[47];
  static const uint8_t kNlps[47];
  static const uint8_t kSwitch[47];

  int nextInputByte() { return pos < end ? *pos++ : slowInputByte(); }
  int slowInputByte();
  void byteIn();
  void renormalize() {
    do {
      if (ct == 0) byteIn();
      a <<= 1;
      c <<= 1;
      --ct;
    } while (!(a & 0x80000000u));
  }

  uint32_t b = 0;
  uint32_t b1 = 0;
  uint32_t c = 0;
  uint32_t a = 0;
  int ct = 0;
  int prev = 0;
  int fillers = 0;
  Stream *source = nullptr;
  int remaining = 0;
  bool limited = false;
  const uint8_t *bufStart = nullptr;
  const uint8_t *pos = nullptr;
  const uint8_t *end = nullptr;
};

#endif
