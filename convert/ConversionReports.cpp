/*
 * Counts the reports made during a conversion and turns them into text. One mutex-guarded
 * collection, shared by the whole process, takes reports between a start and a stop and merges
 * equal texts. Readers get a copy of it, which the line functions format without touching the
 * shared state.
 */
#include "convert/ConversionReports.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

class Collection {
public:
  void start() {
    std::lock_guard<std::mutex> guard(lock);
    collecting = true;
    counts[0].clear();
    counts[1].clear();
    // Emptied together with the maps, whose stored positions would otherwise point past the end of
    // the new lists.
    held = CollectedReports();
  }
  void stop() {
    std::lock_guard<std::mutex> guard(lock);
    collecting = false;
  }
  void add(ReportKind kind, const char *text) {
    std::lock_guard<std::mutex> guard(lock);
    if (!collecting) {
      return;
    }
    // Also the index into counts: 1 for errors, 0 for everything else.
    const bool error = kind == ReportKind::kError;
    ++held.total;
    auto &list = error ? held.errors : held.diagnostics;
    // The position is taken before the append, and emplace keeps an existing entry: for A, B, A
    // the second A finds 0 and raises that count to 2.
    auto [found, added] = counts[error].emplace(text, list.size());
    if (added) {
      list.emplace_back(text, 1);
    } else {
      ++list[found->second].second;
    }
  }
  CollectedReports collected() {
    std::lock_guard<std::mutex> guard(lock);
    return held;
  }

private:
  std::mutex lock;
  bool collecting = false;
  CollectedReports held;
  // Per kind (errors, the others): a text's place in its list.
  std::map<std::string, std::size_t> counts[2];
};

Collection &collection() {
  static Collection reports;
  return reports;
}

} // namespace

void collectReport(ReportKind kind, const char *text) { collection().add(kind, text); }

void startCollectingReports() { collection().start(); }

void stopCollectingReports() { collection().stop(); }

CollectedReports collectedReports() { return collection().collected(); }

std::string reportLine(const std::string &text, int count) {
  return count > 1 ? text + " (" + std::to_string(count) + " times)" : text;
}

std::vector<std::string> reportLines(const CollectedReports &reports) {
  std::vector<std::string> lines;
  for (const auto *list : {&reports.errors, &reports.diagnostics}) {
    for (const auto &[text, count] : *list) {
      lines.push_back(reportLine(text, count));
    }
  }
  return lines;
}

std::string problemCountText(int problems) {
  return "converted with " + std::to_string(problems) + (problems == 1 ? " problem" : " problems");
}

std::string shortenedReportLines(const std::vector<std::string> &lines, std::size_t maxLines,
                                 std::size_t maxLineBytes) {
  std::string text;
  const std::size_t shown = std::min(lines.size(), maxLines);
  for (std::size_t i = 0; i < shown; ++i) {
    std::string line = lines[i];
    if (line.size() > maxLineBytes) {
      // The cut counts bytes before the dots, so a shortened line can reach maxLineBytes + 3. With
      // a limit of 5 inside a two-byte character starting at 4, 4 bytes stay.
      std::size_t cut = maxLineBytes;
      // Back to the start of a UTF-8 character.
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
        --cut;
      }
      line = line.substr(0, cut) + "...";
    }
    text += (i ? "\n" : "") + line;
  }
  if (lines.size() > shown) {
    // With maxLines 0 this is the only line, so no newline precedes it.
    text += (shown ? "\n" : "") + ("... and " + std::to_string(lines.size() - shown) + " more");
  }
  return text;
}
