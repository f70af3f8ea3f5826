#include "pdf/PdfParser.h"

#include "base/ErrorReport.h"
#include "pdf/ByteString.h"
#include "pdf/Decrypt.h"
#include "pdf/Memory.h"
#include "pdf/PdfLexer.h"
#include "pdf/Stream.h"
#include "pdf/StreamEndFinder.h"
#include "pdf/XrefTable.h"

#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A stream "Length" given by reference loads another object, which may itself be a stream
// whose length loads another one. The objects whose lengths are being loaded are kept here:
// a reference back to one of them could only be resolved by reading that object again, and a
// chain longer than the limit would only exhaust the stack. Both count as a bad length.
const size_t kMaxLengthChain = 8;

struct PendingLength {
  XrefTable *xref;
  int objNum;
};

thread_local std::vector<PendingLength> pendingLengths;

bool lengthPending(XrefTable *xref, int objNum) {
  for (const PendingLength &p : pendingLengths) {
    if (p.xref == xref && p.objNum == objNum) {
      return true;
    }
  }
  return false;
}

} // namespace

PdfParser::PdfParser(XrefTable *xrefA, std::unique_ptr<PdfLexer> lexerA)
    : xref(xrefA), lexer(std::move(lexerA)), inlineImageState(0) {
  lexer->readToken(&lookahead1);
  lexer->readToken(&lookahead2);
}

PdfParser::~PdfParser() {
  lookahead1.release();
  lookahead2.release();
}

int PdfParser::position() {
  return lexer->position();
}

Stream *PdfParser::currentStream() {
  return lexer->currentStream();
}

PdfObject *PdfParser::readObject(PdfObject *dst, const unsigned char *fileKey, int keyLength,
                                 int objNum, int objGen) {
  Decryption key = {fileKey, keyLength, objNum, objGen};
  // The object is built aside, so that dst may be released only once it is complete.
  PdfObject result;
  readObjectAt(&result, key, 0);
  *dst = std::move(result);
  return dst;
}

void PdfParser::shift() {
  if (inlineImageState > 0) {
    inlineImageState = inlineImageState == 1 ? 2 : 0;
  } else if (lookahead2.isCmdEqual("ID")) {
    lexer->readByte(); // the single white-space byte after ID
    inlineImageState = 1;
  }
  lookahead1 = std::move(lookahead2);
  if (inlineImageState > 0) {
    lookahead2.initNull();
  } else {
    lexer->readToken(&lookahead2);
  }
}

// Skips an array or dictionary without building it: tokens are read until its brackets
// balance or the input ends.
void PdfParser::skipNestedObject() {
  int open = 0;
  do {
    if (lookahead1.isCmdEqual("[") || lookahead1.isCmdEqual("<<")) {
      ++open;
    } else if (lookahead1.isCmdEqual("]") || lookahead1.isCmdEqual(">>")) {
      --open;
    } else if (lookahead1.isEof()) {
      return;
    }
    shift();
  } while (open > 0);
}

PdfObject *PdfParser::readObjectAt(PdfObject *dst, const Decryption &key, int depth) {
  if (inlineImageState == 2) {
    lookahead1.release();
    lookahead2.release();
    lexer->readToken(&lookahead1);
    lexer->readToken(&lookahead2);
    inlineImageState = 0;
  }

  if (lookahead1.isInt()) {
    int number = lookahead1.intValue();
    shift();
    if (lookahead1.isInt() && lookahead2.isCmdEqual("R")) {
      dst->initRef(number, lookahead1.intValue());
      shift();
      shift();
    } else {
      dst->initInt(number);
    }
    return dst;
  }

  bool isArray = lookahead1.isCmdEqual("[");
  if ((isArray || lookahead1.isCmdEqual("<<")) && depth >= kMaxNesting) {
    reportError(position(), "Too many nested arrays and dictionaries");
    skipNestedObject();
    return dst->initError();
  }

  if (isArray) {
    shift();
    dst->becomeArray(xref);
    while (!lookahead1.isCmdEqual("]") && !lookahead1.isEof()) {
      PdfObject item;
      readObjectAt(&item, key, depth + 1);
      dst->arrayAdd(&item);
    }
    if (lookahead1.isEof()) {
      reportError(position(), "End of file inside array");
    }
    shift();
    return dst;
  }

  if (lookahead1.isCmdEqual("<<")) {
    shift();
    PdfObject dict;
    dict.becomeDict(xref);
    for (;;) {
      if (lookahead1.isName()) {
        std::unique_ptr<char, MemFreeDeleter> name(memDupString(lookahead1.nameValue()));
        shift();
        if (lookahead1.isError() || lookahead1.isEof()) {
          break;
        }
        PdfObject value;
        readObjectAt(&value, key, depth + 1);
        dict.dictAdd(name.release(), &value);
      } else if (lookahead1.isEof() || lookahead1.isCmdEqual(">>")) {
        break;
      } else {
        reportError(position(), "Dictionary key must be a name object");
        shift();
      }
    }
    if (lookahead1.isEof()) {
      reportError(position(), "End of file inside dictionary");
    }
    if (lookahead2.isCmdEqual("stream")) {
      Stream *str = makeStreamObject(&dict, key);
      if (str) {
        dst->becomeStream(str);
        if (key.fileKey) {
          str->baseStream()->enableDecryption(key.fileKey, key.keyLength, key.objNum, key.objGen);
        }
      } else {
        dict.release();
        dst->initError();
      }
    } else {
      shift();
      *dst = std::move(dict);
    }
    return dst;
  }

  lookahead1.copyTo(dst);
  if (dst->isString() && key.fileKey) {
    ByteString *s = dst->stringValue();
    StreamDecryptor decryptor(key.fileKey, key.keyLength, key.objNum, key.objGen);
    for (int i = 0; i < s->length(); ++i) {
      s->setCharAt(
          i, static_cast<char>(decryptor.decodeByte(static_cast<unsigned char>(s->charAt(i)))));
    }
  }
  shift();
  return dst;
}

// The "Length" of a stream dictionary: false when it is not a usable int (missing, of another
// kind, negative, or a reference that cannot be loaded without reading an object whose length
// is itself being loaded).
bool PdfParser::streamLength(PdfObject *dict, const Decryption &key, long long *length) {
  PdfObject obj;
  dict->dictGetRaw("Length", &obj);
  if (obj.isRef()) {
    int target = obj.refNumber();
    if (!xref || (key.objNum > 0 && target == key.objNum) || lengthPending(xref, target) ||
        pendingLengths.size() >= kMaxLengthChain) {
      return false;
    }
    pendingLengths.push_back({xref, target});
    // Taken off again however the load ends: the list outlives the table it names.
    struct Pending {
      ~Pending() { pendingLengths.pop_back(); }
    } pending;
    PdfObject resolved;
    obj.resolve(xref, &resolved);
    obj = std::move(resolved);
  }
  if (!obj.isInt() || obj.intValue() < 0) {
    return false;
  }
  *length = obj.intValue();
  return true;
}

Stream *PdfParser::makeStreamObject(PdfObject *dict, const Decryption &key) {
  lexer->skipToNextLine();
  long long start = lexer->position();

  long long length = 0;
  const bool lengthGiven = streamLength(dict, key, &length);
  if (!lengthGiven) {
    reportError(position(), "Bad 'Length' attribute in stream");
  }
  bool endKnown = false;
  // The data end at the keyword the finder knows (its own end when there is none).
  bool searched = false;
  auto search = [&] {
    length =
        static_cast<long long>(streamEnds->find(static_cast<unsigned int>(start)).dataEnd) - start;
    endKnown = searched = true;
  };
  unsigned int end;
  if (start >= 0 && xref && xref->findStreamEnd(static_cast<unsigned int>(start), &end)) {
    // A rebuilt table knows where the data end; that also stands in for a bad length.
    length = static_cast<long long>(end) - start;
    endKnown = true;
  } else if (!lengthGiven && start >= 0 && streamEnds) {
    search();
  }
  if (!lengthGiven && !endKnown) {
    return nullptr;
  }

  // The data are cut from the stream the lexer reads now. The shifts below may move the lexer
  // on to the next stream of a content array and release this one, so it is held here.
  PdfObject source;
  lexer->shareCurrentStream(&source);
  if (!source.isStream() || start < 0) {
    return nullptr;
  }
  BaseStream *base = source.streamValue()->baseStream();

  auto moveTo = [this](long long target) {
    lexer->setPosition(target > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(target));
  };
  moveTo(start + length);
  shift();
  shift();
  bool reported = false;
  if (!lookahead1.isCmdEqual("endstream") && !endKnown && streamEnds) {
    // A length that does not end at "endstream": reported, and the keyword decides.
    reportError(position(), "Missing 'endstream'");
    reported = true;
    search();
    moveTo(start + length);
    lexer->readToken(&lookahead1);
    lexer->readToken(&lookahead2);
  }
  if (lookahead1.isCmdEqual("endstream")) {
    shift();
  } else {
    if (!reported) {
      reportError(position(), "Missing 'endstream'");
    }
    if (!searched) {
      length += 5000;
    }
  }
  if (length > UINT_MAX) {
    length = UINT_MAX;
  }

  std::unique_ptr<BaseStream> sub(base->makeSubStream(static_cast<unsigned int>(start), true,
                                                      static_cast<unsigned int>(length), dict));
  if (!sub) {
    return nullptr;
  }
  PdfObject subDict;
  subDict.shareDict(sub->streamDict());
  Stream *chain = sub->applyFilters(&subDict);
  sub.release(); // the chain's
  return chain;
}
