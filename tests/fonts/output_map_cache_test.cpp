// The output-map cache with maps loaded through the configuration's "unicodeMap" files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fonts/GlobalConfig.h"
#include "fonts/UnicodeOutputMap.h"
#include "pdf/ByteString.h"

namespace {

// A configuration naming one "unicodeMap" file per encoding "E0" ... "E5"; the map of "Ek"
// encodes U+0041 as the byte 0x30 + k.
class ConfiguredMaps : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string config;
    for (int k = 0; k < 6; ++k) {
      std::string path = std::string(dir) + "/e" + std::to_string(k) + ".map";
      FILE *f = std::fopen(path.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fprintf(f, "0041 %02X\n2022 0102030405\n", 0x30 + k);
      std::fclose(f);
      config += "unicodeMap E" + std::to_string(k) + " " + path + "\n";
    }
    configPath = std::string(dir) + "/quendrarc";
    FILE *f = std::fopen(configPath.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(config.c_str(), f);
    std::fclose(f);
    globalConfig = new GlobalConfig(configPath.c_str());
  }

  void TearDown() override {
    delete globalConfig;
    for (int k = 0; k < 6; ++k) {
      ::unlink((std::string(dir) + "/e" + std::to_string(k) + ".map").c_str());
    }
    ::unlink(configPath.c_str());
    ::rmdir(dir);
  }

  static int byteFor(UnicodeOutputMap *map) {
    char buf[8];
    return map->encode(0x41, buf, 8) == 1 ? static_cast<unsigned char>(buf[0]) : -1;
  }

  char dir[40] = "/tmp/quendra-outputmaps-XXXXXX";
  std::string configPath;
};

} // namespace

TEST_F(ConfiguredMaps, ParseFileReadsTheConfiguredFile) {
  ByteString e2("E2");
  UnicodeOutputMap *map = UnicodeOutputMap::parseFile(&e2);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->kind(), kUnicodeMapFromFile);
  EXPECT_TRUE(map->matches(&e2));
  EXPECT_EQ(byteFor(map), 0x32);
  char buf[8];
  EXPECT_EQ(map->encode(0x2022, buf, 8), 5);
  EXPECT_EQ(map->release(), 0);
}

TEST_F(ConfiguredMaps, CacheKeepsTheFourMostRecentMaps) {
  ByteString names[6] = {ByteString("E0"), ByteString("E1"), ByteString("E2"),
                         ByteString("E3"), ByteString("E4"), ByteString("E5")};
  UnicodeOutputMapCache cache;
  UnicodeOutputMap *first[6] = {};
  for (int k = 0; k < 4; ++k) {
    first[k] = cache.obtain(&names[k]);
    ASSERT_NE(first[k], nullptr);
    EXPECT_EQ(byteFor(first[k]), 0x30 + k);
  }
  // Hits give the same map, whatever its slot.
  for (int k : {3, 0, 1, 0}) {
    UnicodeOutputMap *again = cache.obtain(&names[k]);
    EXPECT_EQ(again, first[k]) << k;
    EXPECT_EQ(again->release(), 2) << "the cache and the first caller still hold it";
  }
  // Slots are now E0 E1 E3 E2: a fifth encoding pushes out E2, the least recently used.
  first[4] = cache.obtain(&names[4]);
  ASSERT_NE(first[4], nullptr);
  EXPECT_EQ(first[2]->release(), 0) << "only this caller still held E2";
  first[2] = nullptr;
  UnicodeOutputMap *reloaded = cache.obtain(&names[2]); // pushes out E3
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(byteFor(reloaded), 0x32);
  EXPECT_EQ(first[3]->release(), 0) << "E3 left the cache";
  first[3] = nullptr;
  EXPECT_EQ(reloaded->release(), 1);

  // A miss that cannot be loaded leaves the cache as it was.
  ByteString unknown("NoSuchEncoding");
  testing::internal::CaptureStderr();
  EXPECT_EQ(cache.obtain(&unknown), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Couldn't find unicodeMap file for the 'NoSuchEncoding' encoding"),
            std::string::npos);
  for (int k : {0, 1, 4}) {
    UnicodeOutputMap *again = cache.obtain(&names[k]);
    EXPECT_EQ(again, first[k]) << k;
    again->release();
  }
  for (int k : {0, 1, 4}) {
    EXPECT_EQ(first[k]->release(), 1) << k;
  }
  // The cache's destructor releases the last references; the sanitizer checks for leaks.
}

TEST(FunctionMaps, Utf8SampleCharacter) {
  UnicodeOutputMap *utf8 = new UnicodeOutputMap(new ByteString("UTF-8"), true, encodeUtf8);
  char buf[8];
  std::memset(buf, 0x55, sizeof(buf));
  ASSERT_EQ(utf8->encode(0x20AC, buf, 8), 3);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xE2);
  EXPECT_EQ(static_cast<unsigned char>(buf[1]), 0x82);
  EXPECT_EQ(static_cast<unsigned char>(buf[2]), 0xAC);
  for (int i = 3; i < 8; ++i) {
    EXPECT_EQ(buf[i], 0) << i;
  }
  EXPECT_EQ(utf8->encode(0x110000, buf, 8), 0);
  EXPECT_EQ(utf8->encode(0x0800, buf, 2), 0);
  utf8->release();
}
