// Every prefix of the font fixtures goes through all three readers: a cut font is read or
// refused, never read past its end (the address sanitizer checks each exact-size copy).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1.h"
#include "fonts/FoFiType1C.h"
#include "fonts/support/FontTestUtil.h"
#include "pdf/Memory.h"

using namespace fonttest;

namespace {

// Reads everything the readers offer; returns how many of the readers accepted the data.
int readAll(const Bytes &bytes) {
  int accepted = 0;
  if (auto tt = parseWith<FoFiTrueType>(bytes)) {
    ++accepted;
    for (int i = 0; i < tt->cmapCount(); ++i) {
      for (int code : {-1, 0, 0x20, 0x41, 0x7e, 0xe4, 0x410, 0xffff, 0x10000}) {
        tt->glyphForCode(i, code);
      }
    }
    tt->glyphForName("A");
    tt->glyphForName("uni0410");
    tt->embeddingRights();
  }
  {
    // Used without a null check and left out of the count, unlike the other two readers: this one
    // returns an object even for data that is not Type 1.
    auto t1 = parseWith<FoFiType1>(bytes);
    t1->fontName();
    if (const char *const *enc = t1->builtinEncoding()) {
      for (int i = 0; i < 256; ++i) {
        if (enc[i]) {
          (void)enc[i][0];
        }
      }
    }
  }
  if (auto cff = parseWith<FoFiType1C>(bytes)) {
    ++accepted;
    cff->fontName();
    if (const char *const *enc = cff->builtinEncoding()) {
      for (int i = 0; i < 256; ++i) {
        if (enc[i]) {
          (void)enc[i][0];
        }
      }
    }
    char buf[256];
    for (int g = 0; g < cff->glyphCount(); ++g) {
      int sid;
      bool ok = true;
      // sid is uninitialised until charsetEntry succeeds, so it is read only then.
      if (cff->charsetEntry(g, &sid)) {
        cff->stringForSid(sid, buf, &ok);
      }
      cff->privateDictionary(cff->fdForGlyph(g));
    }
    int count = 0;
    // The caller owns the returned map and releases it with memFree.
    memFree(cff->cidToGlyphMap(&count));
  }
  return accepted;
}

void readEveryPrefix(const Bytes &whole) {
  ASSERT_FALSE(whole.empty());
  // The bound is inclusive, so the run starts with the empty prefix and ends with the whole font.
  for (size_t len = 0; len <= whole.size(); ++len) {
    readAll(whole.substr(0, len));
  }
}

} // namespace

TEST(FoFiTruncation, FixturePrefixes) {
  for (const char *file :
       {"dejavu-subset.ttf", "cmap-formats.ttf", "two-fonts.ttc", "nimbus-subset.cff",
        "nimbus-custom-encoding.cff", "nimbussans-header.pfa", "d050000l-header.pfa"}) {
    SCOPED_TRACE(file);
    const Bytes whole = readFile(fixturePath(file));
    // Only the TrueType and CFF readers count, so a .pfa fixture gives 0 and any other must be
    // accepted by exactly one of them.
    EXPECT_EQ(readAll(whole), std::string(file).find(".pfa") == std::string::npos ? 1 : 0);
    readEveryPrefix(whole);
  }
}

TEST(FoFiTruncation, HandMadeFontPrefixes) {
  CffBuilder cid;
  cid.cidKeyed = true;
  cid.glyphs = 5;
  cid.fdCount = 2;
  // Format 2 range: CID 10 and the 3 after it, giving glyphs 1 to 4 the CIDs 10 to 13. Glyph 0 is
  // implied.
  cid.charset = u8(2) + u16(10) + u16(3);
  // Format 3 with two ranges: glyphs 0 and 1 use font dictionary 1, glyphs 2 to 4 use dictionary
  // 0, and 5 is the closing sentinel, equal to the glyph count.
  cid.fdSelect = u8(3) + u16(2) + u16(0) + u8(1) + u16(2) + u8(0) + u16(5);
  cid.privateDict = cffInt(-20) + cffInt(40) + cffOp(6) + cffInt(30) + cffOp(19);
  readEveryPrefix(cid.build());

  CffBuilder custom;
  custom.glyphs = 5;
  custom.strings = {"Extra", "Other"};
  // Custom strings start at SID 391, after the standard ones, so glyphs 1 and 2 are "Extra" and
  // "Other"; glyphs 3 and 4 take SIDs 66 and 67.
  custom.charset = u8(1) + u16(391) + u8(1) + u16(66) + u8(1);
  // Format 1 with the supplement bit 0x80 set: codes 65 to 68 select glyphs 1 to 4, then two extra
  // pairs map code 70 to SID 392 and code 71 to SID 5, which no glyph in this charset has.
  custom.encoding = u8(0x81) + u8(1) + u8(65) + u8(3) + u8(2) + u8(70) + u16(392) + u8(71) + u16(5);
  readEveryPrefix(custom.build());

  // Indices from 258 up pick the strings that follow, so glyph 1 is "two" and glyph 2 is "one".
  // Cuts can fall inside the index list or a string.
  Bytes post = u32(0x00020000) + Bytes(28, '\0') + u16(3) + u16(0) + u16(259) + u16(258) + u8(3) +
               "one" + u8(3) + "two";
  readEveryPrefix(minimalTrueType(3, {{"post", post}}));
}
