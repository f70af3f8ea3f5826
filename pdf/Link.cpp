/*
 * Turns annotation and action dictionaries into owned C++ objects. PageLinkList walks the
 * annotation array and builds a PageLink for each link dictionary, which in turn gets its action
 * from one of the two LinkAction factories. Constructors cannot return a failure, so each class
 * records it in a flag or a null pointer, and the code that created the object tests ok() or
 * isValid() and deletes what is unusable. The actions keep copies of the texts and numbers they
 * read, so the parsed objects may go away afterwards.
 */
#include "pdf/Link.h"

#include <climits>
#include <cstring>

#include "base/ErrorReport.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"

namespace {

// Links added to a list at a time.
const int kLinkListGrowth = 16;

// A copy of a string or name object's text, or null.
ByteString *textOf(const PdfObject &obj) {
  if (obj.isString()) {
    return obj.stringValue()->clone();
  }
  if (obj.isName()) {
    return new ByteString(obj.nameValue());
  }
  return nullptr;
}

// Reads a destination: a name or string gives the named destination, an array an explicit
// target (kept when ok); anything else is reported.
void readDestination(const PdfObject *dest, LinkTarget **target, ByteString **named) {
  *target = nullptr;
  *named = nullptr;
  if (dest->isName() || dest->isString()) {
    *named = textOf(*dest);
  } else if (dest->isArray()) {
    LinkTarget *t = new LinkTarget(dest);
    if (t->ok()) {
      *target = t;
    } else {
      // An unusable array leaves both outputs null, which isValid() of the go-to actions later
      // reports as an invalid action.
      delete t;
    }
  } else {
    reportError(-1, "Illegal annotation destination");
  }
}

// Reads element i as a number into *value; null leaves *has false when allowNull.
bool readPosition(const PdfObject *array, int i, bool allowNull, double *value, bool *has) {
  PdfObject item;
  array->arrayGetResolved(i, &item);
  if (item.isNumber()) {
    *value = item.numberValue();
    if (has) {
      *has = true;
    }
    return true;
  }
  // An accepted null leaves *value and *has as the caller set them, so in an XYZ destination the
  // coordinate stays 0 with its flag false.
  if (allowNull && item.isNull()) {
    return true;
  }
  reportError(-1, "Bad annotation destination position");
  return false;
}

// The URI joined to a base URI: a URI with a scheme (a ":" before any "/") stays as it is.
ByteString *joinUri(const ByteString *uri, const ByteString *base) {
  // Without a base there is nothing to join, but the caller still gets a copy of its own to
  // delete.
  if (!base || base->length() == 0) {
    return uri->clone();
  }
  // The scan stops at the first "/", so "a:b" counts as having a scheme while "a/b:c" is relative
  // and gets joined.
  for (int i = 0; i < uri->length(); ++i) {
    char c = uri->charAt(i);
    if (c == ':') {
      return uri->clone();
    }
    if (c == '/') {
      break;
    }
  }
  ByteString *joined = base->clone();
  // Exactly one slash ends up between the parts unless the base ends in "?": "x" and "b", "x/" and
  // "/b", or "x" and "/b" each give "x/b", while "x?" and "b" give "x?b".
  char last = base->charAt(base->length() - 1);
  bool leadingSlash = uri->length() > 0 && uri->charAt(0) == '/';
  if (last == '/' || last == '?') {
    if (leadingSlash) {
      joined->appendBytes(uri->chars() + 1, uri->length() - 1);
      return joined;
    }
  } else if (!leadingSlash) {
    joined->appendChar('/');
  }
  joined->appendString(uri);
  return joined;
}

} // namespace

//------------------------------------------------------------------------
// LinkTarget

LinkTarget::LinkTarget(const PdfObject *array)
    : viewKind(kViewXyz), pageIsObject(false), page(0), pageGeneration(0), left(0), bottom(0),
      right(0), top(0), zoom(0), hasLeft(false), hasTop(false), hasZoom(false), okFlag(false) {
  // Each early return below leaves okFlag false; it becomes true only at the very end, once every
  // element the view kind needs has been read.
  int count = array->arrayCount();
  if (count < 2) {
    reportError(-1, "Annotation destination array is too short");
    return;
  }
  PdfObject pageObj;
  // Read without resolving, because a resolved reference would yield the page object itself and
  // lose the object number and generation stored here.
  array->arrayGetRaw(0, &pageObj);
  if (pageObj.isRef()) {
    pageIsObject = true;
    page = pageObj.refNumber();
    // The array counts pages from 0 and the page field from 1, so 4 becomes page 5. INT_MAX is
    // refused because adding 1 would overflow.
    pageGeneration = pageObj.refGeneration();
  } else if (pageObj.isInt() && pageObj.intValue() < INT_MAX) {
    page = pageObj.intValue() + 1;
  } else {
    reportError(-1, "Bad annotation destination");
    return;
  }

  PdfObject kind;
  array->arrayGetResolved(1, &kind);
  if (!kind.isName()) {
    reportError(-1, "Unknown annotation destination type");
    return;
  }
  if (kind.isNameEqual("XYZ")) {
    viewKind = kViewXyz;
    // The three XYZ elements are optional: one beyond the end of the array is not read at all and
    // keeps its default. An element that is present must be a number or null, or the whole
    // destination fails.
    if ((count > 2 && !readPosition(array, 2, true, &left, &hasLeft)) ||
        (count > 3 && !readPosition(array, 3, true, &top, &hasTop)) ||
        (count > 4 && !readPosition(array, 4, true, &zoom, &hasZoom))) {
      return;
    }
  } else if (kind.isNameEqual("Fit") || kind.isNameEqual("FitB")) {
    viewKind = kind.isNameEqual("Fit") ? kViewFit : kViewFitB;
  } else if (kind.isNameEqual("FitH") || kind.isNameEqual("FitBH") || kind.isNameEqual("FitV") ||
             kind.isNameEqual("FitBV")) {
    bool horizontal = kind.isNameEqual("FitH") || kind.isNameEqual("FitBH");
    if (horizontal) {
      viewKind = kind.isNameEqual("FitH") ? kViewFitH : kViewFitBH;
    } else {
      viewKind = kind.isNameEqual("FitV") ? kViewFitV : kViewFitBV;
    }
    if (count < 3) {
      reportError(-1, "Annotation destination array is too short");
      return;
    }
    // The horizontal kinds carry a top coordinate and the vertical ones a left coordinate. Null is
    // not allowed here, so no flag is needed to tell whether the value was given.
    if (!readPosition(array, 2, false, horizontal ? &top : &left, nullptr)) {
      return;
    }
  } else if (kind.isNameEqual("FitR")) {
    viewKind = kViewFitR;
    if (count < 6) {
      reportError(-1, "Annotation destination array is too short");
      return;
    }
    // The array order is left, bottom, right, top, following the kind at index 1; hence at least
    // six elements.
    if (!readPosition(array, 2, false, &left, nullptr) ||
        !readPosition(array, 3, false, &bottom, nullptr) ||
        !readPosition(array, 4, false, &right, nullptr) ||
        !readPosition(array, 5, false, &top, nullptr)) {
      return;
    }
  } else {
    reportError(-1, "Unknown annotation destination type");
    return;
  }
  okFlag = true;
}

LinkTarget::LinkTarget(const LinkTarget &other)
    : viewKind(other.viewKind), pageIsObject(other.pageIsObject), page(other.page),
      pageGeneration(other.pageGeneration), left(other.left), bottom(other.bottom),
      right(other.right), top(other.top), zoom(other.zoom), hasLeft(other.hasLeft),
      hasTop(other.hasTop), hasZoom(other.hasZoom), okFlag(true) {}

//------------------------------------------------------------------------
// Actions

LinkAction::~LinkAction() = default;

LinkAction *LinkAction::fromDestination(const PdfObject *dest) {
  LinkAction *action = new LinkGoTo(dest);
  if (!action->isValid()) {
    delete action;
    return nullptr;
  }
  return action;
}

// Picks the action class by the "S" name, then applies one validity check to whatever was built.
// The objects fetched in each branch are destroyed when the branch ends, so the constructors must
// copy what they want to keep.
LinkAction *LinkAction::fromActionDictionary(const PdfObject *obj, const ByteString *baseUri) {
  PdfObject type;
  if (!obj->isDict() || !obj->dictGetResolved("S", &type)->isName()) {
    reportError(-1, "Bad annotation action");
    return nullptr;
  }
  LinkAction *action;
  if (type.isNameEqual("GoTo")) {
    PdfObject dest;
    obj->dictGetResolved("D", &dest);
    action = new LinkGoTo(&dest);
  } else if (type.isNameEqual("GoToR")) {
    PdfObject file, dest;
    obj->dictGetResolved("F", &file);
    obj->dictGetResolved("D", &dest);
    action = new LinkGoToR(&file, &dest);
  } else if (type.isNameEqual("Launch")) {
    action = new LinkLaunch(obj);
  } else if (type.isNameEqual("URI")) {
    PdfObject uri;
    obj->dictGetResolved("URI", &uri);
    action = new LinkURI(&uri, baseUri);
  } else if (type.isNameEqual("Named")) {
    PdfObject name;
    obj->dictGetResolved("N", &name);
    action = new LinkNamed(&name);
  } else if (type.isNameEqual("Movie")) {
    PdfObject annot, title;
    // Fetched raw because LinkMovie identifies the annotation by its reference, which resolving
    // would replace with the annotation itself.
    obj->dictGetRaw("Annot", &annot);
    obj->dictGetResolved("T", &title);
    action = new LinkMovie(&annot, &title);
  } else {
    action = new LinkUnknown(type.nameValue());
  }
  if (!action->isValid()) {
    delete action;
    return nullptr;
  }
  return action;
}

LinkGoTo::LinkGoTo(const PdfObject *dest) {
  // The constructor has no initialisers for target and namedDest; readDestination sets both to
  // null first, and isValid() and the destructor depend on that.
  readDestination(dest, &target, &namedDest);
}

LinkGoTo::~LinkGoTo() {
  delete target;
  delete namedDest;
}

LinkGoToR::LinkGoToR(const PdfObject *fileSpec, const PdfObject *dest) {
  fileName = readLinkFileSpec(fileSpec);
  readDestination(dest, &target, &namedDest);
}

LinkGoToR::~LinkGoToR() {
  delete fileName;
  delete target;
  delete namedDest;
}

LinkLaunch::LinkLaunch(const PdfObject *action) : fileName(nullptr), params(nullptr) {
  PdfObject file;
  // A top-level "F" decides the outcome alone: if it is present but not a usable file
  // specification, "Unix" is not tried and the action stays invalid. Parameters are read only from
  // the "Unix" dictionary.
  if (!action->dictGetResolved("F", &file)->isNull()) {
    fileName = readLinkFileSpec(&file);
    return;
  }
  PdfObject unixDict;
  if (!action->dictGetResolved("Unix", &unixDict)->isDict()) {
    reportError(-1, "Bad launch-type link action");
    return;
  }
  unixDict.dictGetResolved("F", &file);
  fileName = readLinkFileSpec(&file);
  PdfObject p;
  if (unixDict.dictGetResolved("P", &p)->isString()) {
    params = p.stringValue()->clone();
  }
}

LinkLaunch::~LinkLaunch() {
  delete fileName;
  delete params;
}

LinkURI::LinkURI(const PdfObject *uriObj, const ByteString *baseUri) : uri(nullptr) {
  if (!uriObj->isString()) {
    reportError(-1, "Illegal URI-type link");
    return;
  }
  uri = joinUri(uriObj->stringValue(), baseUri);
}

LinkURI::~LinkURI() {
  delete uri;
}

LinkNamed::LinkNamed(const PdfObject *nameObj)
    : name(nameObj->isName() ? new ByteString(nameObj->nameValue()) : nullptr) {}

LinkNamed::~LinkNamed() {
  delete name;
}

LinkMovie::LinkMovie(const PdfObject *annotRef, const PdfObject *titleObj)
    : annotNumber(-1), annotGeneration(0), title(nullptr) {
  // A reference takes precedence and the title is then ignored. Without one, annotNumber stays -1,
  // which isValid() treats as no annotation, so the title has to identify the movie.
  if (annotRef->isRef()) {
    annotNumber = annotRef->refNumber();
    annotGeneration = annotRef->refGeneration();
  } else if (titleObj->isString()) {
    title = titleObj->stringValue()->clone();
  } else {
    reportError(-1, "Movie action is missing both the Annot and T keys");
  }
}

LinkMovie::~LinkMovie() {
  delete title;
}

LinkUnknown::LinkUnknown(const char *actionTypeA) : type(new ByteString(actionTypeA)) {}

LinkUnknown::~LinkUnknown() {
  delete type;
}

ByteString *readLinkFileSpec(const PdfObject *fileSpec) {
  if (fileSpec->isString()) {
    return fileSpec->stringValue()->clone();
  }
  if (fileSpec->isDict()) {
    PdfObject name;
    if (fileSpec->dictGetResolved("Unix", &name)->isString()) {
      return name.stringValue()->clone();
    }
    if (fileSpec->dictGetResolved("F", &name)->isString()) {
      return name.stringValue()->clone();
    }
  }
  reportError(-1, "Illegal file spec in link");
  return nullptr;
}

//------------------------------------------------------------------------
// Links and link lists

PageLink::PageLink(PdfDict *dict, const ByteString *baseUri)
    : x1(0), y1(0), x2(0), y2(0), border(nullptr), action(nullptr), okFlag(false) {
  PdfObject rect;
  // Returning early leaves okFlag false and action null, so the list drops the link and the
  // destructor has nothing to free.
  if (!dict->getResolved("Rect", &rect)->isArray()) {
    reportError(-1, "Annotation rectangle is wrong type");
    return;
  }
  double v[4];
  for (int i = 0; i < 4; ++i) {
    PdfObject item;
    if (!rect.arrayGetResolved(i, &item)->isNumber()) {
      reportError(-1, "Bad annotation rectangle");
      return;
    }
    v[i] = item.numberValue();
  }
  // The rectangle may name any two opposite corners, while contains() needs them ordered: 200 50
  // 100 80 becomes x1 = 100, x2 = 200, y1 = 50, y2 = 80.
  x1 = v[0] < v[2] ? v[0] : v[2];
  x2 = v[0] < v[2] ? v[2] : v[0];
  y1 = v[1] < v[3] ? v[1] : v[3];
  y2 = v[1] < v[3] ? v[3] : v[1];

  PdfObject dest;
  // "Dest" wins over "A". When it is present but unusable, the action dictionary is not consulted
  // and the link is rejected.
  if (!dict->getResolved("Dest", &dest)->isNull()) {
    action = LinkAction::fromDestination(&dest);
  } else {
    PdfObject actionObj;
    if (dict->getResolved("A", &actionObj)->isDict()) {
      action = LinkAction::fromActionDictionary(&actionObj, baseUri);
    }
  }
  okFlag = action != nullptr;
}

PageLink::~PageLink() {
  if (border) {
    // The dash array comes from memAlloc and the border from new, so each needs its matching
    // release.
    memFree(border->dashes);
    delete border;
  }
  delete action;
}

PageLinkList::PageLinkList(const PdfObject *annots, const ByteString *baseUri)
    : links(nullptr), linkCount(0), capacity(0) {
  if (!annots->isArray()) {
    return;
  }
  for (int i = 0; i < annots->arrayCount(); ++i) {
    PdfObject item;
    annots->arrayGetResolved(i, &item);
    // Unsuitable entries are skipped one by one, so a damaged annotation does not cost the page
    // its other links.
    if (!item.isDict()) {
      continue;
    }
    PdfObject subtype;
    if (!item.dictGetResolved("Subtype", &subtype)->isNameEqual("Link")) {
      continue;
    }
    PageLink *link = new PageLink(item.dictValue(), baseUri);
    if (!link->ok()) {
      delete link;
      continue;
    }
    // Room grows in steps of 16: the first link allocates 16 slots and the 17th enlarges the array
    // to 32.
    if (linkCount == capacity) {
      capacity += kLinkListGrowth;
      links = static_cast<PageLink **>(memReallocArray(links, capacity, sizeof(PageLink *)));
    }
    links[linkCount++] = link;
  }
}

PageLinkList::~PageLinkList() {
  for (int i = 0; i < linkCount; ++i) {
    delete links[i];
  }
  memFree(links);
}

LinkAction *PageLinkList::actionAt(double x, double y) const {
  // Searched from the end so that, where rectangles overlap, the link added last wins.
  for (int i = linkCount - 1; i >= 0; --i) {
    if (links[i]->contains(x, y)) {
      return links[i]->action;
    }
  }
  return nullptr;
}

bool PageLinkList::anyLinkAt(double x, double y) const {
  return actionAt(x, y) != nullptr;
}
