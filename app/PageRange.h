// The page list a user types ("1,3-5") and the canonical range of a conversion request.
#ifndef QUENDRA_APP_PAGERANGE_H
#define QUENDRA_APP_PAGERANGE_H

#include <string>

// Checks the typed page list against a page count: pieces separated by "," are pages or ranges
// "first-last" of pages 1 to total, written with digits only and no leading zero; no page may be
// named twice. True with *range set to the pages in ascending order, each followed by ","
// ("3,1" gives "1,3,"); false for an invalid list (*range unchanged).
bool CheckInputSelectPages(const std::string &text, int total, std::string *range);

#endif
