// Hostile JBIG2 headers: announced sizes and counts far beyond their data. The cases run in a
// child process whose AddressSanitizer refuses any single allocation above 160 MB (the
// largest bitmap the limits allow is 128 MB), so a count that sizes an allocation fails the
// test; the ctest time limit catches a count that drives a loop.
#include "support/Jbig2TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const char *const kChildFlag = "QUENDRA_JBIG2_HOSTILE_CHILD";

std::string be32(uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; --i)
    s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

std::string segment(uint32_t number, int type, const std::string &data,
                    const std::vector<uint32_t> &refs = {}, uint32_t length = 0xFFFFFFFE) {
  std::string s = be32(number);
  s.push_back(static_cast<char>(type));
  s.push_back(static_cast<char>(refs.size() << 5));
  for (uint32_t r : refs)
    s.push_back(static_cast<char>(r));
  s.push_back(1);
  return s + be32(length == 0xFFFFFFFE ? static_cast<uint32_t>(data.size()) : length) + data;
}

std::string pageInfo(uint32_t w, uint32_t h) {
  return be32(w) + be32(h) + be32(0) + be32(0) + std::string(3, '\0');
}

std::string regionInfo(uint32_t w, uint32_t h) {
  return be32(w) + be32(h) + be32(0) + be32(0) + std::string(1, '\0');
}

// Bytes that look like coded data.
std::string noise(size_t n, uint32_t seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    s.push_back(static_cast<char>(seed));
  }
  return s;
}

// An arithmetic dictionary header (template 0, nominal AT pixels) and its counts.
std::string dictHeader(uint32_t exported, uint32_t fresh) {
  return std::string("\x00\x00\x03\xff\xfd\xff\x02\xfe\xfe\xfe", 10) + be32(exported) + be32(fresh);
}

bool isChild() {
  return std::getenv(kChildFlag) != nullptr;
}

TEST(JBIG2HostileChild, AnnouncedSymbols) {
  if (!isChild()) GTEST_SKIP() << "runs in the child process";
  std::string page = segment(0, 48, pageInfo(64, 64));
  page += segment(1, 0, dictHeader(1u << 28, 1u << 28) + noise(300, 1));
  page += segment(
      2, 6, regionInfo(64, 64) + std::string("\x00\x10", 2) + be32(1000) + noise(200, 2), {1});
  decodeJbig2(page, std::string(), 2);
}

TEST(JBIG2HostileChild, AnnouncedTextInstances) {
  if (!isChild()) GTEST_SKIP() << "runs in the child process";
  std::string page;
  readFileBytes(QUENDRA_TEST_DATA "/jbig2/symbols-arith.jb2", &page);
  std::string stream = segment(0, 48, pageInfo(96, 48));
  // A small dictionary of 2 empty symbols: heights and widths from noise do the rest.
  stream += segment(1, 0, dictHeader(2, 2) + noise(64, 3));
  for (uint32_t seed : {4u, 5u, 6u})
    stream += segment(
        2, 6, regionInfo(96, 48) + std::string("\x00\x10", 2) + be32(0xFFFFFFFF) + noise(120, seed),
        {1});
  decodeJbig2(stream);
  // The hand-made text region with its count raised to 0xFFFFFFFF: the data end in an
  // out-of-band delta S, after which only filler follows.
  // Its flags: two strips, top-left corner, S offset 1.
  size_t at = page.find(std::string("\x04\x14", 2) + be32(14));
  ASSERT_NE(at, std::string::npos);
  page.replace(at + 2, 4, be32(0xFFFFFFFF));
  decodeJbig2(page);
}

TEST(JBIG2HostileChild, LongFormReferenceCount) {
  if (!isChild()) GTEST_SKIP() << "runs in the child process";
  std::string page = segment(0, 48, pageInfo(16, 2));
  // Count 2^29 - 1 in the long form, then little data.
  page += be32(1) + std::string("\x06\xff\xff\xff\xff", 5) + noise(4096, 7);
  Jbig2Result r = decodeJbig2(page);
  EXPECT_EQ(r.data, std::string(4, '\xff'));
}

TEST(JBIG2HostileChild, HugeHalftoneGrid) {
  if (!isChild()) GTEST_SKIP() << "runs in the child process";
  std::string page = segment(0, 48, pageInfo(64, 64));
  page += segment(1, 16, std::string("\x00\x04\x04", 3) + be32(3) + noise(100, 8));
  page += segment(2, 22,
                  regionInfo(64, 64) + std::string(1, '\0') + be32(65535) + be32(65535) + be32(0) +
                      be32(0) + std::string("\x04\x00\x00\x00", 4) + noise(100, 9),
                  {1});
  Jbig2Result r = decodeJbig2(page);
  EXPECT_EQ(r.messages, std::vector<std::string>{"Bad grid size in JBIG2 halftone segment"});
}

TEST(JBIG2HostileChild, GiantCorpusPages) {
  if (!isChild()) GTEST_SKIP() << "runs in the child process";
  std::string path = QUENDRA_SHARED_DIR "/corpus/pdfjs/bomb_giant.pdf";
  if (findProgram("qpdf").empty() || !std::filesystem::exists(path))
    GTEST_SKIP() << "corpus or qpdf missing";
  for (int object : {6, 7, 8}) {
    std::string raw;
    ASSERT_TRUE(runProgram(
        {findProgram("qpdf"), "--show-object=" + std::to_string(object), "--raw-stream-data", path},
        &raw));
    EXPECT_TRUE(decodeJbig2(raw).data.empty());
  }
}

TEST(JBIG2Hostile, NoAllocationAboveTheLimit) {
  if (isChild()) GTEST_SKIP() << "the parent test";
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e)
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(*e);
  const char *asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                "max_allocation_size_mb=160:allocator_may_return_null=0");
  env.push_back(std::string(kChildFlag) + "=1");
  std::vector<char *> envp, argv;
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=JBIG2HostileChild.*";
  argv.push_back(self.data());
  argv.push_back(filter.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

} // namespace
