/*
 * Builds lists of outline entries from chained dictionaries, one level at a time. The tree
 * constructor reads the top level; an entry decodes its title and its destination or action at
 * once, but keeps First, Last and Next unresolved, so a child level is read when readChildren asks
 * for it. readItemList steps along a level through the Next value that the entry constructor
 * stored. deleteItemList frees a level and, through the entry destructor, the levels read below
 * it.
 */
#include "pdf/Outline.h"

#include "pdf/ByteString.h"
#include "pdf/Link.h"
#include "pdf/Memory.h"
#include "pdf/PtrList.h"
#include "pdf/XrefTable.h"

#include <unordered_set>

unsigned int pdfDocEncodingToUnicode(unsigned char c) {
  // 0x18-0x1F: spacing accents.
  static const unsigned short accents[8] = {0x02d8, 0x02c7, 0x02c6, 0x02d9,
                                            0x02dd, 0x02db, 0x02da, 0x02dc};
  // 0x80-0x9E: typographic punctuation and letters of Latin Extended.
  static const unsigned short high[31] = {
      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203a, 0x2212,
      0x2030, 0x201e, 0x201c, 0x201d, 0x2018, 0x2019, 0x201a, 0x2122, 0xfb01, 0xfb02, 0x0141,
      0x0152, 0x0160, 0x0178, 0x017d, 0x0131, 0x0142, 0x0153, 0x0161, 0x017e};
  // Bytes outside these cases and the two tables map to themselves: 0x41 stays 0x41, while 0x80
  // gives high[0], 0x2022.
  if (c < 0x18 || c == 0x7f || c == 0x9f || c == 0xad) return 0;
  if (c < 0x20) return accents[c - 0x18];
  if (c >= 0x80 && c <= 0x9e) return high[c - 0x80];
  if (c == 0xa0) return 0x20ac;
  return c;
}

//------------------------------------------------------------------------
// OutlineTree
//------------------------------------------------------------------------

OutlineTree::OutlineTree(const PdfObject *outlines, XrefTable *xref) : entries(nullptr) {
  if (!outlines->isDict()) return;
  PdfObject first, last;
  // Fetched raw because readItemList needs the references themselves: it starts only from a
  // reference and compares reference numbers to find the end.
  outlines->dictGetRaw("First", &first);
  outlines->dictGetRaw("Last", &last);
  entries = OutlineEntry::readItemList(&first, &last, xref);
}

OutlineTree::~OutlineTree() {
  OutlineEntry::deleteItemList(entries);
}

//------------------------------------------------------------------------
// OutlineEntry
//------------------------------------------------------------------------

PtrList *OutlineEntry::readItemList(const PdfObject *firstItem, const PdfObject *lastItem,
                                    XrefTable *xref) {
  PtrList *list = new PtrList();
  // References already read: a "Next" chain that comes back to one of them
  // (and so never reaches "Last") ends here.
  std::unordered_set<int> seen;
  PdfObject current;
  firstItem->copyTo(&current);
  while (current.isRef()) {
    // Only the object number counts here, so a second reference to the same number ends the list
    // whatever its generation.
    if (!seen.insert(current.refNumber()).second) break;
    PdfObject dict;
    current.resolve(xref, &dict);
    // An item that is not a dictionary ends the level; the entries read before it are kept.
    if (!dict.isDict()) break;
    OutlineEntry *entry = new OutlineEntry(dict.dictValue(), xref);
    list->add(entry);
    // When Last is not a reference this never matches, and the list runs until Next is not a
    // reference or repeats.
    if (lastItem->isRef() && current.refNumber() == lastItem->refNumber() &&
        current.refGeneration() == lastItem->refGeneration()) {
      break;
    }
    entry->next.copyTo(&current);
  }
  return list;
}

void OutlineEntry::deleteItemList(PtrList *list) {
  if (!list) return;
  for (int i = 0; i < list->count(); ++i)
    delete (OutlineEntry *)list->itemAt(i);
  delete list;
}

OutlineEntry::OutlineEntry(PdfDict *dict, XrefTable *xrefA)
    : xref(xrefA), title(nullptr), titleLen(0), linkAction(nullptr), initiallyOpen(false),
      kids(nullptr) {
  PdfObject titleObj;
  dict->getResolved("Title", &titleObj);
  if (titleObj.isString()) {
    const ByteString *s = titleObj.stringValue();
    const unsigned char *p = (const unsigned char *)s->chars();
    int n = s->length();
    // A title starting with FE FF holds big-endian 16-bit units. FE FF 00 41 has n = 4, so
    // titleLen is 1 and title[0] is 0x41; an odd last byte is dropped.
    if (n >= 2 && p[0] == 0xfe && p[1] == 0xff) {
      titleLen = (n - 2) / 2;
      title = (unsigned int *)memAllocArray(titleLen, sizeof(unsigned int));
      for (int i = 0; i < titleLen; ++i) {
        title[i] = ((unsigned int)p[2 + 2 * i] << 8) | p[3 + 2 * i];
      }
    } else {
      titleLen = n;
      title = (unsigned int *)memAllocArray(titleLen, sizeof(unsigned int));
      for (int i = 0; i < titleLen; ++i)
        title[i] = pdfDocEncodingToUnicode(p[i]);
    }
  }

  PdfObject dest;
  // Dest wins: A is looked at only when Dest is null.
  if (!dict->getResolved("Dest", &dest)->isNull()) {
    linkAction = LinkAction::fromDestination(&dest);
  } else {
    PdfObject actionObj;
    if (!dict->getResolved("A", &actionObj)->isNull()) {
      linkAction = LinkAction::fromActionDictionary(&actionObj, nullptr);
    }
  }

  dict->getRaw("First", &first);
  dict->getRaw("Last", &last);
  dict->getRaw("Next", &next);
  PdfObject count;
  dict->getResolved("Count", &count);
  initiallyOpen = count.isInt() && count.intValue() > 0;
}

OutlineEntry::~OutlineEntry() {
  deleteItemList(kids);
  memFree(title);
  delete linkAction;
}

void OutlineEntry::readChildren() {
  // readItemList returns a list even when it finds no entry, so a childless entry is not read
  // again.
  if (!kids) kids = readItemList(&first, &last, xref);
}
