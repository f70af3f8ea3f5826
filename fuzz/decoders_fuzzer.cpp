// Arbitrary bytes through each decoder chain. The first byte picks the chain; the rest is
// the encoded data. Every chain is read twice (a rewind must give the same bytes), mixing
// peeks with reads; the encoders must round-trip through their decoders.
#include "fonts/GlobalConfig.h"
#include "pdf/Memory.h"
#include "pdf/PdfObject.h"
#include "pdf/RowPredictor.h"
#include "pdf/Stream.h"
#include "pdf/StreamEncoders.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Output read per pass; decoders may expand their input a thousandfold.
constexpr size_t kMaxOutput = 1 << 18;

struct Param {
  const char *key;
  int value;
};

// params[i] belongs to filters[i], and the filters stand in decoding order: the first one reads
// the raw data.
struct Chain {
  const char *filters[2]; // one or two names; two make a "Filter" array
  std::vector<Param> params[2];
};

// Several predictor rows end inside a byte: 13 columns of 1 bit make 13 bits, 5 columns of 3
// colours at 2 bits make 30, and 9 of 3 at 4 bits make 108.
const std::vector<Chain> &chains() {
  static const std::vector<Chain> table = {
      {{"FlateDecode", nullptr}, {}},
      {{"FlateDecode", nullptr}, {{{"Predictor", 15}, {"Columns", 7}, {"Colors", 3}}}},
      {{"FlateDecode", nullptr}, {{{"Predictor", 2}, {"Columns", 13}, {"BitsPerComponent", 1}}}},
      {{"FlateDecode", nullptr},
       {{{"Predictor", 2}, {"Columns", 5}, {"Colors", 3}, {"BitsPerComponent", 2}}}},
      {{"FlateDecode", nullptr},
       {{{"Predictor", 2}, {"Columns", 9}, {"Colors", 3}, {"BitsPerComponent", 4}}}},
      {{"FlateDecode", nullptr}, {{{"Predictor", 2}, {"Columns", 6}, {"Colors", 3}}}},
      {{"FlateDecode", nullptr},
       {{{"Predictor", 2}, {"Columns", 3}, {"Colors", 2}, {"BitsPerComponent", 16}}}},
      {{"LZWDecode", nullptr}, {}},
      {{"LZWDecode", nullptr}, {{{"EarlyChange", 0}}}},
      {{"LZWDecode", nullptr}, {{{"Predictor", 12}, {"Columns", 5}}}},
      {{"ASCIIHexDecode", nullptr}, {}},
      {{"ASCII85Decode", nullptr}, {}},
      {{"RunLengthDecode", nullptr}, {}},
      {{"ASCII85Decode", "FlateDecode"}, {{}, {{"Predictor", 12}, {"Columns", 4}}}},
      {{"ASCIIHexDecode", "LZWDecode"}, {}},
      {{"RunLengthDecode", "FlateDecode"}, {}},
  };
  return table;
}

// Returns o, so that the call can be nested in arrayAdd. The text is duplicated because the
// callers pass string literals.
PdfObject *name(PdfObject *o, const char *text) {
  return o->initName(memDupString(text));
}

// Two filters give parallel "Filter" and "DecodeParms" arrays; one filter gives a plain name and a
// dictionary, which stays empty when the chain has no parameters.
void buildDict(const Chain &chain, PdfObject *dict) {
  dict->becomeDict(nullptr);
  PdfObject filter, params;
  if (chain.filters[1]) {
    filter.becomeArray(nullptr);
    params.becomeArray(nullptr);
    for (int i = 0; i < 2; ++i) {
      PdfObject item, p;
      filter.arrayAdd(name(&item, chain.filters[i]));
      if (chain.params[i].empty()) {
        // The null holds the place of a filter without parameters, since the two arrays are
        // matched by index. For ASCII85Decode with FlateDecode, slot 0 is null and slot 1 holds
        // Predictor 12 and Columns 4.
        p.initNull();
      } else {
        p.becomeDict(nullptr);
        for (const Param &param : chain.params[i]) {
          PdfObject v;
          v.initInt(param.value);
          p.dictAdd(memDupString(param.key), &v);
        }
      }
      params.arrayAdd(&p);
    }
  } else {
    name(&filter, chain.filters[0]);
    params.becomeDict(nullptr);
    for (const Param &param : chain.params[0]) {
      PdfObject v;
      v.initInt(param.value);
      params.dictAdd(memDupString(param.key), &v);
    }
  }
  dict->dictAdd(memDupString("Filter"), &filter);
  dict->dictAdd(memDupString("DecodeParms"), &params);
}

// The stream is given a copy of the dictionary, so the caller can still pass its own to
// applyFilters.
Stream *memStream(std::vector<char> &bytes, PdfObject *dict) {
  PdfObject copy;
  dict->copyTo(&copy);
  return new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &copy);
}

// Rewinds first, so one stream can be read again and again. Both modes stop at the same cap, which
// keeps even truncated passes comparable. When peeking, the end of data must also agree: the peek
// and the read both have to return the same negative value.
std::string readPass(Stream *s, bool peeking) {
  std::string out;
  s->rewind();
  while (out.size() < kMaxOutput) {
    if (peeking) {
      int p = s->peekByte();
      int c = s->readByte();
      if (p != c) std::abort();
      if (c < 0) break;
      out.push_back(static_cast<char>(c));
    } else {
      int c = s->readByte();
      if (c < 0) break;
      out.push_back(static_cast<char>(c));
    }
  }
  s->finish();
  return out;
}

void decodeChain(const Chain &chain, std::vector<char> &bytes) {
  PdfObject dict;
  buildDict(chain, &dict);
  Stream *top = memStream(bytes, &dict)->applyFilters(&dict);
  std::string first = readPass(top, false);
  std::string second = readPass(top, true);
  if (first != second) std::abort();

  // The same data as image samples of a few depths.
  for (int bits : {1, 2, 4, 8, 16}) {
    // Each depth wraps the same decoder and rewinds it, so every reader starts at the first
    // decoded byte. A row of 7 pixels with 3 components is 21 bits at depth 1 and 84 at depth 4,
    // so such rows end inside a byte.
    ImageSampleReader reader(top, 7, 3, bits);
    reader.rewind();
    for (int line = 0; line < 4 && reader.isOk(); ++line)
      reader.nextLine();
    unsigned char pixel[3];
    // Runs even when the loop stopped because the reader was no longer ok, so these calls are also
    // tried in that state.
    reader.nextPixel(pixel);
    reader.dropLine();
  }
  delete top;
}

// The encoded text has to fit under kMaxOutput, or a cut-off pass would fail the comparison.
// Hexadecimal grows most: at most 65535 input bytes become 131070 digits, well below 262144.
// Raising the input limit means checking this again.
void roundTrip(std::vector<char> &bytes) {
  PdfObject none;
  none.initNull();
  std::string original(bytes.begin(), bytes.end());
  for (int kind = 0; kind < 3; ++kind) {
    Stream *source = memStream(bytes, &none);
    Stream *encoder = kind == 0   ? static_cast<Stream *>(new ASCIIHexEncoder(source))
                      : kind == 1 ? static_cast<Stream *>(new ASCII85Encoder(source))
                                  : static_cast<Stream *>(new RunLengthEncoder(source));
    std::string encoded = readPass(encoder, false);
    // An encoder does not delete its source, so both are deleted here, the encoder first. The
    // decoder built below takes its whole chain with it.
    delete encoder;
    delete source;
    std::vector<char> encodedBytes(encoded.begin(), encoded.end());
    PdfObject dict;
    dict.becomeDict(nullptr);
    PdfObject filter;
    name(&filter, kind == 0 ? "ASCIIHexDecode" : kind == 1 ? "ASCII85Decode" : "RunLengthDecode");
    dict.dictAdd(memDupString("Filter"), &filter);
    Stream *decoder = memStream(encodedBytes, &dict)->applyFilters(&dict);
    std::string decoded = readPass(decoder, false);
    delete decoder;
    if (decoded != original) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Runs once per process; the configuration is never freed because globalConfig keeps pointing to
  // it.
  static GlobalConfig *quiet = [] {
    GlobalConfig *config = new GlobalConfig(nullptr);
    config->assignErrQuiet(true);
    globalConfig = config;
    return config;
  }();
  (void)quiet;
  if (size < 1 || size > (1u << 16)) return 0;
  std::vector<char> bytes(data + 1, data + size);
  // One value past the last chain selects the round trip. With 16 chains the modulus is 17, so
  // byte 33 gives 16 and runs roundTrip, while byte 17 gives 0, the plain FlateDecode chain.
  // Adding a chain changes the modulus and so what saved inputs select.
  size_t selector = data[0] % (chains().size() + 1);
  if (selector == chains().size())
    roundTrip(bytes);
  else
    decodeChain(chains()[selector], bytes);
  return 0;
}
