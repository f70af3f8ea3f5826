// Prints the tables that the conversion's page analysis finds on every page of a PDF file, as
// JSON on standard output (read by tools/measure_tables.py):
//
//   table_dump FILE.pdf [--owner PASSWORD] [--user PASSWORD]
//
// {"file": ..., "pages": [{"page": 1, "width": ..., "height": ..., "tables": [{"x", "y",
//  "width", "height", "valid", "rowCount", "columnCount", "cells": [{"x0", "y0", "x1", "y1",
//  "row", "column", "rowSpan", "columnSpan", "mergeFirst", "mergeContinue", "hasFill",
//  "fillColor", "borderColor", "texts": [...]}]}]}]}
//
// Exit status: 0 printed, 1 wrong arguments, 2 the document did not open, 3 the conversion
// passes are not available.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/PageAnalysis.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"

namespace {

std::string number(double v) {
  if (!(v == v) || v > 1e300 || v < -1e300) {
    return "null";
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string quoted(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char *boolean(bool b) {
  return b ? "true" : "false";
}

std::string cellJson(const KvPdfTableCell &c) {
  std::string s =
      "{\"x0\": " + number(c.x0) + ", \"y0\": " + number(c.y0) + ", \"x1\": " + number(c.x1) +
      ", \"y1\": " + number(c.y1) + ", \"row\": " + std::to_string(c.row) +
      ", \"column\": " + std::to_string(c.column) + ", \"rowSpan\": " + std::to_string(c.rowSpan) +
      ", \"columnSpan\": " + std::to_string(c.columnSpan) +
      ", \"mergeFirst\": " + boolean(c.mergeFirst) +
      ", \"mergeContinue\": " + boolean(c.mergeContinue) + ", \"hasFill\": " + boolean(c.hasFill) +
      ", \"fillColor\": " + std::to_string(c.fillColor) +
      ", \"borderColor\": " + std::to_string(c.borderColor) + ", \"texts\": [";
  for (size_t i = 0; i < c.texts.size(); ++i) {
    s += (i ? ", " : "") + quoted(c.texts[i]->text);
  }
  return s + "]}";
}

std::string tableJson(const KvPdfTable &t) {
  std::string s = "{\"x\": " + number(t.x) + ", \"y\": " + number(t.y) +
                  ", \"width\": " + number(t.width) + ", \"height\": " + number(t.height) +
                  ", \"valid\": " + boolean(t.valid) +
                  ", \"rowCount\": " + std::to_string(t.rowCount) +
                  ", \"columnCount\": " + std::to_string(t.columnCount) + ", \"cells\": [";
  for (size_t i = 0; i < t.cells.size(); ++i) {
    s += (i ? ",\n     " : "\n     ") + cellJson(t.cells[i]);
  }
  return s + "]}";
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.pdf [--owner PASSWORD] [--user PASSWORD]\n", argv[0]);
    return 1;
  }
  std::string path = argv[1], owner, user;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc || (std::strcmp(argv[i], "--owner") && std::strcmp(argv[i], "--user"))) {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
      return 1;
    }
    (std::strcmp(argv[i], "--owner") == 0 ? owner : user) = argv[i + 1];
  }

  // The configuration the conversion uses: the bundle's character-set file, UTF-8 text.
  std::string configFile = std::string(QUENDRA_RESOURCE_DIR) + "/textencode.bundle/charset.config";
  GlobalConfig config(configFile.c_str());
  config.assignTextEncoding("UTF-8");
  config.assignErrQuiet(true);
  globalConfig = &config;

  KvPdf model;
  std::string message;
  DocumentAnalysis result = analyseDocument(path, owner, user, &model, &message);
  globalConfig = nullptr;
  if (result != DocumentAnalysis::kDone) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), message.c_str());
    return result == DocumentAnalysis::kRefused ? 2 : 3;
  }

  std::string out = "{\"file\": " + quoted(path) + ", \"pages\": [";
  for (size_t p = 0; p < model.pages.size(); ++p) {
    const KvPdfPage *page = model.pages[p];
    out += std::string(p ? ",\n " : "\n ") + "{\"page\": " + std::to_string(p + 1) +
           ", \"width\": " + number(page->width) + ", \"height\": " + number(page->height) +
           ", \"tables\": [";
    for (size_t t = 0; t < page->tables.size(); ++t) {
      out += (t ? ",\n   " : "\n   ") + tableJson(page->tables[t]);
    }
    out += "]}";
  }
  out += "]}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
