// The PostScript calculator function (type 4): its tokenizer, parser, stack and interpreter.
#include "gfx/Function.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/ErrorReport.h"
#include "gfx/SaturatedTrunc.h"
#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

namespace {

// The codes up to kOpXor index kOperatorNames, so an operator added to one must go in the same
// place in the other, and that place must keep the names sorted for lookupOperator. The last three
// lie beyond the table: no name lookup yields them, and parseProgram alone puts them in a program.
enum PsOperator {
  kOpAbs,
  kOpAdd,
  kOpAnd,
  kOpAtan,
  kOpBitshift,
  kOpCeiling,
  kOpCopy,
  kOpCos,
  kOpCvi,
  kOpCvr,
  kOpDiv,
  kOpDup,
  kOpEq,
  kOpExch,
  kOpExp,
  kOpFalse,
  kOpFloor,
  kOpGe,
  kOpGt,
  kOpIdiv,
  kOpIndex,
  kOpLe,
  kOpLn,
  kOpLog,
  kOpLt,
  kOpMod,
  kOpMul,
  kOpNe,
  kOpNeg,
  kOpNot,
  kOpOr,
  kOpPop,
  kOpRoll,
  kOpRound,
  kOpSin,
  kOpSqrt,
  kOpSub,
  kOpTrue,
  kOpTruncate,
  kOpXor,
  kOpIf,
  kOpIfElse,
  kOpReturn
};

// Operator names in byte order, indexed by their codes.
const char *const kOperatorNames[] = {
    "abs",   "add", "and",  "atan",  "bitshift", "ceiling", "copy",  "cos",  "cvi",      "cvr",
    "div",   "dup", "eq",   "exch",  "exp",      "false",   "floor", "ge",   "gt",       "idiv",
    "index", "le",  "ln",   "log",   "lt",       "mod",     "mul",   "ne",   "neg",      "not",
    "or",    "pop", "roll", "round", "sin",      "sqrt",    "sub",   "true", "truncate", "xor"};
constexpr int kOperatorCount = sizeof(kOperatorNames) / sizeof(kOperatorNames[0]);

constexpr double kDegreesPerRadian = 57.29577951308232;

bool isSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
bool isNumberChar(int c) {
  // Any mix of these characters makes one token, so "1-2" is read whole and numberItem then takes
  // just its valid prefix, 1.
  return isDigit(c) || c == '-' || c == '.';
}
bool isAlnum(int c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The code of an operator name, or -1.
int lookupOperator(const std::string &name) {
  int a = -1, b = kOperatorCount;
  // Invariant: names[a] < name < names[b].
  while (b - a > 1) {
    // The middle lies strictly between a and b, so the outer bounds, -1 and the count, are never
    // used to read the table.
    int m = (a + b) / 2;
    int cmp = std::strcmp(kOperatorNames[m], name.c_str());
    if (cmp < 0) {
      a = m;
    } else if (cmp > 0) {
      b = m;
    } else {
      return m;
    }
  }
  return -1;
}

// A number token as the C library's decimal conversions read it: the longest valid prefix,
// 0 when there is none. Independent of the process locale.
PsCalcItem numberItem(const std::string &token) {
  const char *begin = token.data();
  const char *end = begin + token.size();
  PsCalcItem item;
  // The point alone decides the kind: "3" is an integer and "3." a real. The kind matters later,
  // since execOperator chooses integer or real arithmetic by it.
  if (token.find('.') != std::string::npos) {
    item.kind = kPsReal;
    // from_chars leaves its target alone when no number can be read, so this 0 is the result for a
    // token such as "-.".
    item.realValue = 0;
    auto result = std::from_chars(begin, end, item.realValue, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
      // Too large gives an infinity, too small 0.
      size_t dot = token.find('.');
      // A nonzero digit ahead of the point means the value was too large; with none there, it was
      // too close to 0.
      bool large = token.find_first_of("123456789") < dot;
      item.realValue = large ? (begin[0] == '-' ? -HUGE_VAL : HUGE_VAL) : 0.0;
    }
  } else {
    item.kind = kPsInt;
    long long value = 0;
    auto result = std::from_chars(begin, end, value);
    // An out-of-range value is not stored either, so the sign picks the limit, which the clamp
    // below brings down to the range of int.
    if (result.ec == std::errc::result_out_of_range) {
      value = begin[0] == '-' ? LLONG_MIN : LLONG_MAX;
    }
    // The C library saturates at the limits of its type.
    if (value > INT_MAX) {
      value = INT_MAX;
    } else if (value < INT_MIN) {
      value = INT_MIN;
    }
    item.intValue = static_cast<int>(value);
  }
  return item;
}

PsCalcItem operatorItem(int code) {
  PsCalcItem item;
  item.kind = kPsOperator;
  item.intValue = code;
  return item;
}

// Holds a jump target as an index into the program. An index stays good when the program's storage
// moves as it grows; a pointer would not.
PsCalcItem blockItem(int pos) {
  PsCalcItem item;
  item.kind = kPsBlock;
  item.intValue = pos;
  return item;
}

// 32-bit two's complement arithmetic.
int wrapInt(long long v) {
  // Going through unsigned keeps the low 32 bits, so 2147483647 + 1 comes back as -2147483648.
  return static_cast<int>(static_cast<unsigned int>(v));
}

} // namespace

//------------------------------------------------------------------------
// PsCalcStack

bool PsCalcStack::push(const PsCalcItem &item) {
  // The stack grows down towards items[0]: top is the index of the newest item and also the number
  // of free slots. A push on a full stack reports the error and drops the item, and the typed
  // pushes below ignore the result, so the program runs on.
  if (top == 0) {
    reportError(-1, "Stack overflow in PostScript function");
    return false;
  }
  items[--top] = item;
  return true;
}

void PsCalcStack::pushBool(bool value) {
  PsCalcItem item;
  item.kind = kPsBool;
  item.intValue = value ? 1 : 0;
  push(item);
}

void PsCalcStack::pushInt(int value) {
  PsCalcItem item;
  item.kind = kPsInt;
  item.intValue = value;
  push(item);
}

void PsCalcStack::pushReal(double value) {
  PsCalcItem item;
  item.kind = kPsReal;
  item.realValue = value;
  push(item);
}

void PsCalcStack::popAny() {
  if (isEmpty()) {
    reportError(-1, "Stack underflow in PostScript function");
    return;
  }
  ++top;
}

int PsCalcStack::popInt() {
  if (isEmpty()) {
    reportError(-1, "Stack underflow in PostScript function");
    return 0;
  }
  // A mismatch gives 0 but leaves the item where it is; popNum and popBool do the same. An
  // operator that meets a wrong kind therefore does not use that operand up.
  if (items[top].kind != kPsInt) {
    reportError(-1, "Type mismatch in PostScript function");
    return 0;
  }
  return items[top++].intValue;
}

int PsCalcStack::popIntegral() {
  // A real is cut to its integer part here; integers, wrong kinds and an empty stack are left to
  // popInt, which also reports the errors.
  if (!isEmpty() && items[top].kind == kPsReal) {
    return saturatedTrunc(items[top++].realValue);
  }
  return popInt();
}

double PsCalcStack::popNum() {
  if (isEmpty()) {
    reportError(-1, "Stack underflow in PostScript function");
    return 0;
  }
  const PsCalcItem &item = items[top];
  if (item.kind == kPsInt) {
    ++top;
    return item.intValue;
  }
  if (item.kind == kPsReal) {
    ++top;
    return item.realValue;
  }
  reportError(-1, "Type mismatch in PostScript function");
  return 0;
}

bool PsCalcStack::popBool() {
  if (isEmpty()) {
    reportError(-1, "Stack underflow in PostScript function");
    return false;
  }
  if (items[top].kind != kPsBool) {
    reportError(-1, "Type mismatch in PostScript function");
    return false;
  }
  return items[top++].intValue != 0;
}

void PsCalcStack::copy(int n) {
  if (n < 0 || n > depth()) {
    reportError(-1, "Stack underflow in PostScript function");
    return;
  }
  // top counts the free slots, so this makes sure the copies fit above index 0.
  if (n > top) {
    reportError(-1, "Stack overflow in PostScript function");
    return;
  }
  // The n items move down as a block, keeping their order.
  for (int i = 0; i < n; ++i) {
    items[top - n + i] = items[top + i];
  }
  top -= n;
}

void PsCalcStack::index(int i) {
  if (i < 0 || i >= depth()) {
    reportError(-1, "Stack underflow in PostScript function");
    return;
  }
  // Index 0 is the top item, so with a and then b pushed, index 1 brings up a copy of a.
  push(items[top + i]);
}

void PsCalcStack::roll(int n, int j) {
  if (n <= 0) {
    return;
  }
  if (n > depth()) {
    reportError(-1, "Stack underflow in PostScript function");
    return;
  }
  // Reduces j to 0..n-1, and n is known to be positive by now. The remainder keeps the sign of j,
  // so n = 3 and j = -1 first give -1 and then 2. Two steps turn a b c (c on top) into c a b and
  // then b c a, the same as one step the other way.
  j %= n;
  if (j < 0) {
    j += n;
  }
  // Each step moves the top item down to the n-th position.
  for (int step = 0; step < j; ++step) {
    PsCalcItem moved = items[top];
    for (int i = top; i < top + n - 1; ++i) {
      items[i] = items[i + 1];
    }
    items[top + n - 1] = moved;
  }
}

//------------------------------------------------------------------------
// PostScriptFunction: reading the program

PostScriptFunction::PostScriptFunction(PdfObject *funcObj, PdfDict *dict)
    : codeText(new ByteString()), programCapacity(0), ok(0) {
  // ok is 0 from the initialiser and becomes 1 only after the whole program has been parsed, so
  // each early return leaves the function marked as unusable. codeText is allocated before any of
  // them, which the destructor and memoryBytes count on.
  if (!readDomainAndRange(dict)) {
    return;
  }
  // evaluate clamps every output to its range, so a function without one cannot be run.
  if (!rangeGiven) {
    reportError(-1, "Type 4 function is missing range");
    return;
  }
  if (!funcObj->isStream()) {
    reportError(-1, "Type 4 function isn't a stream");
    return;
  }
  Stream *str = funcObj->streamValue();
  str->rewind();
  std::string token;
  // The outer brace is consumed here because parseProgram expects to start just inside a block.
  // From the rewind on, every way out must call finish on the stream.
  if (!nextToken(str, &token) || token != "{") {
    reportError(-1, "Expected '{' at start of PostScript function");
    str->finish();
    return;
  }
  int pos = 0;
  if (parseProgram(str, &pos, 0)) {
    ok = 1;
  }
  str->finish();
}

// The text is cloned because each object deletes its own codeText; sharing the pointer would free
// it twice. Program items refer to each other by index, so a plain copy of them works.
PostScriptFunction::PostScriptFunction(const PostScriptFunction &other)
    : Function(other), codeText(other.codeText->clone()), program(other.program),
      programCapacity(other.programCapacity), ok(other.ok) {}

PostScriptFunction::~PostScriptFunction() {
  delete codeText;
}

std::size_t PostScriptFunction::memoryBytes() const {
  return sizeof(*this) + static_cast<std::size_t>(codeText->length()) +
         program.capacity() * sizeof(PsCalcItem);
}

// Every byte consumed, white space included, is also added to codeText, so the text keeps the
// program as it was read. A token is a single brace, a run of number characters, or any other
// character followed by letters and digits. False means the stream ended before a token began.
bool PostScriptFunction::nextToken(Stream *str, std::string *token) {
  int c;
  do {
    c = str->readByte();
    if (c < 0) {
      return false;
    }
    codeText->appendChar(static_cast<char>(c));
  } while (isSpace(c));
  token->assign(1, static_cast<char>(c));
  if (c == '{' || c == '}') {
    return true;
  }
  // The first character fixes the token's class, so "2exch" splits into "2" and "exch" without a
  // space between them.
  bool number = isNumberChar(c);
  for (;;) {
    // Peeking leaves the character that ends the token unread, so in "pop}" the brace becomes the
    // next token.
    int next = str->peekByte();
    if (next < 0 || (number ? !isNumberChar(next) : !isAlnum(next))) {
      break;
    }
    str->readByte();
    codeText->appendChar(static_cast<char>(next));
    token->push_back(static_cast<char>(next));
  }
  return true;
}

void PostScriptFunction::addItem(int *pos, const PsCalcItem &item) {
  // Room is added 64 items at a time. Reserving may move the items, so callers keep positions and
  // not references into the program.
  if (*pos >= programCapacity) {
    programCapacity += 64;
    program.reserve(static_cast<size_t>(programCapacity));
  }
  if (static_cast<size_t>(*pos) < program.size()) {
    program[static_cast<size_t>(*pos)] = item;
  } else {
    program.push_back(item);
  }
  ++*pos;
}

// Compiles one block, from just after its opening brace to its closing one, and appends a return.
// A conditional becomes three header items, the operator, the else position and the end position,
// followed by its blocks. "{ 1 } { 2 } ifelse" at position 0 puts ifelse, 5 and 7 in items 0 to 2,
// the first block in 3 and 4, the second in 5 and 6, and the program goes on at 7. On false the
// items written so far are incomplete and must not be run.
bool PostScriptFunction::parseProgram(Stream *str, int *pos, int nesting) {
  std::string token;
  for (;;) {
    if (!nextToken(str, &token)) {
      reportError(-1, "Unexpected end of PostScript function stream");
      return false;
    }
    char c = token[0];
    if (isNumberChar(c)) {
      addItem(pos, numberItem(token));
    } else if (token == "}") {
      addItem(pos, operatorItem(kOpReturn));
      return true;
    } else if (token == "{") {
      // The limit bounds the recursion here and also that of runProgram, which calls itself once
      // for each nested block.
      if (nesting >= kMaxBlockNesting) {
        reportError(-1, "Blocks nested too deeply in PostScript function");
        return false;
      }
      int opPos = *pos;
      // In the source the operator follows its blocks, so the header is reserved now and filled in
      // once the operator and the positions are known.
      for (int i = 0; i < 3; ++i) {
        addItem(pos, blockItem(0));
      }
      if (!parseProgram(str, pos, nesting + 1)) {
        return false;
      }
      if (!nextToken(str, &token)) {
        reportError(-1, "Unexpected end of PostScript function stream");
        return false;
      }
      int elsePos = -1;
      if (token == "{") {
        elsePos = *pos;
        if (!parseProgram(str, pos, nesting + 1)) {
          return false;
        }
        if (!nextToken(str, &token)) {
          reportError(-1, "Unexpected end of PostScript function stream");
          return false;
        }
      }
      size_t at = static_cast<size_t>(opPos);
      if (token == "if") {
        if (elsePos >= 0) {
          reportError(-1, "Got 'if' operator with two blocks in PostScript function");
          return false;
        }
        // The else slot keeps its 0 for a plain if; runProgram reads that slot only for ifelse.
        program[at] = operatorItem(kOpIf);
      } else if (token == "ifelse") {
        if (elsePos < 0) {
          reportError(-1, "Got 'ifelse' operator with one blocks in PostScript function");
          return false;
        }
        program[at] = operatorItem(kOpIfElse);
        program[at + 1] = blockItem(elsePos);
      } else {
        reportError(-1, "Expected if/ifelse operator in PostScript function");
        return false;
      }
      // By now *pos is just past the return of the last block, which is where running resumes
      // after either branch.
      program[at + 2] = blockItem(*pos);
    } else {
      // An "if" or "ifelse" with no block before it ends up here and is rejected, as neither name
      // is in the table.
      int op = lookupOperator(token);
      if (op < 0) {
        reportError(-1, "Unknown operator '%s' in PostScript function", token.c_str());
        return false;
      }
      addItem(pos, operatorItem(op));
    }
  }
}

const char *PostScriptFunction::operatorName(int code) {
  if (code >= 0 && code < kOperatorCount) {
    return kOperatorNames[code];
  }
  // These two have codes past the end of the table and so need names of their own; kOpReturn and
  // unknown codes give null.
  if (code == kOpIf) {
    return "if";
  }
  if (code == kOpIfElse) {
    return "ifelse";
  }
  return nullptr;
}

//------------------------------------------------------------------------
// PostScriptFunction: running the program

void PostScriptFunction::evaluate(const double *in, double *out) const {
  PsCalcStack stack;
  for (int i = 0; i < inputCount; ++i) {
    stack.pushReal(in[i]);
  }
  runProgram(&stack, 0);
  // Inputs were pushed in order and the last result is on top, so outputs are filled from the last
  // to the first. If the program left too few values, popNum reports it and gives 0, which is
  // still clamped to the range.
  for (int j = outputCount - 1; j >= 0; --j) {
    double v = stack.popNum();
    if (v < range[j][0]) {
      v = range[j][0];
    } else if (v > range[j][1]) {
      v = range[j][1];
    }
    out[j] = v;
  }
}

// Runs one block from pos up to its return. The parser closes every block with a return and
// points every jump forward inside the program, so the walk ends; the checks below only keep
// a damaged program from running off its end.
void PostScriptFunction::runProgram(PsCalcStack *stack, int pos) const {
  const int size = static_cast<int>(program.size());
  while (pos >= 0 && pos < size) {
    const PsCalcItem &item = program[static_cast<size_t>(pos)];
    switch (item.kind) {
    case kPsBool:
      stack->pushBool(item.intValue != 0);
      ++pos;
      break;
    case kPsInt:
      stack->pushInt(item.intValue);
      ++pos;
      break;
    case kPsReal:
      stack->pushReal(item.realValue);
      ++pos;
      break;
    case kPsOperator:
      if (item.intValue == kOpReturn) {
        return;
      }
      if (item.intValue == kOpIf || item.intValue == kOpIfElse) {
        // Both jump slots are read below, so the whole header has to lie inside the program.
        if (pos + 2 >= size) {
          reportError(-1, "Internal: bad object in PostScript function code");
          return;
        }
        // The chosen block starts right after the header, or at the else position, and runs in a
        // nested call that stops at the block's own return. A condition that is not a boolean
        // reads as false.
        bool cond = stack->popBool();
        if (cond) {
          runProgram(stack, pos + 3);
        } else if (item.intValue == kOpIfElse) {
          runProgram(stack, program[static_cast<size_t>(pos + 1)].intValue);
        }
        int next = program[static_cast<size_t>(pos + 2)].intValue;
        // Jumps must go forward: a target at or before this item could repeat the loop without
        // end.
        if (next <= pos) {
          reportError(-1, "Internal: bad object in PostScript function code");
          return;
        }
        pos = next;
        break;
      }
      execOperator(stack, item.intValue);
      ++pos;
      break;
    default:
      reportError(-1, "Internal: bad object in PostScript function code");
      return;
    }
  }
}

void PostScriptFunction::execOperator(PsCalcStack *stack, int op) const {
  // The kinds are noted before anything is popped, as they choose between the integer, real and
  // boolean forms. Operands come off in reverse, so the first value popped is the second operand.
  const bool intTop = stack->kindAt(0) == kPsInt;
  const bool twoInts = intTop && stack->kindAt(1) == kPsInt;
  const bool twoNums = (stack->kindAt(0) == kPsInt || stack->kindAt(0) == kPsReal) &&
                       (stack->kindAt(1) == kPsInt || stack->kindAt(1) == kPsReal);
  switch (op) {
  case kOpAbs:
    if (intTop) {
      int i = stack->popInt();
      // Negating in 64 bits avoids overflow for the smallest int, which wraps back to itself.
      stack->pushInt(i < 0 ? wrapInt(-static_cast<long long>(i)) : i);
    } else {
      stack->pushReal(std::fabs(stack->popNum()));
    }
    break;
  case kOpAdd:
  case kOpSub:
  case kOpMul:
    if (twoInts) {
      long long i2 = stack->popInt();
      long long i1 = stack->popInt();
      // The 64-bit result is exact for any two ints, and wrapInt then keeps its low half: 65536 *
      // 65536 gives 0.
      long long r = op == kOpAdd ? i1 + i2 : op == kOpSub ? i1 - i2 : i1 * i2;
      stack->pushInt(wrapInt(r));
    } else {
      double r2 = stack->popNum();
      double r1 = stack->popNum();
      stack->pushReal(op == kOpAdd ? r1 + r2 : op == kOpSub ? r1 - r2 : r1 * r2);
    }
    break;
  case kOpAnd:
  case kOpOr:
  case kOpXor:
    // Numbers are combined bitwise (a real by its integer part), booleans logically.
    if (twoNums) {
      int i2 = stack->popIntegral();
      int i1 = stack->popIntegral();
      stack->pushInt(op == kOpAnd ? (i1 & i2) : op == kOpOr ? (i1 | i2) : (i1 ^ i2));
    } else {
      bool b2 = stack->popBool();
      bool b1 = stack->popBool();
      stack->pushBool(op == kOpAnd ? (b1 && b2) : op == kOpOr ? (b1 || b2) : (b1 != b2));
    }
    break;
  case kOpAtan: {
    double den = stack->popNum();
    double num = stack->popNum();
    double angle = std::atan2(num, den) * kDegreesPerRadian;
    // atan2 gives -180 to 180 degrees, and negative angles move up a full turn: num -1 with den 0
    // gives -90, so 270. A tiny negative angle can round to exactly 360, which the next test turns
    // into 0.
    if (angle < 0) {
      angle += 360;
    }
    if (angle >= 360) {
      angle = 0;
    }
    stack->pushReal(angle);
    break;
  }
  case kOpBitshift: {
    int shift = stack->popIntegral();
    // Unsigned, so a right shift brings in zeros and a left shift cannot overflow.
    unsigned int value = static_cast<unsigned int>(stack->popIntegral());
    // C++ leaves shifts by 32 or more undefined, so they are answered here with 0. Below that, 5
    // shifted by 2 gives 20, and 20 shifted by -2 gives 5.
    if (shift >= 32 || shift <= -32) {
      value = 0;
    } else if (shift > 0) {
      value <<= shift;
    } else if (shift < 0) {
      value >>= -shift;
    }
    stack->pushInt(static_cast<int>(value));
    break;
  }
  case kOpCeiling:
  case kOpFloor:
  case kOpRound:
  case kOpTruncate:
    // An integer is already whole, so it stays on the stack as it is and keeps its kind.
    if (!intTop) {
      double r = stack->popNum();
      if (op == kOpCeiling) {
        r = std::ceil(r);
      } else if (op == kOpFloor) {
        r = std::floor(r);
      } else if (op == kOpRound) {
        r = r >= 0 ? std::floor(r + 0.5) : std::ceil(r - 0.5);
      } else {
        r = std::trunc(r);
      }
      stack->pushReal(r);
    }
    break;
  case kOpCopy:
    // The count is popped before copy runs, so it is neither counted in the depth nor copied;
    // index works the same way.
    stack->copy(stack->popInt());
    break;
  case kOpCos:
    // Angles are in degrees in the program and radians in the C library.
    stack->pushReal(std::cos(stack->popNum() / kDegreesPerRadian));
    break;
  case kOpSin:
    stack->pushReal(std::sin(stack->popNum() / kDegreesPerRadian));
    break;
  case kOpCvi:
    if (!intTop) {
      stack->pushInt(saturatedTrunc(stack->popNum()));
    }
    break;
  case kOpCvr:
    if (stack->kindAt(0) != kPsReal) {
      stack->pushReal(stack->popNum());
    }
    break;
  case kOpDiv: {
    double r2 = stack->popNum();
    double r1 = stack->popNum();
    // The result is a real even for two integers, so 1 and 2 give 0.5. A zero divisor is not
    // reported, unlike in idiv, and gives an infinity or a NaN.
    stack->pushReal(r1 / r2);
    break;
  }
  case kOpDup:
    stack->copy(1);
    break;
  case kOpExch:
    stack->roll(2, 1);
    break;
  case kOpEq:
  case kOpNe: {
    bool equal;
    // Mixed numbers are compared as reals, so 1 equals 1.0; a pair that is not two numbers is
    // compared as booleans.
    if (twoInts) {
      int i2 = stack->popInt();
      equal = stack->popInt() == i2;
    } else if (twoNums) {
      double r2 = stack->popNum();
      equal = stack->popNum() == r2;
    } else {
      bool b2 = stack->popBool();
      equal = stack->popBool() == b2;
    }
    stack->pushBool(op == kOpEq ? equal : !equal);
    break;
  }
  case kOpGe:
  case kOpGt:
  case kOpLe:
  case kOpLt: {
    int cmp;
    if (twoInts) {
      int i2 = stack->popInt();
      int i1 = stack->popInt();
      cmp = i1 < i2 ? -1 : i1 > i2 ? 1 : 0;
    } else {
      double r2 = stack->popNum();
      double r1 = stack->popNum();
      // Comparisons with a value that is not a number are all false.
      cmp = r1 < r2 ? -1 : r1 > r2 ? 1 : r1 == r2 ? 0 : 2;
    }
    bool result = op == kOpGe   ? (cmp == 0 || cmp == 1)
                  : op == kOpGt ? cmp == 1
                  : op == kOpLe ? (cmp == 0 || cmp == -1)
                                : cmp == -1;
    stack->pushBool(result);
    break;
  }
  case kOpExp: {
    double r2 = stack->popNum();
    double r1 = stack->popNum();
    // The base was pushed first: 2 and then 3 give 8.
    stack->pushReal(std::pow(r1, r2));
    break;
  }
  case kOpFalse:
    stack->pushBool(false);
    break;
  case kOpTrue:
    stack->pushBool(true);
    break;
  case kOpIdiv:
  case kOpMod: {
    // A real operand counts by its integer part ("floor" keeps a real a real).
    int i2 = stack->popIntegral();
    int i1 = stack->popIntegral();
    // The 0 pushed in place of a quotient keeps the stack at the depth the rest of the program
    // expects.
    if (i2 == 0) {
      reportError(-1, "Division by zero in PostScript function");
      stack->pushInt(0);
    } else if (i1 == INT_MIN && i2 == -1) {
      // The one quotient that does not fit wraps around like the other integer operators.
      stack->pushInt(op == kOpIdiv ? INT_MIN : 0);
    } else {
      // Division cuts towards zero and the remainder takes the sign of the first operand: -7 and 2
      // give -3 and -1.
      stack->pushInt(op == kOpIdiv ? i1 / i2 : i1 % i2);
    }
    break;
  }
  case kOpIndex:
    stack->index(stack->popInt());
    break;
  case kOpLn:
    stack->pushReal(std::log(stack->popNum()));
    break;
  case kOpLog:
    stack->pushReal(std::log10(stack->popNum()));
    break;
  case kOpNeg:
    if (intTop) {
      stack->pushInt(wrapInt(-static_cast<long long>(stack->popInt())));
    } else {
      stack->pushReal(-stack->popNum());
    }
    break;
  case kOpNot:
    if (intTop || stack->kindAt(0) == kPsReal) {
      // Flips every bit of a number, so 5 becomes -6; booleans are negated logically instead.
      stack->pushInt(~stack->popIntegral());
    } else {
      stack->pushBool(!stack->popBool());
    }
    break;
  case kOpPop:
    stack->popAny();
    break;
  case kOpRoll: {
    // The amount lies on top of the item count, so it is popped first.
    int j = stack->popInt();
    int n = stack->popInt();
    stack->roll(n, j);
    break;
  }
  case kOpSqrt:
    stack->pushReal(std::sqrt(stack->popNum()));
    break;
  // if, ifelse and return are handled in runProgram and do not come here.
  default:
    reportError(-1, "Internal: bad object in PostScript function code");
    break;
  }
}
