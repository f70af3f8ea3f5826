/*
 * Checks the encoders that turn a byte stream into hexadecimal, ASCII85 or run-length form, or cut
 * it to a fixed length. Encoded owns the source bytes and their stream, and its through method
 * puts a chosen encoder on top and reads the result. Known outputs are compared first, then mixed
 * data is sent through the matching decoders and must come back unchanged.
 */
#include "pdf/StreamEncoders.h"

#include "support/DecoderTestSupport.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using namespace std::string_literals;

// An encoder over a memory stream; the encoder leaves the memory stream to us.
struct Encoded {
  std::string data;
  Stream *source;
  explicit Encoded(std::string d) : data(std::move(d)) {
    PdfObject none;
    none.initNull();
    source = new MemStream(data.data(), 0, static_cast<unsigned>(data.size()), &none);
  }
  ~Encoded() { delete source; }
  // The encoder lives on the stack and goes away at the end of the call while source stays, so one
  // Encoded can serve several encoders in turn. Each pass begins with the encoder's rewind, which
  // has to bring the source back to its start too.
  template <typename Encoder, typename... Args> std::string through(Args... args) {
    Encoder encoder(source, args...);
    encoder.rewind();
    EXPECT_TRUE(encoder.isEncoding());
    EXPECT_EQ(encoder.streamKind(), kStreamOther);
    EXPECT_EQ(encoder.psFilterText(3, ""), nullptr);
    std::string first = readToEnd(&encoder);
    encoder.rewind(); // a second pass gives the same text
    EXPECT_EQ(readToEnd(&encoder), first);
    return first;
  }
};

TEST(StreamEncoders, Cases) {
  std::string hex;
  for (int i = 0; i < 40; ++i)
    hex += i == 32 ? "\n5a" : "5a"; // 64 digits, a line feed, 16 digits
  EXPECT_EQ(Encoded(std::string(40, '\x5a')).through<ASCIIHexEncoder>(), hex + ">");
  EXPECT_EQ(Encoded("\0\0\0\0"s).through<ASCII85Encoder>(), "z~>");
  // A lone byte is padded with zeros to ff000000, whose first two base-85 digits are both 81.
  // Adding 33 gives 'r' twice, and one input byte yields two characters.
  EXPECT_EQ(Encoded("\xff"s).through<ASCII85Encoder>(), "rr~>");
  // A length byte above 128 means 257 minus it copies, so fe repeats 'a' 3 times; one below 128
  // means that many plus 1 literal bytes, so 01 covers "bc". The literal is split because 'a'
  // would otherwise be read as part of the hex escape.
  EXPECT_EQ(Encoded("aaabc").through<RunLengthEncoder>(), "\xfe"
                                                          "a\x01"
                                                          "bc"s);
  EXPECT_EQ(Encoded("abcdd").through<RunLengthEncoder>(), "\x02"
                                                          "abc\xff"
                                                          "d"s);
  EXPECT_EQ(Encoded("x").through<RunLengthEncoder>(), "\x00x"s);
  EXPECT_EQ(Encoded("hello").through<FixedLengthEncoder>(0), "");
  EXPECT_EQ(Encoded("hello").through<FixedLengthEncoder>(3), "hel");
  EXPECT_EQ(Encoded("hello").through<FixedLengthEncoder>(-1), "hello");
}

TEST(StreamEncoders, AsciiLinesHoldSixtyFiveCharacters) {
  // 200 bytes make 50 groups of five characters, 250 in all: three full lines of 65 and a
  // remainder of 55, which the loop does not measure.
  std::string text = Encoded(std::string(200, '\x7f')).through<ASCII85Encoder>();
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    EXPECT_EQ(nl - start, 65u);
  EXPECT_EQ(text.substr(text.size() - 2), "~>");
}

TEST(StreamEncoders, RoundTripThroughTheDecoders) {
  // The fixed seed gives the same data on each run. Runs of up to 300 bytes exceed the 128 that
  // one run-length record can hold, so they must be split.
  std::mt19937 rng(7);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    size_t size = rng() % 3000;
    std::string data;
    // Mixed material: random bytes, runs and zero words.
    while (data.size() < size) {
      int kind = static_cast<int>(rng() % 3);
      int n = static_cast<int>(rng() % 300) + 1;
      if (kind == 0)
        for (int i = 0; i < n; ++i)
          data.push_back(static_cast<char>(rng()));
      else
        data.append(static_cast<size_t>(n), kind == 1 ? static_cast<char>(rng()) : '\0');
    }
    data.resize(size);
    Encoded e(data);
    std::string hex = e.through<ASCIIHexEncoder>();
    EXPECT_EQ(decodeWithFilters(hex, "ASCIIHexDecode").data, data);
    std::string a85 = e.through<ASCII85Encoder>();
    EXPECT_EQ(decodeWithFilters(a85, "ASCII85Decode").data, data);
    std::string rl = e.through<RunLengthEncoder>();
    EXPECT_EQ(decodeWithFilters(rl, "RunLengthDecode").data, data);
    // The byte 80 marks the end of run-length data. The encoder leaves it out, and the decoder
    // must give the same result with or without it.
    EXPECT_EQ(decodeWithFilters(rl + "\x80", "RunLengthDecode").data, data);
  }
}

TEST(StreamEncoders, EncoderChainsDeleteOnlyEncoders) {
  Encoded e("abc");
  Stream *chain = new ASCIIHexEncoder(new RunLengthEncoder(e.source));
  chain->rewind();
  EXPECT_EQ(readToEnd(chain), "02616263>"); // a literal run of 3: "abc" in hexadecimal
  delete chain;                             // deletes the run-length encoder, not the memory stream
  e.source->rewind();
  EXPECT_EQ(e.source->readByte(), 'a');
}

} // namespace
