/*
 * Gives map tests a temporary directory, a configuration made current through globalConfig, and
 * readers for tab-separated CID tables. ScopedConfig writes its text into a TempDir, loads it and
 * points the encoding bundle there, so files a test writes into that directory sit where the
 * configuration looks. The table code turns one column into a code-to-CID map, or writes a
 * CID-to-Unicode file with one line per CID.
 */
#include "fonts/support/MapTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "fonts/GlobalConfig.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "quendra-maps-XXXXXX").string();
  // mkdtemp fills in the template in place; on failure the path stays empty, which the destructor
  // checks before removing anything.
  path = mkdtemp(templ.data()) ? templ : std::string();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path.empty()) {
    // The error_code form reports failure without throwing, as a destructor must not throw.
    fs::remove_all(path, ec);
  }
}

std::string TempDir::write(const std::string &name, const std::string &content) const {
  std::string p = path + "/" + name;
  fs::create_directories(fs::path(p).parent_path());
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

ScopedConfig::ScopedConfig(const TempDir &dir, const std::string &configText) {
  // The name is fixed, so a second configuration in the same directory overwrites the first one's
  // file.
  std::string file = dir.write("quendra-test.conf", configText);
  config = new GlobalConfig(file.c_str());
  config->encodingBundleDir = dir.path + "/";
  globalConfig = config;
}

ScopedConfig::~ScopedConfig() {
  delete config;
}

std::string cmapResourcesDir() {
  std::string dir = std::string(QUENDRA_SHARED_DIR) + "/data/cmap-resources";
  std::error_code ec;
  return fs::is_directory(dir, ec) ? dir : std::string();
}

namespace {

// Adjacent tabs give an empty field, but a trailing tab gives none: "a\t" yields one field. Rows
// can therefore be shorter than the header, and callers check the size before indexing.
std::vector<std::string> splitTabs(const std::string &line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) {
    out.push_back(field);
  }
  return out;
}

// First value of a cell such as "00a0,0020" or "3001v"; false for "*".
bool firstValue(const std::string &cell, unsigned int *value) {
  if (cell.empty() || cell == "*") {
    return false;
  }
  std::string first = cell.substr(0, cell.find(','));
  // Vertical forms are accepted here with their mark dropped, so "3001v" gives 0x3001;
  // cid2codeColumn skips them instead.
  if (!first.empty() && first.back() == 'v') {
    first.pop_back();
  }
  char *end = nullptr;
  unsigned long v = strtoul(first.c_str(), &end, 16);
  if (end == first.c_str()) {
    return false;
  }
  *value = static_cast<unsigned int>(v);
  return true;
}

struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// The first line that is neither empty nor a # comment becomes the header. The table must be
// passed in empty, or that line would be stored as a row.
bool readTable(const std::string &path, Table *table) {
  std::ifstream in(path);
  if (!in) {
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    if (table->header.empty()) {
      table->header = splitTabs(line);
    } else {
      table->rows.push_back(splitTabs(line));
    }
  }
  return !table->header.empty();
}

int columnIndex(const Table &table, const std::string &suffix) {
  for (size_t i = 0; i < table.header.size(); ++i) {
    const std::string &h = table.header[i];
    // The length test also keeps the subtraction in compare from wrapping. "UniGB-UTF32" matches
    // the suffix "-UTF32".
    if (h.rfind("Uni", 0) == 0 && h.size() > suffix.size() &&
        h.compare(h.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

} // namespace

std::map<unsigned int, unsigned int> cid2codeColumn(const std::string &cid2codePath,
                                                    const std::string &column) {
  // Codes map to CIDs here, the reverse of the table's direction, so a code listed more than once
  // has no single answer and is dropped.
  std::map<unsigned int, unsigned int> result;
  std::map<unsigned int, int> seen;
  Table table;
  if (!readTable(cid2codePath, &table)) {
    return result;
  }
  int col = -1;
  for (size_t i = 0; i < table.header.size(); ++i) {
    if (table.header[i] == column) {
      col = static_cast<int>(i);
    }
  }
  if (col < 0) {
    return result;
  }
  for (const auto &row : table.rows) {
    if (static_cast<int>(row.size()) <= col) {
      continue;
    }
    // CIDs are decimal, while the codes in the cells are hexadecimal.
    unsigned int cid = static_cast<unsigned int>(strtoul(row[0].c_str(), nullptr, 10));
    std::stringstream cell(row[static_cast<size_t>(col)]);
    std::string item;
    while (std::getline(cell, item, ',')) {
      if (item.empty() || item == "*" || item.back() == 'v') {
        continue; // vertical forms belong to the -V maps
      }
      unsigned int code = static_cast<unsigned int>(strtoul(item.c_str(), nullptr, 16));
      ++seen[code];
      result[code] = cid;
    }
  }
  // Done after all rows, when the counts are final: a code listed under CIDs 1 and 231 is removed
  // altogether, not left with the later CID.
  for (const auto &s : seen) {
    if (s.second > 1) {
      result.erase(s.first);
    }
  }
  return result;
}

int writeCidToUnicodeFile(const std::string &cid2codePath, const std::string &outPath) {
  Table table;
  if (!readTable(cid2codePath, &table)) {
    return 0;
  }
  int ucs2 = columnIndex(table, "-UCS2");
  int utf32 = columnIndex(table, "-UTF32");
  std::vector<unsigned int> values;
  for (const auto &row : table.rows) {
    if (row.empty()) {
      continue;
    }
    size_t cid = strtoul(row[0].c_str(), nullptr, 10);
    // Line position stands for the CID, so gaps are filled with 0: CIDs 0 and 3 alone still give
    // four lines.
    if (values.size() <= cid) {
      values.resize(cid + 1, 0);
    }
    unsigned int u = 0;
    // The UCS2 column is preferred, and UTF32 is read only if that column is absent, short or
    // without a value.
    if (!(ucs2 >= 0 && static_cast<int>(row.size()) > ucs2 &&
          firstValue(row[static_cast<size_t>(ucs2)], &u)) &&
        !(utf32 >= 0 && static_cast<int>(row.size()) > utf32 &&
          firstValue(row[static_cast<size_t>(utf32)], &u))) {
      u = 0;
    }
    values[cid] = u;
  }
  fs::create_directories(fs::path(outPath).parent_path());
  std::ofstream out(outPath);
  char buf[16];
  for (unsigned int u : values) {
    // Four digits is a minimum: 0x20 prints as 0020 and 0x20000 as 20000.
    snprintf(buf, sizeof(buf), "%04x\n", u);
    out << buf;
  }
  return out ? static_cast<int>(values.size()) : 0;
}
