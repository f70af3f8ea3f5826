// A small PostScript evaluator for checking generated procedures: numbers, booleans, strings,
// arrays, procedures, dictionaries, the stack, arithmetic, bitwise and relational operators
// (integers where the language asks for them), if/ifelse, loops, def, begin/end and name
// lookup. Operators a test stands in for (font and path operators) are hooks. Anything else is
// an error.
#ifndef QUENDRA_TESTS_DEVICES_SUPPORT_PSEVALUATOR_H
#define QUENDRA_TESTS_DEVICES_SUPPORT_PSEVALUATOR_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/support/PsTokenizer.h"

struct PsValue {
  enum Kind { kNumber, kBool, kArray, kProc, kName, kMark, kString, kDict } kind = kNumber;
  double number = 0;
  bool isInt = false;
  bool flag = false;
  std::string name;
  std::shared_ptr<std::vector<PsValue>> items; // arrays and procedures
  std::shared_ptr<std::string> bytes;          // strings (shared, as put changes them)
  std::shared_ptr<std::map<std::string, PsValue>> entries; // dictionaries
};

class PsEvaluator {
public:
  // Runs program text; false with `error` set on a fault.
  bool run(const std::string &text);
  // Runs a procedure value.
  bool call(const PsValue &proc);

  std::vector<PsValue> stack;
  std::map<std::string, PsValue> dict;
  // Dictionaries opened with begin, innermost last; def goes to the innermost (else to dict).
  std::vector<std::shared_ptr<std::map<std::string, PsValue>>> dictStack;
  // Operators a test provides, by name: each takes its operands and leaves its results; a
  // hook is also what "where" finds.
  std::map<std::string, std::function<bool(PsEvaluator &)>> hooks;
  std::string error;

  static PsValue numberValue(double d, bool isInt);
  static PsValue stringValue(const std::string &s);
  bool pop(PsValue *v);
  bool popNumber(double *d, bool *isInt = nullptr);
  bool popInt(long *i);

private:
  bool execTokens(const std::vector<PsToken> &tokens, size_t &pos, bool stopAtClose,
                  std::vector<PsValue> *collect);
  bool execValue(const PsValue &v);
  bool execOperator(const std::string &op);
  bool fail(const std::string &message);
  const PsValue *lookup(const std::string &name) const;
  bool loop(const PsValue &proc, const std::function<bool(size_t)> &pushItem, size_t count);
  int depth = 0;
};

#endif
