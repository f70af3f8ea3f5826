// A small PostScript evaluator for checking generated procedures: numbers, booleans, arrays,
// procedures, the stack, arithmetic and relational operators, if/ifelse, def and name lookup.
// Anything else is an error.
#ifndef QUENDRA_TESTS_DEVICES_SUPPORT_PSEVALUATOR_H
#define QUENDRA_TESTS_DEVICES_SUPPORT_PSEVALUATOR_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/support/PsTokenizer.h"

struct PsValue {
  enum Kind { kNumber, kBool, kArray, kProc, kName, kMark } kind = kNumber;
  double number = 0;
  bool isInt = false;
  bool flag = false;
  std::string name;
  std::shared_ptr<std::vector<PsValue>> items; // arrays and procedures
};

class PsEvaluator {
public:
  // Runs program text; false with `error` set on a fault.
  bool run(const std::string &text);
  // Runs a procedure value.
  bool call(const PsValue &proc);

  std::vector<PsValue> stack;
  std::map<std::string, PsValue> dict;
  std::string error;

private:
  bool execTokens(const std::vector<PsToken> &tokens, size_t &pos, bool stopAtClose,
                  std::vector<PsValue> *collect);
  bool execValue(const PsValue &v);
  bool execOperator(const std::string &op);
  bool fail(const std::string &message);
  bool pop(PsValue *v);
  bool popNumber(double *d, bool *isInt = nullptr);
  int depth = 0;
};

#endif
