/*
 * Holds one PDF value as a kind tag with a payload, and builds arrays and dictionaries out of such
 * values. The tag decides which payload member is valid, so replacing a value goes through
 * release(), which reads it to free or unreference the old payload. Moving empties the source, and
 * that is how values enter containers without being duplicated. Lookups fill a caller's object:
 * raw ones copy what is stored, resolved ones load a reference through the container's XrefTable.
 */
#include "pdf/PdfObject.h"

#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

// Indexed directly by the kind in kindName(), so the order must follow PdfObjectKind: kPdfRef is 9
// and entry 9 is "ref". A new kind needs its name at the matching position.
static const char *const kKindNames[] = {"boolean", "integer", "real",       "string", "name",
                                         "null",    "array",   "dictionary", "stream", "ref",
                                         "cmd",     "error",   "eof",        "none"};

// Only the payload's bits are copied and no count changes. Without marking the source kPdfNone,
// both destructors would release the same payload.
PdfObject::PdfObject(PdfObject &&other) noexcept : kind(other.kind), payload(other.payload) {
  other.kind = kPdfNone;
}

PdfObject &PdfObject::operator=(PdfObject &&other) noexcept {
  if (this != &other) {
    release();
    kind = other.kind;
    payload = other.payload;
    other.kind = kPdfNone;
  }
  return *this;
}

PdfObject *PdfObject::initBool(bool value) {
  release();
  kind = kPdfBool;
  payload.boolean = value;
  return this;
}

PdfObject *PdfObject::initInt(int value) {
  release();
  kind = kPdfInt;
  payload.integer = value;
  return this;
}

PdfObject *PdfObject::initReal(double value) {
  release();
  kind = kPdfReal;
  payload.number = value;
  return this;
}

PdfObject *PdfObject::initString(ByteString *value) {
  release();
  kind = kPdfString;
  payload.string = value;
  return this;
}

PdfObject *PdfObject::initName(char *value) {
  release();
  kind = kPdfName;
  payload.text = value;
  return this;
}

PdfObject *PdfObject::initNull() {
  release();
  kind = kPdfNull;
  return this;
}

PdfObject *PdfObject::initRef(int number, int generation) {
  release();
  kind = kPdfRef;
  payload.ref.number = number;
  payload.ref.generation = generation;
  return this;
}

PdfObject *PdfObject::initCmd(char *value) {
  release();
  kind = kPdfCmd;
  payload.text = value;
  return this;
}

PdfObject *PdfObject::initError() {
  release();
  kind = kPdfError;
  return this;
}

PdfObject *PdfObject::initEof() {
  release();
  kind = kPdfEof;
  return this;
}

// The container is made first: a failed allocation leaves the object as it was.
PdfObject *PdfObject::becomeArray(XrefTable *xref) {
  PdfArray *array = new PdfArray(xref);
  release();
  kind = kPdfArray;
  payload.array = array;
  return this;
}

PdfObject *PdfObject::becomeDict(XrefTable *xref) {
  PdfDict *dict = new PdfDict(xref);
  release();
  kind = kPdfDict;
  payload.dict = dict;
  return this;
}

PdfObject *PdfObject::shareDict(PdfDict *dict) {
  // The reference is added before the old value goes: if this object holds the last reference to
  // the same dictionary, releasing first would delete it.
  dict->incRef();
  release();
  kind = kPdfDict;
  payload.dict = dict;
  return this;
}

PdfObject *PdfObject::becomeStream(Stream *stream) {
  release();
  kind = kPdfStream;
  payload.stream = stream;
  return this;
}

PdfObject *PdfObject::copyTo(PdfObject *dst) const {
  if (dst == this) {
    return dst;
  }
  // The copy is made before dst lets go of its old value, which may hold this object.
  PdfObject copy;
  // The raw bits suffice for numbers, booleans and references; the switch duplicates texts and
  // counts shared payloads. The copy's kind stays kPdfNone until that is done, so if a duplication
  // throws, its destructor does not free a payload that still belongs to this object.
  copy.payload = payload;
  switch (kind) {
  case kPdfString:
    copy.payload.string = payload.string->clone();
    break;
  case kPdfName:
  case kPdfCmd:
    copy.payload.text = memDupString(payload.text);
    break;
  case kPdfArray:
    payload.array->incRef();
    break;
  case kPdfDict:
    payload.dict->incRef();
    break;
  case kPdfStream:
    payload.stream->incRef();
    break;
  default:
    break;
  }
  copy.kind = kind;
  *dst = std::move(copy);
  return dst;
}

PdfObject *PdfObject::resolve(XrefTable *xref, PdfObject *dst) const {
  // One step only: the loaded object is not resolved again here. With a null table a reference is
  // copied as it is, so dst can still come back as kPdfRef.
  if (kind == kPdfRef && xref) {
    PdfObject loaded;
    xref->loadObject(payload.ref.number, payload.ref.generation, &loaded);
    *dst = std::move(loaded);
    return dst;
  }
  return copyTo(dst);
}

// A second call does nothing, since the kind is then kPdfNone. Deleting a container at count zero
// releases its elements in turn, so nested values go recursively.
void PdfObject::release() {
  switch (kind) {
  case kPdfString:
    delete payload.string;
    break;
  case kPdfName:
  case kPdfCmd:
    memFree(payload.text);
    break;
  case kPdfArray:
    if (payload.array->decRef() == 0) {
      delete payload.array;
    }
    break;
  case kPdfDict:
    if (payload.dict->decRef() == 0) {
      delete payload.dict;
    }
    break;
  case kPdfStream:
    if (payload.stream->decRef() == 0) {
      delete payload.stream;
    }
    break;
  default:
    break;
  }
  kind = kPdfNone;
}

const char *PdfObject::kindName() const {
  return kKindNames[kind];
}

bool PdfObject::isNameEqual(const char *name) const {
  return kind == kPdfName && std::strcmp(payload.text, name) == 0;
}

bool PdfObject::isCmdEqual(const char *cmd) const {
  return kind == kPdfCmd && std::strcmp(payload.text, cmd) == 0;
}

bool PdfObject::isDictOfType(const char *type) const {
  return kind == kPdfDict && payload.dict->isOfType(type);
}

// The forwarders from here to streamDict() do not test the kind. On a wrong kind they would use
// another union member as a pointer, so check it first.
int PdfObject::arrayCount() const {
  return payload.array->count();
}
void PdfObject::arrayAdd(PdfObject *item) {
  payload.array->addItem(item);
}
PdfObject *PdfObject::arrayGetResolved(int i, PdfObject *dst) const {
  return payload.array->getResolved(i, dst);
}
PdfObject *PdfObject::arrayGetRaw(int i, PdfObject *dst) const {
  return payload.array->getRaw(i, dst);
}

int PdfObject::dictCount() const {
  return payload.dict->count();
}
void PdfObject::dictAdd(char *key, PdfObject *value) {
  payload.dict->addEntry(key, value);
}
PdfObject *PdfObject::dictGetResolved(const char *key, PdfObject *dst) const {
  return payload.dict->getResolved(key, dst);
}
PdfObject *PdfObject::dictGetRaw(const char *key, PdfObject *dst) const {
  return payload.dict->getRaw(key, dst);
}
const char *PdfObject::dictKeyAt(int i) const {
  return payload.dict->keyAt(i);
}
PdfObject *PdfObject::dictValueResolvedAt(int i, PdfObject *dst) const {
  return payload.dict->valueResolvedAt(i, dst);
}
PdfObject *PdfObject::dictValueRawAt(int i, PdfObject *dst) const {
  return payload.dict->valueRawAt(i, dst);
}

void PdfObject::streamRewind() const {
  payload.stream->rewind();
}
void PdfObject::streamFinish() const {
  payload.stream->finish();
}
int PdfObject::streamReadByte() const {
  return payload.stream->readByte();
}
int PdfObject::streamPeekByte() const {
  return payload.stream->peekByte();
}
int PdfObject::streamPosition() const {
  return payload.stream->position();
}
PdfDict *PdfObject::streamDict() const {
  return payload.stream->streamDict();
}

// A reference is printed as 12 0 R and not followed, so containers that refer back to each other
// by reference do not recurse forever. An array of 1 and the name A prints as [1 /A].
void PdfObject::writeTo(FILE *f) const {
  switch (kind) {
  case kPdfBool:
    std::fputs(payload.boolean ? "true" : "false", f);
    break;
  case kPdfInt:
    std::fprintf(f, "%d", payload.integer);
    break;
  case kPdfReal:
    std::fprintf(f, "%g", payload.number);
    break;
  case kPdfString:
    std::fputc('(', f);
    std::fwrite(payload.string->chars(), 1, static_cast<size_t>(payload.string->length()), f);
    std::fputc(')', f);
    break;
  case kPdfName:
    std::fprintf(f, "/%s", payload.text);
    break;
  case kPdfNull:
    std::fputs("null", f);
    break;
  case kPdfArray: {
    std::fputc('[', f);
    PdfObject item;
    for (int i = 0; i < payload.array->count(); ++i) {
      if (i > 0) {
        std::fputc(' ', f);
      }
      payload.array->getRaw(i, &item)->writeTo(f);
      item.release();
    }
    std::fputc(']', f);
    break;
  }
  case kPdfDict: {
    std::fputs("<<", f);
    PdfObject value;
    for (int i = 0; i < payload.dict->count(); ++i) {
      std::fprintf(f, " /%s ", payload.dict->keyAt(i));
      payload.dict->valueRawAt(i, &value)->writeTo(f);
      value.release();
    }
    std::fputs(" >>", f);
    break;
  }
  case kPdfStream:
    std::fputs("<stream>", f);
    break;
  case kPdfRef:
    std::fprintf(f, "%d %d R", payload.ref.number, payload.ref.generation);
    break;
  case kPdfCmd:
    std::fputs(payload.text, f);
    break;
  case kPdfError:
    std::fputs("<error>", f);
    break;
  case kPdfEof:
    std::fputs("<EOF>", f);
    break;
  case kPdfNone:
    std::fputs("<none>", f);
    break;
  }
}

// Containers grow by doubling from 8 slots. Elements are moved into the new storage.
template <typename T> static T *growStorage(T *old, int length, int *capacity) {
  // Capacities run 8, 16, 32 and so on. Above 0x3fffffff doubling could exceed the int range
  // (twice 0x40000000 is 2^31), so -1 is passed instead.
  int newCapacity = *capacity == 0 ? 8 : (*capacity > 0x3fffffff ? -1 : 2 * *capacity);
  // An impossible size fails in the allocator (std::bad_array_new_length).
  T *fresh = static_cast<T *>(memAllocArray(newCapacity, sizeof(T)));
  // The new storage is raw, so elements are move-constructed in place and the old ones destroyed
  // by hand; memFree then gives back bytes only. A moved-from value is kPdfNone and an entry's key
  // is a plain pointer, so destroying the old elements frees nothing the new ones use.
  for (int i = 0; i < length; ++i) {
    new (&fresh[i]) T(std::move(old[i]));
    old[i].~T();
  }
  memFree(old);
  *capacity = newCapacity;
  return fresh;
}

PdfArray::PdfArray(XrefTable *xrefA)
    : xref(xrefA), items(nullptr), capacity(0), length(0), refCount(1) {}

PdfArray::~PdfArray() {
  for (int i = 0; i < length; ++i) {
    items[i].~PdfObject();
  }
  memFree(items);
}

void PdfArray::addItem(PdfObject *item) {
  if (length == capacity) {
    items = growStorage(items, length, &capacity);
  }
  new (&items[length]) PdfObject(std::move(*item));
  ++length;
}

PdfObject *PdfArray::getResolved(int i, PdfObject *dst) const {
  // An index out of range reads as a PDF null, which callers cannot tell from a stored null.
  if (i < 0 || i >= length) {
    return dst->initNull();
  }
  return items[i].resolve(xref, dst);
}

PdfObject *PdfArray::getRaw(int i, PdfObject *dst) const {
  if (i < 0 || i >= length) {
    return dst->initNull();
  }
  return items[i].copyTo(dst);
}

PdfDict::PdfDict(XrefTable *xrefA)
    : xref(xrefA), entries(nullptr), capacity(0), length(0), refCount(1) {}

PdfDict::~PdfDict() {
  for (int i = 0; i < length; ++i) {
    memFree(entries[i].key);
    entries[i].~PdfDictEntry();
  }
  memFree(entries);
}

void PdfDict::addEntry(char *key, PdfObject *value) {
  if (length == capacity) {
    std::unique_ptr<char, MemFreeDeleter> held(key); // freed when the storage cannot grow
    entries = growStorage(entries, length, &capacity);
    // Growth succeeded, so the key is let go of here; otherwise it would be freed at the end of
    // this block while the new entry points to it.
    held.release();
  }
  // The entry is constructed first because the move assignment below releases the old value, which
  // must be a proper kPdfNone and not whatever bytes the memory held.
  PdfDictEntry *e = new (&entries[length]) PdfDictEntry;
  e->key = key;
  e->value = std::move(*value);
  ++length;
}

// Linear search that stops at the first match. Later entries with an equal key are hidden from
// lookups by name but still counted and reachable by index. The returned pointer goes stale when
// addEntry() grows the storage.
const PdfObject *PdfDict::find(const char *key) const {
  for (int i = 0; i < length; ++i) {
    if (std::strcmp(entries[i].key, key) == 0) {
      return &entries[i].value;
    }
  }
  return nullptr;
}

PdfObject *PdfDict::getResolved(const char *key, PdfObject *dst) const {
  const PdfObject *v = find(key);
  return v ? v->resolve(xref, dst) : dst->initNull();
}

PdfObject *PdfDict::getRaw(const char *key, PdfObject *dst) const {
  const PdfObject *v = find(key);
  return v ? v->copyTo(dst) : dst->initNull();
}

bool PdfDict::isOfType(const char *type) const {
  const PdfObject *v = find("Type");
  return v && v->isNameEqual(type);
}

PdfObject *PdfDict::valueResolvedAt(int i, PdfObject *dst) const {
  return entries[i].value.resolve(xref, dst);
}

PdfObject *PdfDict::valueRawAt(int i, PdfObject *dst) const {
  return entries[i].value.copyTo(dst);
}
