/*
 * Reads the document catalog once, at construction, and keeps what later lookups need. read()
 * loads the catalog dictionary, sizes two parallel arrays (pages and their references, indexed by
 * page number minus one) and hands the top node to walkPageTree(). That walk recurses depth first,
 * passing inherited attributes down and the running page total through its argument and return
 * value. Named destinations are looked up in the "Dests" dictionary first and then by descending
 * the name tree. The object owns the pages, both arrays and the base URI text, which release()
 * frees.
 */
#include "pdf/DocCatalog.h"

#include "base/ErrorReport.h"
#include "pdf/ByteString.h"
#include "pdf/Link.h"
#include "pdf/Memory.h"
#include "pdf/PdfPage.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Page trees and name trees are walked recursively. Real trees are a few
// levels deep; a deeper one is damage (or an attempt to exhaust the stack).
const int kMaxTreeDepth = 256;

// Slots added when the page arrays are full.
const int kPageGrowth = 32;

// Converting a double outside the int range is undefined behaviour, so such values are clamped
// first: 1e12 gives INT_MAX, while 3.9 gives 3 and -2.7 gives -2.
int truncateToInt(double v) {
  if (v >= (double)INT_MAX) return INT_MAX;
  if (v <= (double)INT_MIN) return INT_MIN;
  return (int)v;
}

} // namespace

DocCatalog::DocCatalog(XrefTable *xrefA)
    : xref(xrefA), pages(nullptr), pageRefs(nullptr), numPages(0), pagesCapacity(0),
      baseUriText(nullptr), okFlag(true) {
  // read() can return before it reaches these two entries, and lookupNamedDest() tests both of
  // them.
  dests.initNull();
  nameTree.initNull();
  // A failed allocation frees the pages read so far.
  try {
    read();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the arrays have to be
    // freed here.
    release();
    throw;
  }
}

// Each early return clears okFlag and leaves the entries after it unread. The order matters: the
// arrays must exist before the walk starts to fill them.
void DocCatalog::read() {
  PdfObject catDict;
  xref->loadObject(xref->rootNumber(), xref->rootGeneration(), &catDict);
  if (!catDict.isDict()) {
    reportError(-1, "Catalog object is wrong type (%s)", catDict.kindName());
    okFlag = false;
    return;
  }
  // Set before the page tree is checked, so catalogFound() can be true while ok() is false.
  catalogDictFound = true;
  PdfObject pagesDict;
  catDict.dictGetResolved("Pages", &pagesDict);
  if (!pagesDict.isDict()) {
    reportError(-1, "Top-level pages object is wrong type (%s)", pagesDict.kindName());
    okFlag = false;
    return;
  }
  PdfObject countObj;
  pagesDict.dictGetResolved("Count", &countObj);
  if (!countObj.isNumber()) {
    reportError(-1, "Page count in top-level pages object is wrong type (%s)", countObj.kindName());
    okFlag = false;
    return;
  }
  int declared = truncateToInt(countObj.numberValue());

  // The arrays start at the declared count, but a count below 0 or above the
  // number of objects in the file cannot be right: the walk grows them instead.
  const int capacity = std::max(0, std::min(declared, xref->size()));
  // A count of 1000000 in a file with 50 objects gives 50 slots. A negative count gives none, and
  // the first page found makes walkPageTree() allocate.
  if (capacity > 0) {
    pages = (PdfPage **)memAllocArray(capacity, sizeof(PdfPage *));
    // release() deletes each slot up to pagesCapacity, filled or not, so the unused ones must be
    // null.
    for (int i = 0; i < capacity; ++i) {
      pages[i] = nullptr;
    }
    pageRefs = (PageRef *)memAllocArray(capacity, sizeof(PageRef));
    for (int i = 0; i < capacity; ++i) {
      pageRefs[i] = {-1, -1};
    }
    // Set only once both arrays exist: if the second allocation throws, release() sees a capacity
    // of 0 and does not index anything.
    pagesCapacity = capacity;
  }

  PdfObject rootRef;
  // The raw entry is needed here because the resolved dictionary no longer tells its object
  // number. Recording the root lets the walk recognise a kid that leads back to it.
  catDict.dictGetRaw("Pages", &rootRef);
  if (rootRef.isRef()) walkedNodes.insert(rootRef.refNumber());
  // A failed walk gives -1. Pages stored before the failure stay in the arrays until release().
  numPages = walkPageTree(pagesDict.dictValue(), nullptr, 0, 0);
  // A wrong count is only reported; the number of pages actually walked stands and okFlag is
  // untouched.
  if (numPages != declared) {
    reportError(-1, "Page count in top-level pages object is incorrect");
  }

  // From here on the entries are read even when the page walk failed.
  catDict.dictGetResolved("Dests", &dests);
  PdfObject names;
  catDict.dictGetResolved("Names", &names);
  if (names.isDict()) {
    names.dictGetResolved("Dests", &nameTree);
  } else {
    nameTree.initNull();
  }
  PdfObject uri;
  catDict.dictGetResolved("URI", &uri);
  if (uri.isDict()) {
    PdfObject base;
    uri.dictGetResolved("Base", &base);
    // The clone outlives the local object `base`; release() deletes it.
    if (base.isString()) baseUriText = base.stringValue()->clone();
  }
  catDict.dictGetResolved("Metadata", &metadata);
  catDict.dictGetResolved("StructTreeRoot", &structTreeRootObj);
  catDict.dictGetResolved("Outlines", &outlinesObj);
  catDict.dictGetResolved("AcroForm", &acroFormObj);
}

DocCatalog::~DocCatalog() {
  release();
}

// Goes by pagesCapacity and not numPages, because numPages is still 0 when the walk throws and -1
// when it fails. The pointers are reset so that a second call would find nothing to free.
void DocCatalog::release() {
  for (int i = 0; pages && i < pagesCapacity; ++i)
    delete pages[i];
  memFree(pages);
  pages = nullptr;
  memFree(pageRefs);
  pageRefs = nullptr;
  pagesCapacity = 0;
  delete baseUriText;
  baseUriText = nullptr;
}

// Visits the kids in order. pagesSoFar is both the number of pages stored and the index of the
// next free slot; the return value is the new total, or -1 on failure. With two pages stored, a
// subtree of three is entered with 2 and returns 5.
int DocCatalog::walkPageTree(PdfDict *node, const PageAttributes *inherited, int pagesSoFar,
                             int depth) {
  const std::unique_ptr<PageAttributes> attrs(new PageAttributes(inherited, node));
  PdfObject kids;
  node->getResolved("Kids", &kids);
  if (!kids.isArray()) {
    reportError(-1, "Kids object (page %d) is wrong type (%s)", pagesSoFar + 1, kids.kindName());
    okFlag = false;
    return -1;
  }
  for (int i = 0; i < kids.arrayCount(); ++i) {
    // Both forms of the kid are needed: the resolved one for its contents, the raw one for the
    // reference it was reached by.
    PdfObject kid, kidRef;
    kids.arrayGetResolved(i, &kid);
    kids.arrayGetRaw(i, &kidRef);
    // Only a dictionary of type "Page" is a leaf. Other dictionaries are taken as intermediate
    // nodes, so one without a "Kids" array ends the walk with an error.
    if (kid.isDict() && kid.dictValue()->isOfType("Page")) {
      std::unique_ptr<PageAttributes> pageAttrs(new PageAttributes(attrs.get(), kid.dictValue()));
      std::unique_ptr<PdfPage> page(
          new PdfPage(xref, pagesSoFar + 1, kid.dictValue(), pageAttrs.get()));
      pageAttrs.release(); // the page's
      if (!page->ok()) {
        okFlag = false;
        return -1;
      }
      // Reached when the declared count was too small: with 2 declared and 3 present, the third
      // page grows the capacity from 2 to 34.
      if (pagesSoFar >= pagesCapacity) {
        // Keeps the sum below from overflowing an int.
        if (pagesCapacity > INT_MAX - kPageGrowth) {
          okFlag = false;
          return -1;
        }
        int newCapacity = pagesCapacity + kPageGrowth;
        // Either array may grow alone: the capacity counts for both only once both have.
        pages = (PdfPage **)memReallocArray(pages, newCapacity, sizeof(PdfPage *));
        for (int k = pagesCapacity; k < newCapacity; ++k) {
          pages[k] = nullptr;
        }
        pageRefs = (PageRef *)memReallocArray(pageRefs, newCapacity, sizeof(PageRef));
        for (int k = pagesCapacity; k < newCapacity; ++k) {
          pageRefs[k] = {-1, -1};
        }
        pagesCapacity = newCapacity;
      }
      // Ownership moves to the array only after it has grown; had a reallocation thrown, the
      // unique_ptr would have freed the page.
      pages[pagesSoFar] = page.release();
      if (kidRef.isRef()) pageRefs[pagesSoFar] = {kidRef.refNumber(), kidRef.refGeneration()};
      ++pagesSoFar;
    } else if (kid.isDict()) {
      // An intermediate node. A node met a second time (a loop, or a subtree
      // shared by two parents) would make the walk endless or exponential.
      bool repeated = kidRef.isRef() && walkedNodes.count(kidRef.refNumber()) > 0;
      // The root has depth 0, so nodes at depths 0 to 255 are walked and one at 256 is refused.
      if (repeated || depth + 1 >= kMaxTreeDepth) {
        reportError(-1, repeated ? "Loop in page tree (page %d)" : "Page tree too deep (page %d)",
                    pagesSoFar + 1);
        okFlag = false;
        return -1;
      }
      // Recorded before descending, so that a descendant pointing back to this node is caught.
      if (kidRef.isRef()) walkedNodes.insert(kidRef.refNumber());
      pagesSoFar = walkPageTree(kid.dictValue(), attrs.get(), pagesSoFar, depth + 1);
      if (pagesSoFar < 0) {
        okFlag = false;
        return -1;
      }
    } else {
      // A kid of another kind is reported and skipped without using up a page number, and the walk
      // goes on.
      reportError(-1, "Kid object (page %d) is wrong type (%s)", pagesSoFar + 1, kid.kindName());
    }
  }
  return pagesSoFar;
}

// Pages given directly keep (-1, -1) in their slot, so a real reference does not match them.
int DocCatalog::pageNumberOfRef(int number, int generation) const {
  for (int i = 0; i < numPages; ++i) {
    if (pageRefs[i].number == number && pageRefs[i].generation == generation) return i + 1;
  }
  return 0;
}

// `dst` is reset first, so a name found in neither place leaves it null. A null value in the
// "Dests" dictionary counts as not found and the name tree is still tried.
PdfObject *DocCatalog::lookupNamedDest(const ByteString *name, PdfObject *dst) const {
  dst->initNull();
  if (dests.isDict()) {
    dests.dictGetResolved(name->chars(), dst);
    if (!dst->isNull()) return dst;
  }
  if (nameTree.isDict()) {
    PdfObject tree;
    // The member is const in this method while searchNameTree() takes a modifiable node, hence the
    // local object.
    nameTree.copyTo(&tree);
    searchNameTree(&tree, name, dst, 0);
  }
  return dst;
}

// The value may be the destination array itself or a dictionary holding that array under "D". A
// value of another shape is reported; a target that was built but is not ok is deleted and gives
// null without a report from here.
LinkTarget *DocCatalog::resolveNamedDest(const ByteString *name) const {
  PdfObject value;
  if (lookupNamedDest(name, &value)->isNull()) {
    return nullptr;
  }
  LinkTarget *target = nullptr;
  if (value.isArray()) {
    target = new LinkTarget(&value);
  } else if (value.isDict()) {
    PdfObject d;
    if (value.dictGetResolved("D", &d)->isArray()) {
      target = new LinkTarget(&d);
    }
  }
  if (!target) {
    reportError(-1, "Bad named destination value");
    return nullptr;
  }
  if (!target->ok()) {
    delete target;
    return nullptr;
  }
  return target;
}

// A node with a "Names" array is treated as a leaf and its "Kids" are not looked at. Otherwise the
// search goes down into one kid chosen by its "Limits". `dst` stays null when nothing matches.
PdfObject *DocCatalog::searchNameTree(PdfObject *node, const ByteString *name, PdfObject *dst,
                                      int depth) const {
  dst->initNull();
  PdfObject names;
  node->dictGetResolved("Names", &names);
  if (names.isArray()) {
    // The array alternates keys and values; a last key without a value is left out by the bound.
    for (int i = 0; i + 1 < names.arrayCount(); i += 2) {
      PdfObject key;
      names.arrayGetResolved(i, &key);
      if (!key.isString()) continue;
      int cmp = key.stringValue()->compare(name);
      if (cmp == 0) return names.arrayGetResolved(i + 1, dst);
      // Keys are taken to be in ascending order, so the first greater key ends the search: looking
      // for "Chap2" among "Chap1" and "Chap3" stops at "Chap3".
      if (cmp > 0) return dst;
    }
    return dst;
  }
  PdfObject kids;
  node->dictGetResolved("Kids", &kids);
  // The depth bound also ends a tree whose kids lead back to an ancestor.
  if (!kids.isArray() || depth + 1 >= kMaxTreeDepth) return dst;
  for (int i = 0; i < kids.arrayCount(); ++i) {
    PdfObject kid, limits;
    kids.arrayGetResolved(i, &kid);
    if (!kid.isDict()) continue;
    kid.dictGetResolved("Limits", &limits);
    if (!limits.isArray()) continue;
    PdfObject low, high;
    limits.arrayGetResolved(0, &low);
    limits.arrayGetResolved(1, &high);
    // Both limits are inclusive. The first kid whose range holds the name decides the result: if
    // the name is not in there, later kids are not tried.
    if (low.isString() && low.stringValue()->compare(name) <= 0 && high.isString() &&
        high.stringValue()->compare(name) >= 0) {
      return searchNameTree(&kid, name, dst, depth + 1);
    }
  }
  return dst;
}

// A subtype other than "XML" is reported, but the bytes are returned all the same. The caller gets
// a new string.
ByteString *DocCatalog::metadataText() const {
  if (!metadata.isStream()) return nullptr;
  PdfObject subtype;
  metadata.streamDict()->getResolved("Subtype", &subtype);
  if (!subtype.isNameEqual("XML")) {
    reportError(-1, "Unknown Metadata type: '%s'", subtype.isName() ? subtype.nameValue() : "???");
  }
  // Collect first and build the string once: appending piece by piece reallocates the
  // string every 256 bytes, which is quadratic on a large Metadata stream.
  std::vector<char> bytes;
  Stream *str = metadata.streamValue();
  str->rewind();
  int c;
  // The length is handed on as an int, so collecting stops before the size could exceed that type.
  while ((c = str->readByte()) >= 0 && bytes.size() < static_cast<size_t>(INT_MAX - 1)) {
    bytes.push_back(static_cast<char>(c));
  }
  str->finish();
  return new ByteString(bytes.data(), static_cast<int>(bytes.size()));
}
