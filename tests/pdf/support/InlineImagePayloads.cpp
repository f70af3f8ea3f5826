/*
 * Loads encoded sample images and wraps them in inline-image operators to test where a reader
 * finds the end of the data. inlineImageCasesLost drives the rest, passing each payload with each
 * padding length to the caller's check. Nothing is cached, so each load reads the files again.
 */
#include "InlineImagePayloads.h"

#include "PdfTestFiles.h"

#include <sstream>

std::vector<InlineImagePayload> inlineImagePayloads() {
  const std::string dir = std::string(QUENDRA_TEST_DATA) + "/inline_images/";
  std::istringstream index(readFile(dir + "INDEX.tsv"));
  std::vector<InlineImagePayload> out;
  std::string line;
  while (std::getline(index, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      continue;
    }
    const std::string file = line.substr(0, tab);
    InlineImagePayload payload;
    payload.name = file.substr(0, file.rfind('.'));
    payload.entries = line.substr(tab + 1);
    payload.data = readFile(dir + file);
    // One empty or unreadable payload voids the whole list, so a partial set cannot pass for a
    // full one.
    if (payload.data.empty()) {
      return {};
    }
    out.push_back(payload);
  }
  return out;
}

std::string inlineImageOperators(const InlineImagePayload &payload, int spaces) {
  // An array of characters, not a string: sizeof counts exactly nine, including the NUL in the
  // middle.
  static const char kWhiteSpace[] = {'\n', ' ', '\r', '\t', '\f', ' ', '\0', '\r', '\n'};
  std::string out = "BI " + payload.entries + " ID " + payload.data;
  for (int i = 0; i < spaces; ++i) {
    out += kWhiteSpace[i % sizeof kWhiteSpace];
  }
  return out + "EI";
}

std::vector<std::string>
inlineImageCasesLost(const std::function<bool(const std::string &image)> &keepsTheRest) {
  const std::vector<InlineImagePayload> payloads = inlineImagePayloads();
  if (payloads.empty()) {
    return {"no payloads"};
  }
  std::vector<std::string> lost;
  for (const InlineImagePayload &payload : payloads) {
    for (int spaces = 0; spaces <= 8; ++spaces) {
      if (!keepsTheRest(inlineImageOperators(payload, spaces))) {
        lost.push_back(payload.name + " " + std::to_string(spaces));
      }
    }
  }
  return lost;
}
