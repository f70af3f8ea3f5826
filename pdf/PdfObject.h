// PDF values: a kind tag with its payload, and the two containers PdfArray and PdfDict.
//
// Ownership: a string, name or command payload belongs to the object (copyTo duplicates it,
// release frees it); arrays, dictionaries and streams are shared by reference count.
// Lookups fill a PdfObject supplied by the caller and return its address; the caller
// releases it (the destructor releases too). Plain copies are not allowed: copyTo makes a
// copy by these rules, and moving transfers the payload and leaves the source kPdfNone.
#ifndef QUENDRA_PDF_PDFOBJECT_H
#define QUENDRA_PDF_PDFOBJECT_H

#include <cstdio>

class ByteString;
class PdfArray;
class PdfDict;
class Stream;
class XrefTable;

enum PdfObjectKind {
  kPdfBool = 0,
  kPdfInt = 1,
  kPdfReal = 2,
  kPdfString = 3,
  kPdfName = 4,
  kPdfNull = 5,
  kPdfArray = 6,
  kPdfDict = 7,
  kPdfStream = 8,
  kPdfRef = 9,
  kPdfCmd = 10,
  kPdfError = 11,
  kPdfEof = 12,
  kPdfNone = 13
};

class PdfObject {
public:
  PdfObject() : kind(kPdfNone) { payload.number = 0; }
  ~PdfObject() { release(); }
  PdfObject(const PdfObject &) = delete;
  PdfObject &operator=(const PdfObject &) = delete;
  PdfObject(PdfObject &&other) noexcept;
  PdfObject &operator=(PdfObject &&other) noexcept;

  // Initialisers: each releases what the object held, sets the kind and payload, and
  // returns the object. Strings, names and commands are taken over (names and commands
  // are memAlloc texts).
  PdfObject *initBool(bool value);
  PdfObject *initInt(int value);
  PdfObject *initReal(double value);
  PdfObject *initString(ByteString *value);
  PdfObject *initName(char *value);
  PdfObject *initNull();
  PdfObject *initRef(int number, int generation);
  PdfObject *initCmd(char *value);
  PdfObject *initError();
  PdfObject *initEof();
  // A new empty array or dictionary bound to a table (may be null), held by this object.
  PdfObject *becomeArray(XrefTable *xref);
  PdfObject *becomeDict(XrefTable *xref);
  // Holds an existing dictionary, adding a reference.
  PdfObject *shareDict(PdfDict *dict);
  // Holds a stream, taking over the caller's reference.
  PdfObject *becomeStream(Stream *stream);

  // Copies into dst by the ownership rules (dst is released first); returns dst.
  PdfObject *copyTo(PdfObject *dst) const;
  // A reference with a table is loaded into dst; anything else is copied. Returns dst.
  PdfObject *resolve(XrefTable *xref, PdfObject *dst) const;
  // Frees or releases the payload; the kind becomes kPdfNone.
  void release();

  PdfObjectKind getKind() const { return kind; }
  const char *kindName() const;

  bool isBool() const { return kind == kPdfBool; }
  bool isInt() const { return kind == kPdfInt; }
  bool isReal() const { return kind == kPdfReal; }
  bool isNumber() const { return kind == kPdfInt || kind == kPdfReal; }
  bool isString() const { return kind == kPdfString; }
  bool isName() const { return kind == kPdfName; }
  bool isNull() const { return kind == kPdfNull; }
  bool isArray() const { return kind == kPdfArray; }
  bool isDict() const { return kind == kPdfDict; }
  bool isStream() const { return kind == kPdfStream; }
  bool isRef() const { return kind == kPdfRef; }
  bool isCmd() const { return kind == kPdfCmd; }
  bool isError() const { return kind == kPdfError; }
  bool isEof() const { return kind == kPdfEof; }
  bool isNone() const { return kind == kPdfNone; }
  bool isNameEqual(const char *name) const;
  bool isCmdEqual(const char *cmd) const;
  // A dictionary whose "Type" is, unresolved, the given name.
  bool isDictOfType(const char *type) const;

  // Value reads; the kind must match.
  bool boolValue() const { return payload.boolean; }
  int intValue() const { return payload.integer; }
  double realValue() const { return payload.number; }
  double numberValue() const {
    return kind == kPdfInt ? static_cast<double>(payload.integer) : payload.number;
  }
  ByteString *stringValue() const { return payload.string; }
  const char *nameValue() const { return payload.text; }
  const char *cmdValue() const { return payload.text; }
  PdfArray *arrayValue() const { return payload.array; }
  PdfDict *dictValue() const { return payload.dict; }
  Stream *streamValue() const { return payload.stream; }
  int refNumber() const { return payload.ref.number; }
  int refGeneration() const { return payload.ref.generation; }

  // Array forwarding.
  int arrayCount() const;
  void arrayAdd(PdfObject *item);
  PdfObject *arrayGetResolved(int i, PdfObject *dst) const;
  PdfObject *arrayGetRaw(int i, PdfObject *dst) const;

  // Dictionary forwarding (also for a stream object's dictionary where noted by PdfDict).
  int dictCount() const;
  void dictAdd(char *key, PdfObject *value);
  PdfObject *dictGetResolved(const char *key, PdfObject *dst) const;
  PdfObject *dictGetRaw(const char *key, PdfObject *dst) const;
  const char *dictKeyAt(int i) const;
  PdfObject *dictValueResolvedAt(int i, PdfObject *dst) const;
  PdfObject *dictValueRawAt(int i, PdfObject *dst) const;

  // Stream forwarding.
  void streamRewind() const;
  void streamFinish() const;
  int streamReadByte() const;
  int streamPeekByte() const;
  int streamPosition() const;
  PdfDict *streamDict() const;

  // Prints the object (containers unresolved) to a file.
  void writeTo(FILE *f) const;

  // End-of-run allocation report; nothing is tracked.
  static void auditAllocations() {}

private:
  PdfObjectKind kind;
  union {
    bool boolean;
    int integer;
    double number;
    ByteString *string;
    char *text;
    PdfArray *array;
    PdfDict *dict;
    Stream *stream;
    struct {
      int number;
      int generation;
    } ref;
  } payload;
};

class PdfArray {
public:
  explicit PdfArray(XrefTable *xref);
  // Releases every element.
  ~PdfArray();
  PdfArray(const PdfArray &) = delete;
  PdfArray &operator=(const PdfArray &) = delete;

  int count() const { return length; }
  XrefTable *xrefTable() const { return xref; }
  // Appends an object, taking over its payload (the object is left kPdfNone).
  void addItem(PdfObject *item);
  // Element i resolved through the array's table; kPdfNull outside 0 .. count - 1.
  PdfObject *getResolved(int i, PdfObject *dst) const;
  // Element i as it is stored; kPdfNull outside 0 .. count - 1.
  PdfObject *getRaw(int i, PdfObject *dst) const;

  int incRef() { return ++refCount; }
  int decRef() { return --refCount; }

private:
  XrefTable *xref;
  PdfObject *items;
  int capacity;
  int length;
  int refCount;
};

struct PdfDictEntry {
  char *key; // memAlloc text, owned
  PdfObject value;
};

class PdfDict {
public:
  explicit PdfDict(XrefTable *xref);
  // Frees every key and releases every value.
  ~PdfDict();
  PdfDict(const PdfDict &) = delete;
  PdfDict &operator=(const PdfDict &) = delete;

  int count() const { return length; }
  XrefTable *xrefTable() const { return xref; }
  void bindXref(XrefTable *xrefA) { xref = xrefA; }
  // Appends an entry without looking for an equal key; takes over the memAlloc key (freed when
  // the entries cannot grow) and the value's payload.
  void addEntry(char *key, PdfObject *value);
  // Value of the first entry with the key, resolved; kPdfNull when missing.
  PdfObject *getResolved(const char *key, PdfObject *dst) const;
  PdfObject *getRaw(const char *key, PdfObject *dst) const;
  // The first "Type" entry holds, unresolved, the given name.
  bool isOfType(const char *type) const;
  // Entry i; the caller keeps i inside 0 .. count - 1.
  const char *keyAt(int i) const { return entries[i].key; }
  PdfObject *valueResolvedAt(int i, PdfObject *dst) const;
  PdfObject *valueRawAt(int i, PdfObject *dst) const;

  int incRef() { return ++refCount; }
  int decRef() { return --refCount; }

private:
  const PdfObject *find(const char *key) const;

  XrefTable *xref;
  PdfDictEntry *entries;
  int capacity;
  int length;
  int refCount;
};

#endif
