// Link annotations of a page with their actions and explicit destinations; the same action
// classes serve the document outline.
#ifndef QUENDRA_PDF_LINK_H
#define QUENDRA_PDF_LINK_H

#include "pdf/PdfObject.h"

class ByteString;

enum LinkActionKind {
  kLinkGoTo = 0,
  kLinkGoToRemote = 1,
  kLinkLaunch = 2,
  kLinkUri = 3,
  kLinkNamed = 4,
  kLinkMovie = 5,
  kLinkUnknown = 6
};

enum LinkViewKind {
  kViewXyz = 0,
  kViewFit = 1,
  kViewFitH = 2,
  kViewFitV = 3,
  kViewFitR = 4,
  kViewFitB = 5,
  kViewFitBH = 6,
  kViewFitBV = 7
};

// An explicit destination.
class LinkTarget {
public:
  // From a destination array; ok() tells whether every element was usable.
  explicit LinkTarget(const PdfObject *array);
  LinkTarget(const LinkTarget &other);
  LinkTarget &operator=(const LinkTarget &) = delete;
  // A copy of every field; the copy is ok.
  LinkTarget *copy() const { return new LinkTarget(*this); }

  bool ok() const { return okFlag; }

  LinkViewKind viewKind;
  bool pageIsObject; // the page is given by reference: page and pageGeneration name the object
  int page;          // the page number (the array's integer + 1), or the object number
  int pageGeneration;
  double left, bottom, right, top, zoom;
  bool hasLeft, hasTop, hasZoom; // for kViewXyz

private:
  bool okFlag;
};

class LinkAction {
public:
  virtual ~LinkAction();
  virtual bool isValid() const = 0;
  virtual LinkActionKind actionKind() const = 0;

  // A go-to action for a destination object (a name, a string or an array); null when it is
  // not usable.
  static LinkAction *fromDestination(const PdfObject *dest);
  // The action of an action dictionary; relative URIs are joined to `baseUri` (may be null).
  // Null when the dictionary is unusable or the action not valid.
  static LinkAction *fromActionDictionary(const PdfObject *action, const ByteString *baseUri);

protected:
  LinkAction() = default;
  LinkAction(const LinkAction &) = delete;
  LinkAction &operator=(const LinkAction &) = delete;
};

class LinkGoTo : public LinkAction {
public:
  explicit LinkGoTo(const PdfObject *dest);
  ~LinkGoTo() override;
  bool isValid() const override { return target || namedDest; }
  LinkActionKind actionKind() const override { return kLinkGoTo; }
  const LinkTarget *destination() const { return target; }
  const ByteString *namedDestination() const { return namedDest; }

private:
  LinkTarget *target;
  ByteString *namedDest;
};

class LinkGoToR : public LinkAction {
public:
  LinkGoToR(const PdfObject *fileSpec, const PdfObject *dest);
  ~LinkGoToR() override;
  bool isValid() const override { return fileName && (target || namedDest); }
  LinkActionKind actionKind() const override { return kLinkGoToRemote; }
  const ByteString *file() const { return fileName; }
  const LinkTarget *destination() const { return target; }
  const ByteString *namedDestination() const { return namedDest; }

private:
  ByteString *fileName;
  LinkTarget *target;
  ByteString *namedDest;
};

class LinkLaunch : public LinkAction {
public:
  explicit LinkLaunch(const PdfObject *action);
  ~LinkLaunch() override;
  bool isValid() const override { return fileName != nullptr; }
  LinkActionKind actionKind() const override { return kLinkLaunch; }
  const ByteString *file() const { return fileName; }
  const ByteString *parameters() const { return params; }

private:
  ByteString *fileName;
  ByteString *params;
};

class LinkURI : public LinkAction {
public:
  LinkURI(const PdfObject *uriObj, const ByteString *baseUri);
  ~LinkURI() override;
  bool isValid() const override { return uri != nullptr; }
  LinkActionKind actionKind() const override { return kLinkUri; }
  const ByteString *uriText() const { return uri; }

private:
  ByteString *uri;
};

class LinkNamed : public LinkAction {
public:
  explicit LinkNamed(const PdfObject *nameObj);
  ~LinkNamed() override;
  bool isValid() const override { return name != nullptr; }
  LinkActionKind actionKind() const override { return kLinkNamed; }
  const ByteString *actionName() const { return name; }

private:
  ByteString *name;
};

class LinkMovie : public LinkAction {
public:
  LinkMovie(const PdfObject *annotRef, const PdfObject *titleObj);
  ~LinkMovie() override;
  bool isValid() const override { return annotNumber >= 0 || title; }
  LinkActionKind actionKind() const override { return kLinkMovie; }
  int annotationNumber() const { return annotNumber; }
  int annotationGeneration() const { return annotGeneration; }
  const ByteString *movieTitle() const { return title; }

private:
  int annotNumber;
  int annotGeneration;
  ByteString *title;
};

class LinkUnknown : public LinkAction {
public:
  explicit LinkUnknown(const char *actionTypeA);
  ~LinkUnknown() override;
  bool isValid() const override { return true; }
  LinkActionKind actionKind() const override { return kLinkUnknown; }
  const ByteString *actionType() const { return type; }

private:
  ByteString *type;
};

// The file a link names: a string's text, or a dictionary's "Unix", else "F"
// string; null (reported) for anything else.
ByteString *readLinkFileSpec(const PdfObject *fileSpec);

// A link border style. No link read by this program carries one.
struct PageLinkBorder {
  int style; // 1 dashed, 4 underline, else a solid outline
  double width;
  double *dashes; // memAlloc array, owned
  int dashCount;
  double red, green, blue;
};

// One link annotation.
class PageLink {
public:
  PageLink(PdfDict *dict, const ByteString *baseUri);
  ~PageLink();
  PageLink(const PageLink &) = delete;
  PageLink &operator=(const PageLink &) = delete;

  bool ok() const { return okFlag; }
  // The rectangle in default user space, x1 <= x2 and y1 <= y2.
  double x1, y1, x2, y2;
  PageLinkBorder *border; // null
  LinkAction *action;     // owned

  bool contains(double x, double y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }

private:
  bool okFlag;
};

// The links of one page.
class PageLinkList {
public:
  // `annots` is the page's resolved "Annots" object; anything but an array gives no links.
  PageLinkList(const PdfObject *annots, const ByteString *baseUri);
  ~PageLinkList();
  PageLinkList(const PageLinkList &) = delete;
  PageLinkList &operator=(const PageLinkList &) = delete;

  int count() const { return linkCount; }
  PageLink *link(int i) const { return links[i]; }
  // The action of the last link whose rectangle contains the point (edges included), or null.
  LinkAction *actionAt(double x, double y) const;
  bool anyLinkAt(double x, double y) const;

private:
  PageLink **links;
  int linkCount;
  int capacity;
};

#endif
