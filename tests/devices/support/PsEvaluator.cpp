#include "devices/support/PsEvaluator.h"

#include <cmath>
#include <cstdlib>

namespace {

PsValue numberValue(double d, bool isInt) {
  PsValue v;
  v.kind = PsValue::kNumber;
  v.number = d;
  v.isInt = isInt;
  return v;
}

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

PsValue tokenValue(const PsToken &t) {
  if (t.kind == kPsTokNumber) {
    bool isInt = t.text.find_first_of(".eE") == std::string::npos;
    return numberValue(std::strtod(t.text.c_str(), nullptr), isInt);
  }
  return nameValue(t.text, t.kind == kPsTokExecName);
}

} // namespace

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

bool PsEvaluator::popNumber(double *d, bool *isInt) {
  PsValue v;
  if (!pop(&v)) return false;
  if (v.kind != PsValue::kNumber) return fail("number expected");
  *d = v.number;
  if (isInt) *isInt = v.isInt;
  return true;
}

bool PsEvaluator::run(const std::string &text) {
  PsTokenizeResult r = tokenizePostScript(text);
  if (!r.error.empty()) return fail(r.error);
  size_t pos = 0;
  return execTokens(r.tokens, pos, false, nullptr);
}

// Executes tokens, or with `collect` gathers a procedure body up to its "}".
bool PsEvaluator::execTokens(const std::vector<PsToken> &tokens, size_t &pos, bool stopAtClose,
                             std::vector<PsValue> *collect) {
  while (pos < tokens.size()) {
    const PsToken &t = tokens[pos++];
    if (t.kind == kPsTokOpen && t.text == "{") {
      PsValue proc;
      proc.kind = PsValue::kProc;
      proc.items = std::make_shared<std::vector<PsValue>>();
      if (!execTokens(tokens, pos, true, proc.items.get())) return false;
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
    if (t.kind == kPsTokString || (t.kind == kPsTokOpen && t.text == "<<") ||
        (t.kind == kPsTokClose && t.text == ">>"))
      return fail("unsupported token " + t.text);
    PsValue v =
        t.kind == kPsTokOpen || t.kind == kPsTokClose ? nameValue(t.text, true) : tokenValue(t);
    if (collect) {
      collect->push_back(v);
    } else if (!execValue(v)) {
      return false;
    }
  }
  return stopAtClose ? fail("unclosed {") : true;
}

bool PsEvaluator::call(const PsValue &proc) {
  if (proc.kind != PsValue::kProc) return fail("procedure expected");
  if (++depth > 100) return fail("recursion too deep");
  for (const PsValue &item : *proc.items) {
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
  auto it = dict.find(v.name);
  if (it != dict.end()) {
    if (it->second.kind == PsValue::kProc) return call(it->second);
    stack.push_back(it->second);
    return true;
  }
  return execOperator(v.name);
}

bool PsEvaluator::execOperator(const std::string &op) {
  PsValue a, b, c;
  double x, y;
  bool xi, yi;
  if (op == "[") {
    PsValue mark;
    mark.kind = PsValue::kMark;
    stack.push_back(mark);
  } else if (op == "]") {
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
    dict[a.name] = b;
  } else if (op == "load") {
    if (!pop(&a)) return false;
    auto it = dict.find(a.name);
    if (a.kind != PsValue::kName || it == dict.end()) return fail("undefined in load");
    stack.push_back(it->second);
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
    stack.push_back(stack[stack.size() - 1 - static_cast<size_t>(x)]);
  } else if (op == "copy") {
    if (!popNumber(&x)) return false;
    if (x < 0 || x > static_cast<double>(stack.size())) return fail("copy out of range");
    size_t n = static_cast<size_t>(x), base = stack.size() - n;
    for (size_t i = 0; i < n; ++i)
      stack.push_back(stack[base + i]);
  } else if (op == "roll") {
    if (!popNumber(&y) || !popNumber(&x)) return false;
    long n = static_cast<long>(x), j = static_cast<long>(y);
    if (n < 0 || n > static_cast<long>(stack.size())) return fail("roll out of range");
    if (n == 0) return true;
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
    arr.items = std::make_shared<std::vector<PsValue>>(static_cast<size_t>(x));
    stack.push_back(arr);
  } else if (op == "get") {
    if (!popNumber(&x) || !pop(&a)) return false;
    if ((a.kind != PsValue::kArray && a.kind != PsValue::kProc) || x < 0 ||
        x >= static_cast<double>(a.items->size()))
      return fail("get out of range");
    stack.push_back((*a.items)[static_cast<size_t>(x)]);
  } else if (op == "put") {
    if (!pop(&c) || !popNumber(&x) || !pop(&a)) return false;
    if (a.kind != PsValue::kArray || x < 0 || x >= static_cast<double>(a.items->size()))
      return fail("put out of range");
    (*a.items)[static_cast<size_t>(x)] = c;
  } else if (op == "if") {
    if (!pop(&b) || !pop(&a)) return false;
    if (a.kind != PsValue::kBool) return fail("if needs a boolean");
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
      double d = std::atan2(x, y) * 180 / M_PI;
      stack.push_back(numberValue(d < 0 ? d + 360 : d, false));
    } else {
      if (!ints || y == 0) return fail(op + " needs integers");
      long q = static_cast<long>(x), r = static_cast<long>(y);
      stack.push_back(numberValue(static_cast<double>(op == "idiv" ? q / r : q % r), true));
    }
  } else if (op == "abs" || op == "neg" || op == "floor" || op == "ceiling" || op == "round" ||
             op == "truncate" || op == "cvi" || op == "cvr" || op == "sqrt" || op == "sin" ||
             op == "cos" || op == "ln" || op == "log") {
    if (!popNumber(&x, &xi)) return false;
    double r = x;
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
      r = (a.flag == b.flag) == (op == "eq");
    } else if (a.kind == PsValue::kNumber && b.kind == PsValue::kNumber) {
      x = a.number, y = b.number;
      r = op == "eq"   ? x == y
          : op == "ne" ? x != y
          : op == "lt" ? x < y
          : op == "le" ? x <= y
          : op == "gt" ? x > y
                       : x >= y;
    } else {
      return fail(op + " needs numbers");
    }
    stack.push_back(boolValue(r));
  } else if (op == "and" || op == "or" || op == "xor" || op == "not" || op == "bitshift") {
    if (op == "not") {
      if (!pop(&a)) return false;
      if (a.kind == PsValue::kBool)
        stack.push_back(boolValue(!a.flag));
      else
        stack.push_back(numberValue(~static_cast<long>(a.number), true));
      return true;
    }
    if (!pop(&b) || !pop(&a)) return false;
    if (op == "bitshift") {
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
