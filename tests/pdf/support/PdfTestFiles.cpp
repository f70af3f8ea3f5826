/*
 * Writes small PDF files as strings and opens documents from memory. Both builders append objects
 * one after another, note the output size before each as its offset, and write the cross-reference
 * data last, when the offsets are known. buildClassicPdf writes a text table, while
 * ObjectStreamPdf::build writes a binary one that can also point into object streams. Object 1 has
 * to be the catalog, because both name it as the root. The results can be passed to openFromBytes,
 * whose holder keeps bytes and document together.
 */
#include "PdfTestFiles.h"

#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

std::string buildClassicPdf(const PdfObjects &objects, const std::string &trailerExtra) {
  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::map<int, size_t> offsets;
  int maxNum = 0;
  for (const auto &o : objects) {
    // Taken before the object is appended. The header is 15 bytes long, so the first object gets
    // offset 15.
    offsets[o.first] = out.size();
    out += std::to_string(o.first) + " 0 obj\n" + o.second + "\nendobj\n";
    if (o.first > maxNum) maxNum = o.first;
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(maxNum + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (int i = 1; i <= maxNum; ++i) {
    auto it = offsets.find(i);
    if (it == offsets.end()) {
      // Numbers missing from the map still need a row, since a row's position in the table is its
      // object number.
      out += "0000000000 65535 f \n";
    } else {
      // Classic entries must be exactly 20 bytes, hence the zero padding and the space before the
      // newline.
      snprintf(line, sizeof(line), "%010zu 00000 n \n", it->second);
      out += line;
    }
  }
  out += "trailer\n<< /Size " + std::to_string(maxNum + 1) + " /Root 1 0 R" + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string ObjectStreamPdf::build() const {
  std::string out = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
  // number -> (type, field 2, field 3)
  std::map<int, std::pair<int, std::pair<unsigned long long, unsigned long long>>> rows;
  int maxNum = 0;
  for (const auto &[number, body] : inFile) {
    rows[number] = {1, {out.size(), 0}};
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    maxNum = std::max(maxNum, number);
  }
  for (const ObjectStreamSpec &spec : streams) {
    std::string header, data;
    for (size_t i = 0; i < spec.objects.size(); ++i) {
      const auto &[number, body] = spec.objects[i];
      // Offsets count from the end of the header, where /First points. Bodies "<<>>" and "null"
      // numbered 5 and 6 give the header "5 0 6 5 " and /First 8.
      header += std::to_string(number) + " " + std::to_string(data.size()) + " ";
      data += body + "\n";
      rows[number] = {2, {static_cast<unsigned long long>(spec.number), i}};
      maxNum = std::max(maxNum, number);
    }
    rows[spec.number] = {1, {out.size(), 0}};
    out += std::to_string(spec.number) + " 0 obj\n<< /Type /ObjStm /N " +
           std::to_string(spec.objects.size()) + " /First " + std::to_string(header.size()) +
           " /Length " + std::to_string(header.size() + data.size()) + " >>\nstream\n" + header +
           data + "\nendstream\nendobj\n";
    maxNum = std::max(maxNum, spec.number);
  }
  // Runs after the streams are written so that it replaces their rows; the stream contents stay as
  // they are.
  for (const auto &[number, where] : recorded) {
    rows[number] = {2,
                    {static_cast<unsigned long long>(where.first),
                     static_cast<unsigned long long>(where.second)}};
    maxNum = std::max(maxNum, number);
  }
  const int xrefNum = maxNum + 1;
  // The table lists itself. Nothing is appended to out before xrefAt is taken, so both hold the
  // same offset.
  rows[xrefNum] = {1, {out.size(), 0}};
  std::string entries;
  // Writes the high byte first and drops bits that do not fit: 300 becomes 1, 44 in two bytes but
  // just 44 in one.
  auto field = [&entries](unsigned long long value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
      entries += static_cast<char>((value >> shift) & 0xff);
    }
  };
  for (int n = 0; n <= xrefNum; ++n) {
    auto it = rows.find(n);
    const int type = it == rows.end() ? 0 : it->second.first;
    field(static_cast<unsigned long long>(type), 1);
    field(it == rows.end() ? 0 : it->second.second.first, 4);
    field(it == rows.end() ? (n == 0 ? 65535 : 0) : it->second.second.second, indexBytes);
  }
  const size_t xrefAt = out.size();
  std::string length = " /Length " + std::to_string(entries.size());
  if (xrefLength) {
    length = xrefLength->empty() ? "" : " /Length " + *xrefLength;
  }
  out += std::to_string(xrefNum) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xrefNum + 1) +
         " /W [1 4 " + std::to_string(indexBytes) + "] /Root 1 0 R" + length + " >>\nstream\n" +
         entries + "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
  return out;
}

size_t offsetOf(const std::string &data, const std::string &needle) {
  return data.find(needle);
}

// Defined here because unique_ptr needs the complete PdfDocument type to delete it. The document
// goes before the bytes its stream was built on.
OpenedDocument::~OpenedDocument() {
  doc.reset();
}

std::unique_ptr<OpenedDocument> openFromBytes(const std::string &data, const char *owner,
                                              const char *user) {
  auto opened = std::make_unique<OpenedDocument>();
  // Copied into the heap-held object before its address is taken, so the pointer stays valid when
  // the caller moves the returned holder.
  opened->bytes = data;
  PdfObject none;
  none.initNull();
  MemStream *stream =
      new MemStream(opened->bytes.data(), 0, (unsigned int)opened->bytes.size(), &none);
  // A null password stays null, distinct from an empty one. Both objects are freed on return,
  // after the constructor has used them.
  std::unique_ptr<ByteString> ownerPw(owner ? new ByteString(owner) : nullptr);
  std::unique_ptr<ByteString> userPw(user ? new ByteString(user) : nullptr);
  opened->doc = std::make_unique<PdfDocument>(stream, ownerPw.get(), userPw.get());
  // Returned even if the document failed to open; callers must check its state.
  return opened;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
