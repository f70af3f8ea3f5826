// MQ decoder: the coded cases of tools/make_jbig2_fixtures.py (decisions in 1 to 8 contexts,
// integers, symbol IDs, made by its T.88 Annex E encoder) decode to the encoder's input, and
// the byte-input rules behave as T.88 fixes them.
#include "codecs/ArithDecoder.h"

#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct MemSource {
  std::string bytes;
  std::unique_ptr<MemStream> stream;

  explicit MemSource(std::string data) : bytes(std::move(data)) {
    PdfObject none;
    none.initNull();
    stream.reset(new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &none));
    stream->rewind();
  }
};

struct MqCase {
  int kind; // 0 decisions, 1 integers, 2 symbol IDs
  int param;
  std::vector<int64_t> items;
  std::string coded;
};

uint32_t be32(const std::string &s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

std::vector<MqCase> loadCases() {
  std::ifstream in(std::string(QUENDRA_TEST_DATA) + "/jbig2/mq_cases.bin", std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<MqCase> cases;
  size_t at = 0;
  while (at + 6 <= s.size()) {
    MqCase c;
    c.kind = uint8_t(s[at]);
    c.param = uint8_t(s[at + 1]);
    uint32_t n = be32(s, at + 2);
    at += 6;
    for (uint32_t i = 0; i < n; ++i) {
      if (c.kind == 0) {
        c.items.push_back(uint8_t(s[at]));
        at += 1;
      } else if (c.kind == 1) {
        c.items.push_back(int32_t(be32(s, at)));
        at += 4;
      } else {
        c.items.push_back(be32(s, at));
        at += 4;
      }
    }
    uint32_t len = be32(s, at);
    c.coded = s.substr(at + 4, len);
    at += 4 + len;
    cases.push_back(c);
  }
  return cases;
}

// Decodes one case with a decoder already given its data; returns the first mismatch index
// or -1.
long decodeCase(const MqCase &c, ArithDecoder &dec) {
  int contexts = c.kind == 0 ? c.param : c.kind == 1 ? 512 : 1 << (c.param + 1);
  ArithContextTable table(contexts);
  dec.start();
  for (size_t i = 0; i < c.items.size(); ++i) {
    int64_t got;
    if (c.kind == 0) {
      int cx = static_cast<int>(c.items[i] >> 1);
      got = (cx << 1) | dec.nextDecision(cx, &table);
    } else if (c.kind == 1) {
      int v = 0;
      got = dec.decodeInteger(&v, &table) ? v : INT32_MIN;
    } else {
      got = dec.decodeSymbolId(c.param, &table);
    }
    if (got != c.items[i]) return static_cast<long>(i);
  }
  return -1;
}

TEST(ArithDecoder, EncodedCasesRoundTrip) {
  std::vector<MqCase> cases = loadCases();
  ASSERT_EQ(cases.size(), 8u + 1u + 4u);
  for (const MqCase &c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " parameter " + std::to_string(c.param));
    // From memory, from an unlimited stream and from a stream limited to the coded bytes.
    ArithDecoder fromMemory;
    fromMemory.setBuffer(reinterpret_cast<const uint8_t *>(c.coded.data()),
                         static_cast<int>(c.coded.size()));
    EXPECT_EQ(decodeCase(c, fromMemory), -1);

    MemSource src(c.coded + "trailing");
    ArithDecoder unlimited;
    unlimited.setStream(src.stream.get());
    EXPECT_EQ(decodeCase(c, unlimited), -1);

    MemSource cut(c.coded.substr(0, c.coded.size() - 2) + "more data");
    ArithDecoder limited;
    limited.setStream(cut.stream.get(), static_cast<int>(c.coded.size()) - 2);
    EXPECT_EQ(decodeCase(c, limited), -1) << "the FF AC end replaced by the budget's 0xFF";
    limited.cleanup();
    EXPECT_EQ(cut.stream->readByte(), 'm');
  }
}

TEST(ArithDecoder, FreshTableStartsWithQe5601AndMps0) {
  // Worked by hand from T.88 E.3: with A - Qe = 0x29FF below Qe, the decision is always an
  // exchange. All-zero data lies in the lower part of the interval (the LPS side), which the
  // exchange turns into the MPS 0, next state 1; all-one data lies on the MPS side, which the
  // exchange turns into the LPS 1, next state 1 with the MPS switched.
  struct Case {
    std::string data;
    int decision;
    int state;
    int mps;
  } cases[] = {
      {std::string(4, '\0'), 0, 1, 0},
      {std::string(4, '\xff'), 1, 1, 1},
  };
  for (const Case &c : cases) {
    ArithContextTable table(3);
    table.setState(2, 20, 1);
    table.clear();
    ArithDecoder dec;
    dec.setBuffer(reinterpret_cast<const uint8_t *>(c.data.data()), 4);
    dec.start();
    EXPECT_EQ(dec.nextDecision(2, &table), c.decision);
    EXPECT_EQ(table.stateIndex(2), c.state);
    EXPECT_EQ(table.mps(2), c.mps);
    EXPECT_EQ(table.stateIndex(0), 0);
  }
}

TEST(ArithDecoder, MarkerAndStuffedByteInput) {
  struct Case {
    std::string data;
    int positionAfterStart; // bytes read from the source by INITDEC
    bool marker;
  } cases[] = {
      // FF 90 is a marker: B1 stays 0x90 and no further byte is read, ever.
      {std::string("\xff\x90\x55\x66\x77", 5), 2, true},
      // FF 8F is data: the 0x8F is taken with a 7-bit step and the next byte read.
      {std::string("\xff\x8f\x00\x00\x00", 5), 3, false},
      {std::string("\x12\x34\x56\x78\x9a", 5), 3, false},
  };
  for (const Case &c : cases) {
    MemSource src(c.data);
    ArithDecoder dec;
    dec.setStream(src.stream.get());
    dec.start();
    EXPECT_EQ(src.stream->position(), c.positionAfterStart);
    ArithContextTable table(1);
    for (int i = 0; i < 200; ++i)
      dec.nextDecision(0, &table);
    if (c.marker) {
      EXPECT_EQ(src.stream->position(), 2);
      EXPECT_GT(dec.fillerBytes(), 0);
    }
  }
}

TEST(ArithDecoder, EmptyBudgetSuppliesFFWithoutReading) {
  MemSource src("\x01\x02\x03");
  ArithDecoder dec;
  dec.setStream(src.stream.get(), 0);
  dec.start();
  EXPECT_EQ(src.stream->position(), 0);
  // All 0xFF input is the same as a marker at once: the decisions equal those of FF FF data.
  ArithDecoder ref;
  const uint8_t ones[2] = {0xFF, 0xFF};
  ref.setBuffer(ones, 2);
  ref.start();
  ArithContextTable t1(4), t2(4);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(dec.nextDecision(i % 4, &t1), ref.nextDecision(i % 4, &t2));
  EXPECT_EQ(src.stream->position(), 0);
  dec.cleanup();
  EXPECT_EQ(src.stream->position(), 0);
}

TEST(ArithDecoder, RestartContinuesTheCodeWord) {
  // A budget of 2 runs out on the look-ahead byte (remaining -1); restarting reads that byte
  // anew, so decoding goes on as over the whole data.
  std::string data("\x00\x00\x12\x34\xab\xcd\x01\x99", 8);
  MemSource split(data);
  ArithDecoder dec;
  dec.setStream(split.stream.get(), 2);
  dec.start();
  EXPECT_EQ(split.stream->position(), 2);
  dec.restart(6);
  EXPECT_EQ(split.stream->position(), 3);

  ArithDecoder whole;
  whole.setBuffer(reinterpret_cast<const uint8_t *>(data.data()), 8);
  whole.start();
  ArithContextTable t1(3), t2(3);
  for (int i = 0; i < 150; ++i)
    ASSERT_EQ(dec.nextDecision(i % 3, &t1), whole.nextDecision(i % 3, &t2)) << i;

  // A budget run to -2 or below reads both B and B1 anew.
  MemSource twice(data);
  ArithDecoder dec2;
  dec2.setStream(twice.stream.get(), 1);
  dec2.start();
  EXPECT_EQ(twice.stream->position(), 1);
  dec2.restart(4);
  EXPECT_EQ(twice.stream->position(), 3);
}

TEST(ArithDecoder, IntegerContextsStayBelow512) {
  // All-one data makes every prefix bit 1: the 32-bit range, 38 decisions per integer.
  // The table is exactly 512 entries, so a context beyond it would be caught by the
  // sanitizer; the high contexts must be in use.
  std::string ones(64, '\xff');
  ArithDecoder dec;
  dec.setBuffer(reinterpret_cast<const uint8_t *>(ones.data()), 64);
  dec.start();
  ArithContextTable table(512);
  for (int i = 0; i < 50; ++i) {
    int v;
    dec.decodeInteger(&v, &table);
  }
  bool highUsed = false;
  for (int cx = 256; cx < 512; ++cx)
    highUsed = highUsed || table.stateIndex(cx) != 0 || table.mps(cx) != 0;
  EXPECT_TRUE(highUsed);
}

TEST(ArithDecoder, SymbolIdOfLengthZeroDecidesNothing) {
  std::string data("\x5a\xa5\x5a\xa5", 4);
  ArithDecoder dec;
  dec.setBuffer(reinterpret_cast<const uint8_t *>(data.data()), 4);
  dec.start();
  ArithContextTable table(2);
  EXPECT_EQ(dec.decodeSymbolId(0, &table), 0u);
  EXPECT_EQ(table.stateIndex(0) + table.stateIndex(1) + table.mps(0) + table.mps(1), 0);
}

TEST(ArithContextTable, CloneAssignAndSetState) {
  ArithContextTable a(5);
  a.setState(4, 46, 1);
  a.setState(0, 13, 0);
  std::unique_ptr<ArithContextTable> b(a.clone());
  EXPECT_EQ(b->size(), 5);
  EXPECT_EQ(b->stateIndex(4), 46);
  EXPECT_EQ(b->mps(4), 1);
  EXPECT_EQ(b->stateIndex(0), 13);
  ArithContextTable c(5), wrongSize(6);
  c.assign(a);
  EXPECT_EQ(c.stateIndex(4), 46);
  wrongSize.assign(a);
  EXPECT_EQ(wrongSize.stateIndex(4), 0);
  a.clear();
  EXPECT_EQ(a.stateIndex(4), 0);
  EXPECT_EQ(b->stateIndex(4), 46);
}

} // namespace
