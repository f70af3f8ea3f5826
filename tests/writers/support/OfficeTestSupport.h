// Helpers of the Office package tests: small files, the entry names of a ZIP archive read from
// its central directory, and hand-made model pages. Scratch folders: ScratchDir of
// RtfTestSupport.h.
#ifndef QUENDRA_TESTS_WRITERS_SUPPORT_OFFICETESTSUPPORT_H
#define QUENDRA_TESTS_WRITERS_SUPPORT_OFFICETESTSUPPORT_H

#include <string>
#include <vector>

#include "model/KvPdf.h"
#include "writers/support/RtfTestSupport.h"

// Writes the bytes, creating the folders above the file.
bool writeTextFile(const std::string &path, const std::string &bytes);

// An executable shell script (a stand-in for a program).
std::string writeScript(const std::string &path, const std::string &body);

// Entry names of the archive in central-directory order; empty when it is no ZIP archive.
// `methods`, when given, receives each entry's compression method (0 stored, 8 deflated).
std::vector<std::string> zipEntryNames(const std::string &path,
                                       std::vector<int> *methods = nullptr);

// Entries of the folder (not recursive), empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string &path);

// How often the piece occurs in the text (overlaps counted).
int countOf(const std::string &text, const std::string &piece);

// A page of the size appended to the model (which owns it).
KvPdfPage *addPage(KvPdf &model, double width, double height);

// A picture placed on the page (which owns it).
KvPdfImage *addImage(KvPdfPage &page, const std::string &path, double x, double y, double width,
                     double height);

#endif
