// The page list a user types ("1,3-5") and the canonical range of a conversion request.
#ifndef QUENDRA_CONVERT_PAGERANGE_H
#define QUENDRA_CONVERT_PAGERANGE_H

#include <string>

// Checks the form of a typed page list, without a page count: pieces separated by "," are
// pages or ranges "first-last" (first not above last; parts after the second must be pages
// too but add none), written with digits only, no leading zero and no page 0; no page may be
// named twice. False with *error set to what is wrong.
bool checkPageListSyntax(const std::string &text, std::string *error);

// The highest page a list of valid form names; 0 for a list of another form.
int highestListedPage(const std::string &text);

// Checks the typed page list against a page count: a list of valid form whose pages all lie
// within 1 to total. True with *range set to the pages in ascending order, each followed by ","
// ("3,1" gives "1,3,"); false for an invalid list (*range unchanged).
bool CheckInputSelectPages(const std::string &text, int total, std::string *range);

// The highest page of a canonical range ("1,3,"); 0 for an empty one.
int highestRangePage(const std::string &range);

// Why a page list does not fit a document: "page 22 is beyond its 2 pages" ("1 page").
std::string pageBeyondCause(int page, int pageCount);

#endif
