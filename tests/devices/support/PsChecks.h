// Checks of the PostScript device's output without an interpreter: executable names against
// the operators of the language level and the output's own definitions, and the document
// structuring comments.
#ifndef QUENDRA_TESTS_DEVICES_SUPPORT_PSCHECKS_H
#define QUENDRA_TESTS_DEVICES_SUPPORT_PSCHECKS_H

#include <set>
#include <string>
#include <vector>

#include "devices/PSOutputDev.h"
#include "fonts/GlobalConfig.h"
#include "devices/support/PsTokenizer.h"

// Executable names of the output that are neither operators of the level (1 to 3) nor defined
// by the output itself (a literal name anywhere counts as defined), nor tested with "where".
std::set<std::string> undefinedNames(const std::vector<PsToken> &tokens, int level);
std::string joinNames(const std::set<std::string> &names);

// The structuring comments of an output in the mode (outside the tokenizer's data sections):
// the first line of the mode; document and EPS: the header up to "%%EndComments", then
// "%%BeginProlog", "%%EndProlog", "%%BeginSetup", "%%EndSetup" once each in that order,
// "%%Trailer" after the pages, "%%EOF" as the last line, and each "(atend)" header answered
// in the trailer (a form's trailer answers none); document mode only: `pages` pages "%%Page: label n" with n = 1, 2, ..., each
// with "%%BeginPageSetup", "%%EndPageSetup" and "%%PageTrailer", and "%%Pages:" giving their
// number; no pages in the other modes (EPS ends its page with "%%PageTrailer"); resources paired and not nested; no comment line over
// 255 bytes. Empty when well formed, else the first fault.
std::string checkStructure(const std::string &text, const PsTokenizeResult &tokens,
                           PsOutputMode mode, int pages);

// Every check of one output at a language level of the device (kPsLevel1 ...): tokenizer,
// names, structure, and no FlateDecode below level 3. Empty when it passes, else one line per
// fault.
std::string checkOutput(const std::string &text, int psLevel, PsOutputMode mode, int pages);

#endif
