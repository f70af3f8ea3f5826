/*
 * Runs PostScript text against an operand stack and leaves the results and any error in public
 * members for a test to read. run tokenizes the whole text first, then execTokens gathers
 * procedure bodies into values and hands other tokens to execValue. That pushes literals and
 * resolves executable names through lookup, then hooks, then execOperator, whose control operators
 * come back through call and loop. Strings, arrays and dictionaries sit behind shared pointers, so
 * copies of a value see each other's changes. A failure travels up as false, and stack,
 * definitions and error carry over to the next run.
 */
#include "devices/support/PsEvaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

PsValue boolValue(bool b) {
  PsValue v;
  v.kind = PsValue::kBool;
  v.flag = b;
  return v;
}

// A name token: flag set for an executable name.
PsValue nameValue(const std::string &name, bool executable) {
  PsValue v;
  v.kind = PsValue::kName;
  v.name = name;
  v.flag = executable;
  return v;
}

// Spelling, not value, settles the number type: 3 becomes an integer, while 3.0 and 3e0 become
// reals, which popInt refuses.
PsValue tokenValue(const PsToken &t) {
  if (t.kind == kPsTokNumber) {
    bool isInt = t.text.find_first_of(".eE") == std::string::npos;
    return PsEvaluator::numberValue(std::strtod(t.text.c_str(), nullptr), isInt);
  }
  if (t.kind == kPsTokString) return PsEvaluator::stringValue(t.text);
  return nameValue(t.text, t.kind == kPsTokExecName);
}

// Arrays and procedures share one type name, because a procedure is an executable array in the
// language. Numbers split by isInt, so the result of 4 2 div reports realtype although it is
// whole.
const char *typeName(const PsValue &v) {
  switch (v.kind) {
  case PsValue::kNumber:
    return v.isInt ? "integertype" : "realtype";
  case PsValue::kBool:
    return "booleantype";
  case PsValue::kArray:
  case PsValue::kProc:
    return "arraytype";
  case PsValue::kName:
    return "nametype";
  case PsValue::kMark:
    return "marktype";
  case PsValue::kString:
    return "stringtype";
  case PsValue::kDict:
    return "dicttype";
  }
  return "nulltype";
}

} // namespace

// Integers are held in the double as well, exact up to 2 to the 53rd. The isInt mark alone tells
// the operators which type a number has.
PsValue PsEvaluator::numberValue(double d, bool isInt) {
  PsValue v;
  v.kind = PsValue::kNumber;
  v.number = d;
  v.isInt = isInt;
  return v;
}

// Allocates a fresh buffer, so a later put into this string does not touch the one it was made
// from.
PsValue PsEvaluator::stringValue(const std::string &s) {
  PsValue v;
  v.kind = PsValue::kString;
  v.bytes = std::make_shared<std::string>(s);
  return v;
}

// Keeps the first message, so a follow-up failure cannot hide the cause. The constant false lets
// callers write return fail(...). Nothing here clears error; a test that goes on after an expected
// fault has to do so itself.
bool PsEvaluator::fail(const std::string &message) {
  if (error.empty()) error = message;
  return false;
}

bool PsEvaluator::pop(PsValue *v) {
  if (stack.empty()) return fail("stack underflow");
  *v = stack.back();
  stack.pop_back();
  return true;
}

// Pass null for isInt when integer or real makes no difference. The outputs are written only on
// success, but a value of the wrong kind is already off the stack when this fails.
bool PsEvaluator::popNumber(double *d, bool *isInt) {
  PsValue v;
  if (!pop(&v)) return false;
  if (v.kind != PsValue::kNumber) return fail("number expected");
  *d = v.number;
  if (isInt) *isInt = v.isInt;
  return true;
}

// Operands the language wants as integers: a real is a type error there.
bool PsEvaluator::popInt(long *i) {
  double d;
  bool isInt;
  if (!popNumber(&d, &isInt)) return false;
  // The test is on the type mark, so 3.0 fails here even though its value is whole.
  if (!isInt) return fail("typecheck: integer expected");
  *i = static_cast<long>(d);
  return true;
}

// Searches from the innermost begin outwards and dict last, so a local definition hides an outer
// one. The result points into a map: a caller that runs further code must copy the value first, as
// execValue does.
const PsValue *PsEvaluator::lookup(const std::string &name) const {
  for (auto d = dictStack.rbegin(); d != dictStack.rend(); ++d) {
    auto it = (*d)->find(name);
    if (it != (*d)->end()) return &it->second;
  }
  auto it = dict.find(name);
  return it == dict.end() ? nullptr : &it->second;
}

// Runs `proc` once per item (`pushItem` puts the item's operands on the stack).
bool PsEvaluator::loop(const PsValue &proc, const std::function<bool(size_t)> &pushItem,
                       size_t count) {
  // The operands go on just before each call, above whatever the previous round left. A count of 0
  // succeeds without running proc, and the first failure ends the loop.
  for (size_t i = 0; i < count; ++i)
    if (!pushItem(i) || !call(proc)) return false;
  return true;
}

// A token fault anywhere in the text is reported before anything executes, so a malformed program
// leaves the stack and the definitions as they were.
bool PsEvaluator::run(const std::string &text) {
  PsTokenizeResult r = tokenizePostScript(text);
  if (!r.error.empty()) return fail(r.error);
  size_t pos = 0;
  return execTokens(r.tokens, pos, false, nullptr);
}

// Executes tokens, or with `collect` gathers a procedure body up to its "}".
bool PsEvaluator::execTokens(const std::vector<PsToken> &tokens, size_t &pos, bool stopAtClose,
                             std::vector<PsValue> *collect) {
  // The nested calls share pos by reference, so the outer level goes on right behind the inner
  // "}". For "1 { 2 { 3 } }" the top level pushes 1, a nested call collects 2, and a deeper one
  // collects 3.
  while (pos < tokens.size()) {
    const PsToken &t = tokens[pos++];
    if (t.kind == kPsTokOpen && t.text == "{") {
      PsValue proc;
      proc.kind = PsValue::kProc;
      proc.items = std::make_shared<std::vector<PsValue>>();
      if (!execTokens(tokens, pos, true, proc.items.get())) return false;
      // Inside another body the procedure is an element of that body; at the top level it is an
      // operand and goes on the stack without being run.
      if (collect)
        collect->push_back(proc);
      else
        stack.push_back(proc);
      continue;
    }
    if (t.kind == kPsTokClose && t.text == "}") {
      if (!stopAtClose) return fail("unbalanced }");
      return true;
    }
    if ((t.kind == kPsTokOpen && t.text == "<<") || (t.kind == kPsTokClose && t.text == ">>"))
      return fail("unsupported token " + t.text);
    // Brackets turn into executable names, so "[" and "]" run as operators. In a procedure body
    // they are collected like other names and build a new array on each call.
    PsValue v =
        t.kind == kPsTokOpen || t.kind == kPsTokClose ? nameValue(t.text, true) : tokenValue(t);
    if (collect) {
      collect->push_back(v);
    } else if (!execValue(v)) {
      return false;
    }
  }
  // Running out of tokens is the normal end at the top level, but a fault while a body is still
  // being gathered.
  return stopAtClose ? fail("unclosed {") : true;
}

// The items are read while the stack grows and shrinks, so proc must not be a reference into
// stack. The callers here pop it into a local value first, which also keeps the shared items
// alive. The depth limit turns endless recursion in the program into an error instead of
// exhausting the native stack.
bool PsEvaluator::call(const PsValue &proc) {
  if (proc.kind != PsValue::kProc) return fail("procedure expected");
  if (++depth > 100) return fail("recursion too deep");
  for (const PsValue &item : *proc.items) {
    // A nested body is an operand for a later operator such as if or repeat, so it is pushed and
    // not run.
    if (item.kind == PsValue::kProc) {
      stack.push_back(item);
    } else if (!execValue(item)) {
      --depth;
      return false;
    }
  }
  --depth;
  return true;
}

bool PsEvaluator::execValue(const PsValue &v) {
  if (v.kind != PsValue::kName || !v.flag) {
    stack.push_back(v);
    return true;
  }
  // Definitions made by the program come first, then hooks, then the built-in operators. A program
  // can therefore redefine an operator, and a test can replace a built-in one with a hook.
  if (const PsValue *found = lookup(v.name)) {
    // The copy is needed because the body may redefine its own name, which would overwrite the map
    // entry while call is still reading it.
    const PsValue value = *found;
    if (value.kind == PsValue::kProc) return call(value);
    stack.push_back(value);
    return true;
  }
  auto hook = hooks.find(v.name);
  if (hook != hooks.end()) return hook->second(*this);
  return execOperator(v.name);
}

// Operands come off in reverse order of writing, the last one first. Branches that finish normally
// reach the return true at the end; those that run a procedure return its result instead.
bool PsEvaluator::execOperator(const std::string &op) {
  PsValue a, b, c;
  double x, y;
  bool xi, yi;
  if (op == "[") {
    PsValue mark;
    mark.kind = PsValue::kMark;
    stack.push_back(mark);
  } else if (op == "]") {
    // Afterwards i is the index just above the nearest mark. With 7, mark, 1, 2 on the stack it
    // stops at 2: items 2 and 3 form the array, the resize to 1 drops the mark too, and the stack
    // ends as 7 [1 2].
    size_t i = stack.size();
    while (i > 0 && stack[i - 1].kind != PsValue::kMark)
      --i;
    if (i == 0) return fail("unmatched ]");
    PsValue arr;
    arr.kind = PsValue::kArray;
    arr.items =
        std::make_shared<std::vector<PsValue>>(stack.begin() + static_cast<long>(i), stack.end());
    stack.resize(i - 1);
    stack.push_back(arr);
  } else if (op == "def") {
    if (!pop(&b) || !pop(&a)) return false;
    if (a.kind != PsValue::kName || a.flag) return fail("def needs a literal name");
    // With no dictionary open the definition lands in dict, where it outlives the run and the test
    // can read it.
    if (dictStack.empty())
      dict[a.name] = b;
    else
      (*dictStack.back())[a.name] = b;
  } else if (op == "load") {
    if (!pop(&a)) return false;
    // Unlike naming it directly, load pushes a procedure without running it. Hooks and built-in
    // operators are not values here, so loading one of them fails.
    const PsValue *found = a.kind == PsValue::kName ? lookup(a.name) : nullptr;
    if (!found) return fail("undefined in load");
    stack.push_back(*found);
  } else if (op == "aload") {
    if (!pop(&a)) return false;
    if (a.kind != PsValue::kArray && a.kind != PsValue::kProc) return fail("aload needs an array");
    for (const PsValue &item : *a.items)
      stack.push_back(item);
    stack.push_back(a);
  } else if (op == "astore") {
    if (!pop(&a)) return false;
    // The array is already popped, so the stack size counts only the candidates for its items.
    if (a.kind != PsValue::kArray || a.items->size() > stack.size())
      return fail("astore needs an array and its items");
    const size_t n = a.items->size();
    // The deepest item goes to index 0. Writing into the shared vector means that other references
    // to the same array see the new items.
    std::copy(stack.end() - static_cast<long>(n), stack.end(), a.items->begin());
    stack.resize(stack.size() - n);
    stack.push_back(a);
  } else if (op == "dict") {
    // The capacity operand must be a number but is not used, as the map grows on demand.
    if (!popNumber(&x)) return false;
    PsValue d;
    d.kind = PsValue::kDict;
    d.entries = std::make_shared<std::map<std::string, PsValue>>();
    stack.push_back(d);
  } else if (op == "begin") {
    if (!pop(&a)) return false;
    if (a.kind != PsValue::kDict) return fail("begin needs a dictionary");
    // Shares the entries instead of copying them, so what def stores stays visible through other
    // copies of the dictionary after end.
    dictStack.push_back(a.entries);
  } else if (op == "end") {
    // dict is not part of dictStack, so a surplus end is an error and cannot remove the base
    // definitions.
    if (dictStack.empty()) return fail("dictstackunderflow");
    dictStack.pop_back();
  } else if (op == "where") {
    if (!pop(&a)) return false;
    if (a.kind != PsValue::kName) return fail("where needs a name");
    const bool found = lookup(a.name) || hooks.count(a.name);
    // A found name leaves a dictionary below the true, a missing one leaves just the false. That
    // is why programs drop an operand in the found branch only. The dictionary is a new empty one,
    // made to keep the operand count right.
    if (found) {
      PsValue d;
      d.kind = PsValue::kDict;
      d.entries = std::make_shared<std::map<std::string, PsValue>>();
      stack.push_back(d);
    }
    stack.push_back(boolValue(found));
  } else if (op == "known") {
    if (!pop(&b) || !pop(&a)) return false;
    if (a.kind != PsValue::kDict || b.kind != PsValue::kName) return fail("known needs a dict");
    stack.push_back(boolValue(a.entries->count(b.name) > 0));
  } else if (op == "string") {
    long n;
    if (!popInt(&n)) return false;
    if (n < 0 || n > 65535) return fail("bad string size");
    stack.push_back(stringValue(std::string(static_cast<size_t>(n), '\0')));
  } else if (op == "length") {
    if (!pop(&a)) return false;
    if (a.kind == PsValue::kString)
      stack.push_back(numberValue(static_cast<double>(a.bytes->size()), true));
    else if (a.kind == PsValue::kArray || a.kind == PsValue::kProc)
      stack.push_back(numberValue(static_cast<double>(a.items->size()), true));
    else
      return fail("length needs a string or an array");
  } else if (op == "getinterval") {
    long start, count;
    if (!popInt(&count) || !popInt(&start) || !pop(&a)) return false;
    // The count comes off first, then the start. For a six-byte string, 2 3 getinterval is within
    // range since 2 + 3 is at most 6, and yields bytes 2 to 4.
    if (a.kind != PsValue::kString || start < 0 || count < 0 ||
        static_cast<size_t>(start + count) > a.bytes->size())
      return fail("getinterval out of range");
    stack.push_back(
        stringValue(a.bytes->substr(static_cast<size_t>(start), static_cast<size_t>(count))));
  } else if (op == "type") {
    if (!pop(&a)) return false;
    // Pushed straight on the stack, so the executable name is not looked up. Comparing it with a
    // literal such as /integertype works because eq ignores the executable flag.
    stack.push_back(nameValue(typeName(a), true));
  } else if (op == "exec") {
    if (!pop(&a)) return false;
    if (a.kind == PsValue::kProc) return call(a);
    // Going through execValue runs an executable name and pushes any other value back.
    return execValue(a);
  } else if (op == "repeat") {
    long n;
    if (!pop(&b) || !popInt(&n)) return false;
    return loop(
        b, [](size_t) { return true; }, n > 0 ? static_cast<size_t>(n) : 0);
  } else if (op == "for") {
    double first, step, limit;
    if (!pop(&c) || !popNumber(&limit) || !popNumber(&step, &yi) || !popNumber(&first, &xi))
      return false;
    if (step == 0) return fail("for with a zero step");
    std::vector<double> values;
    // The values are fixed before the body first runs. 0 2 5 gives 0, 2, 4, and 5 1 3 gives none,
    // so the body is skipped. The cap keeps a tiny step from filling memory.
    for (double v = first; step > 0 ? v <= limit : v >= limit; v += step) {
      values.push_back(v);
      if (values.size() > 1000000) return fail("for runs too long");
    }
    // First value and step decide the type of the loop variable; the limit does not matter.
    const bool ints = xi && yi;
    return loop(
        c,
        [&](size_t i) {
          stack.push_back(numberValue(values[i], ints));
          return true;
        },
        values.size());
  } else if (op == "forall") {
    if (!pop(&b) || !pop(&a)) return false;
    if (a.kind == PsValue::kString) {
      // Iterating over a copy keeps the sequence fixed if the body puts into the same string. The
      // cast to unsigned char below gives 0 to 255 for the bytes.
      const std::string copy = *a.bytes;
      return loop(
          b,
          [&](size_t i) {
            stack.push_back(numberValue(static_cast<unsigned char>(copy[i]), true));
            return true;
          },
          copy.size());
    }
    if (a.kind != PsValue::kArray && a.kind != PsValue::kProc)
      return fail("forall needs a string or an array");
    const std::vector<PsValue> items = *a.items;
    return loop(
        b,
        [&](size_t i) {
          stack.push_back(items[i]);
          return true;
        },
        items.size());
  } else if (op == "pop") {
    return pop(&a);
  } else if (op == "dup") {
    if (stack.empty()) return fail("stack underflow");
    stack.push_back(stack.back());
  } else if (op == "exch") {
    if (!pop(&b) || !pop(&a)) return false;
    stack.push_back(b);
    stack.push_back(a);
  } else if (op == "index") {
    if (!popNumber(&x)) return false;
    if (x < 0 || x >= static_cast<double>(stack.size())) return fail("index out of range");
    // x itself is already popped, so 0 index duplicates the top operand.
    stack.push_back(stack[stack.size() - 1 - static_cast<size_t>(x)]);
  } else if (op == "copy") {
    if (!popNumber(&x)) return false;
    if (x < 0 || x > static_cast<double>(stack.size())) return fail("copy out of range");
    // Positions are used and not iterators, because push_back may move the stack's storage.
    size_t n = static_cast<size_t>(x), base = stack.size() - n;
    for (size_t i = 0; i < n; ++i)
      stack.push_back(stack[base + i]);
  } else if (op == "roll") {
    if (!popNumber(&y) || !popNumber(&x)) return false;
    // n is the size of the rolled group and j, the topmost operand, the distance. The n == 0 exit
    // below must come before the modulo, which would divide by zero.
    long n = static_cast<long>(x), j = static_cast<long>(y);
    if (n < 0 || n > static_cast<long>(stack.size())) return fail("roll out of range");
    if (n == 0) return true;
    // Brings a negative or large j into 0 to n - 1. For a b c 3 -1 roll, j becomes 2: a moves to
    // slot 2, b to 0 and c to 1, giving b c a.
    j = ((j % n) + n) % n;
    std::vector<PsValue> top(stack.end() - n, stack.end());
    for (long i = 0; i < n; ++i)
      stack[stack.size() - static_cast<size_t>(n) + static_cast<size_t>((i + j) % n)] =
          top[static_cast<size_t>(i)];
  } else if (op == "array") {
    if (!popNumber(&x)) return false;
    if (x < 0 || x > 1e6) return fail("bad array size");
    PsValue arr;
    arr.kind = PsValue::kArray;
    // Elements start as default values, that is the number 0 marked as a real.
    arr.items = std::make_shared<std::vector<PsValue>>(static_cast<size_t>(x));
    // get and put below pick their branch by the operand's kind while it is still on the stack.
    // The unguarded get and put come last: they serve arrays and also report the underflow when
    // there are too few operands.
    stack.push_back(arr);
  } else if (op == "get" && stack.size() >= 2 && stack[stack.size() - 2].kind == PsValue::kDict) {
    if (!pop(&b) || !pop(&a)) return false;
    // A key that is not a name is treated like a missing one, so both end in the same error.
    auto it = b.kind == PsValue::kName ? a.entries->find(b.name) : a.entries->end();
    if (it == a.entries->end()) return fail("undefined in get");
    stack.push_back(it->second);
  } else if (op == "get" && stack.size() >= 2 && stack[stack.size() - 2].kind == PsValue::kString) {
    long i;
    if (!popInt(&i) || !pop(&a)) return false;
    if (i < 0 || static_cast<size_t>(i) >= a.bytes->size()) return fail("get out of range");
    stack.push_back(
        numberValue(static_cast<unsigned char>((*a.bytes)[static_cast<size_t>(i)]), true));
  } else if (op == "put" && stack.size() >= 3 && stack[stack.size() - 3].kind == PsValue::kDict) {
    if (!pop(&c) || !pop(&b) || !pop(&a)) return false;
    if (b.kind != PsValue::kName) return fail("put needs a name key");
    (*a.entries)[b.name] = c;
  } else if (op == "put" && stack.size() >= 3 && stack[stack.size() - 3].kind == PsValue::kString) {
    long i, v;
    if (!popInt(&v) || !popInt(&i) || !pop(&a)) return false;
    if (i < 0 || static_cast<size_t>(i) >= a.bytes->size() || v < 0 || v > 255)
      return fail("put out of range");
    (*a.bytes)[static_cast<size_t>(i)] = static_cast<char>(v);
  } else if (op == "get") {
    if (!popNumber(&x) || !pop(&a)) return false;
    if ((a.kind != PsValue::kArray && a.kind != PsValue::kProc) || x < 0 ||
        x >= static_cast<double>(a.items->size()))
      return fail("get out of range");
    stack.push_back((*a.items)[static_cast<size_t>(x)]);
  } else if (op == "put") {
    if (!pop(&c) || !popNumber(&x) || !pop(&a)) return false;
    // Procedures can be read with get but not changed with put.
    if (a.kind != PsValue::kArray || x < 0 || x >= static_cast<double>(a.items->size()))
      return fail("put out of range");
    (*a.items)[static_cast<size_t>(x)] = c;
  } else if (op == "if") {
    if (!pop(&b) || !pop(&a)) return false;
    if (a.kind != PsValue::kBool) return fail("if needs a boolean");
    // A false condition drops the procedure unchecked; call tests its kind only when it is to run.
    if (a.flag) return call(b);
  } else if (op == "ifelse") {
    if (!pop(&c) || !pop(&b) || !pop(&a)) return false;
    if (a.kind != PsValue::kBool) return fail("ifelse needs a boolean");
    return call(a.flag ? b : c);
  } else if (op == "true" || op == "false") {
    stack.push_back(boolValue(op == "true"));
  } else if (op == "add" || op == "sub" || op == "mul" || op == "div" || op == "idiv" ||
             op == "mod" || op == "exp" || op == "atan") {
    if (!popNumber(&y, &yi) || !popNumber(&x, &xi)) return false;
    // add, sub and mul give an integer only for two integers, while div and exp give a real in any
    // case.
    bool ints = xi && yi;
    if (op == "add")
      stack.push_back(numberValue(x + y, ints));
    else if (op == "sub")
      stack.push_back(numberValue(x - y, ints));
    else if (op == "mul")
      stack.push_back(numberValue(x * y, ints));
    else if (op == "div")
      stack.push_back(numberValue(x / y, false));
    else if (op == "exp")
      stack.push_back(numberValue(std::pow(x, y), false));
    else if (op == "atan") {
      // x is the numerator and y the denominator. The language wants degrees from 0 to 360, so -1
      // 0 atan, which is -90 from atan2, becomes 270.
      double d = std::atan2(x, y) * 180 / M_PI;
      stack.push_back(numberValue(d < 0 ? d + 360 : d, false));
    } else {
      if (!ints || y == 0) return fail(op + " needs integers");
      // Integer division in C++ truncates toward zero, as the language asks: -7 2 idiv is -3 and
      // -7 2 mod is -1.
      long q = static_cast<long>(x), r = static_cast<long>(y);
      stack.push_back(numberValue(static_cast<double>(op == "idiv" ? q / r : q % r), true));
    }
  } else if (op == "abs" || op == "neg" || op == "floor" || op == "ceiling" || op == "round" ||
             op == "truncate" || op == "cvi" || op == "cvr" || op == "sqrt" || op == "sin" ||
             op == "cos" || op == "ln" || op == "log") {
    if (!popNumber(&x, &xi)) return false;
    double r = x;
    // Rounding operators keep the operand's type, so 2.5 floor is 2 but still a real. Only cvi
    // makes an integer of it, as getinterval and the other popInt users require.
    bool isInt = xi;
    if (op == "abs")
      r = std::fabs(x);
    else if (op == "neg")
      r = -x;
    else if (op == "floor")
      r = std::floor(x);
    else if (op == "ceiling")
      r = std::ceil(x);
    else if (op == "round")
      r = std::floor(x + 0.5);
    else if (op == "truncate")
      r = std::trunc(x);
    else if (op == "cvi")
      r = std::trunc(x), isInt = true;
    else if (op == "cvr")
      isInt = false;
    else {
      isInt = false;
      if (op == "sqrt")
        r = std::sqrt(x);
      else if (op == "sin")
        r = std::sin(x * M_PI / 180);
      else if (op == "cos")
        r = std::cos(x * M_PI / 180);
      else if (op == "ln")
        r = std::log(x);
      else
        r = std::log10(x);
    }
    stack.push_back(numberValue(r, isInt));
  } else if (op == "eq" || op == "ne" || op == "lt" || op == "le" || op == "gt" || op == "ge") {
    if (!pop(&b) || !pop(&a)) return false;
    bool r;
    if (a.kind == PsValue::kBool && b.kind == PsValue::kBool && (op == "eq" || op == "ne")) {
      // Comparing the equality with op == "eq" serves both operators: for ne the right side is
      // false, so the result flips. The name and string branches below work the same way, strings
      // by content and not by identity.
      r = (a.flag == b.flag) == (op == "eq");
    } else if (a.kind == PsValue::kName && b.kind == PsValue::kName && (op == "eq" || op == "ne")) {
      r = (a.name == b.name) == (op == "eq");
    } else if (a.kind == PsValue::kString && b.kind == PsValue::kString &&
               (op == "eq" || op == "ne")) {
      r = (*a.bytes == *b.bytes) == (op == "eq");
    } else if (a.kind == PsValue::kNumber && b.kind == PsValue::kNumber) {
      x = a.number, y = b.number;
      r = op == "eq"   ? x == y
          : op == "ne" ? x != y
          : op == "lt" ? x < y
          : op == "le" ? x <= y
          : op == "gt" ? x > y
                       : x >= y;
    } else {
      // Operands of different kinds end here even for eq and ne, so a test sees a kind mix-up as
      // an error and not as a quiet false.
      return fail(op + " needs numbers");
    }
    stack.push_back(boolValue(r));
  } else if (op == "and" || op == "or" || op == "xor" || op == "not" || op == "bitshift") {
    // Booleans or integers: a real operand is a type error, as in the language.
    auto bitwise = [&](const PsValue &v) {
      return v.kind == PsValue::kBool || (v.kind == PsValue::kNumber && v.isInt);
    };
    if (op == "not") {
      if (!pop(&a)) return false;
      if (!bitwise(a)) return fail("typecheck in not");
      if (a.kind == PsValue::kBool)
        stack.push_back(boolValue(!a.flag));
      else
        stack.push_back(numberValue(~static_cast<long>(a.number), true));
      return true;
    }
    if (!pop(&b) || !pop(&a)) return false;
    // Both operands must be of the same kind, and a boolean cannot be shifted.
    if (!bitwise(a) || !bitwise(b) || (a.kind == PsValue::kBool) != (b.kind == PsValue::kBool) ||
        (op == "bitshift" && a.kind == PsValue::kBool))
      return fail("typecheck in " + op);
    if (op == "bitshift") {
      // A positive count shifts left and a negative one right: 1 3 bitshift is 8, 8 -2 bitshift is
      // 2.
      long v = static_cast<long>(a.number), s = static_cast<long>(b.number);
      stack.push_back(numberValue(static_cast<double>(s >= 0 ? v << s : v >> -s), true));
    } else if (a.kind == PsValue::kBool && b.kind == PsValue::kBool) {
      stack.push_back(boolValue(op == "and"  ? a.flag && b.flag
                                : op == "or" ? a.flag || b.flag
                                             : a.flag != b.flag));
    } else {
      long p = static_cast<long>(a.number), q = static_cast<long>(b.number);
      stack.push_back(numberValue(static_cast<double>(op == "and"  ? p & q
                                                      : op == "or" ? p | q
                                                                   : p ^ q),
                                  true));
    }
  } else {
    return fail("unknown operator " + op);
  }
  return true;
}
