// PDF functions: m input numbers to n output numbers. Sampled (type 0), exponential
// interpolation (type 2), stitching (type 3), the PostScript calculator (type 4) and the name
// "Identity".
//
// Calling convention of evaluate: the input array holds 32 doubles, of which the first m are
// meaningful; the output array has room for 32 results. The identity function reads and
// writes all 32 positions; the others read m inputs and write n outputs.
#ifndef QUENDRA_GFX_FUNCTION_H
#define QUENDRA_GFX_FUNCTION_H

#include <cstddef>
#include <string>
#include <vector>

class ByteString;
class PdfDict;
class PdfObject;
class Stream;

constexpr int kFunctionMaxInputs = 8;
constexpr int kFunctionMaxOutputs = 32;

class Function {
public:
  Function();
  virtual ~Function();

  // A deep copy.
  virtual Function *clone() const = 0;
  // -1 for the identity function, else the PDF function type.
  virtual int functionType() const = 0;
  virtual void evaluate(const double *in, double *out) const = 0;
  // The function was built completely.
  virtual bool isValid() const = 0;
  // About the memory the function holds, its tables and subfunctions included.
  virtual std::size_t memoryBytes() const { return sizeof(Function); }

  // A new function from a name, dictionary or stream, or null (reported).
  static Function *fromObject(PdfObject *obj);

  // Reads "Domain" and "Range" into the fields below; false (reported) when they are unusable.
  bool readDomainAndRange(PdfDict *dict);

  // How many outputs evaluate writes: the identity's 32, a stitching function without
  // "Range" its first subfunction's, otherwise outputCount.
  int resultCount() const;

  int inputCount;  // m, half the length of "Domain"
  int outputCount; // n, half the length of "Range"; 0 without one
  double domain[kFunctionMaxInputs][2];
  double range[kFunctionMaxOutputs][2];
  int rangeGiven;

protected:
  Function(const Function &) = default;
  Function &operator=(const Function &) = delete;
};

class IdentityFunction : public Function {
public:
  IdentityFunction();

  Function *clone() const override { return new IdentityFunction(); }
  int functionType() const override { return -1; }
  void evaluate(const double *in, double *out) const override;
  bool isValid() const override { return true; }
};

// Type 0: a table of samples interpolated between its 2^m neighbouring entries.
class SampledFunction : public Function {
public:
  // Sample tables above this many entries are refused (eight bytes each once decoded).
  static const int kMaxSampleCount = 1 << 22;

  SampledFunction(PdfObject *funcObj, PdfDict *dict);

  Function *clone() const override { return new SampledFunction(*this); }
  int functionType() const override { return 0; }
  void evaluate(const double *in, double *out) const override;
  bool isValid() const override { return ok != 0; }
  std::size_t memoryBytes() const override {
    return sizeof(*this) + samples.capacity() * sizeof(double);
  }

  int samplesPerInput[kFunctionMaxInputs];
  double encode[kFunctionMaxInputs][2];
  double decode[kFunctionMaxOutputs][2];
  double inputScale[kFunctionMaxInputs];
  int indexStride[kFunctionMaxInputs];
  std::vector<double> samples;
  int sampleCount;
  int ok;

private:
  SampledFunction(const SampledFunction &) = default;
  bool readSamples(PdfObject *funcObj, int bitsPerSample);
};

// Type 2: c0 + x^N * (c1 - c0) for one input.
class ExponentialFunction : public Function {
public:
  explicit ExponentialFunction(PdfDict *dict);

  Function *clone() const override { return new ExponentialFunction(*this); }
  int functionType() const override { return 2; }
  void evaluate(const double *in, double *out) const override;
  bool isValid() const override { return ok != 0; }

  double c0[kFunctionMaxOutputs];
  double c1[kFunctionMaxOutputs];
  double exponent;
  int ok;

private:
  ExponentialFunction(const ExponentialFunction &) = default;
};

// Type 3: one input split by bounds into intervals, each mapped onto a subfunction.
class StitchingFunction : public Function {
public:
  explicit StitchingFunction(PdfDict *dict);
  ~StitchingFunction() override;

  Function *clone() const override { return new StitchingFunction(*this); }
  int functionType() const override { return 3; }
  void evaluate(const double *in, double *out) const override;
  bool isValid() const override { return ok != 0; }
  std::size_t memoryBytes() const override;

  int subfunctionCount;
  Function **subfunctions; // subfunctionCount owned functions (null entries while invalid)
  double *bounds;          // subfunctionCount + 1
  double *encode;          // 2 * subfunctionCount
  int ok;

private:
  StitchingFunction(const StitchingFunction &other);
};

// One item of a calculator program or stack.
enum PsCalcItemKind {
  kPsBool = 0,
  kPsInt = 1,
  kPsReal = 2,
  kPsOperator = 3,
  kPsBlock = 4 // an index into the program
};

struct PsCalcItem {
  int kind;
  union {
    int intValue; // integers, booleans, operator codes and block positions
    double realValue;
  };
};

// The calculator's operand stack: 100 items, filled from index 100 (empty) down to 0 (full).
class PsCalcStack {
public:
  static const int kSize = 100;

  PsCalcStack() : top(kSize) {}

  int depth() const { return kSize - top; }
  bool isEmpty() const { return top == kSize; }
  // The kind of the item i below the top (0 = top); -1 outside the stack.
  int kindAt(int i) const { return i >= 0 && i < depth() ? items[top + i].kind : -1; }

  void pushBool(bool value);
  void pushInt(int value);
  void pushReal(double value);
  // Pops anything, reporting an empty stack.
  void popAny();
  // Pops an integer, a number or a boolean; a missing item or one of the wrong kind is
  // reported and gives 0 (false), and an item of the wrong kind stays on the stack.
  int popInt();
  // Pops an integer, or a real as its integer part (truncated toward zero, saturated to the int
  // range): the operand of an integer operator. Anything else is reported as popInt does.
  int popIntegral();
  double popNum();
  bool popBool();

  // Stack operations; faults are reported and leave the stack unchanged.
  void copy(int n);
  void index(int i);
  void roll(int n, int j);

private:
  bool push(const PsCalcItem &item);

  PsCalcItem items[kSize];
  int top;
};

// Type 4: a PostScript calculator program.
class PostScriptFunction : public Function {
public:
  // Blocks nested deeper than this are refused when the program is read.
  static const int kMaxBlockNesting = 64;

  PostScriptFunction(PdfObject *funcObj, PdfDict *dict);
  ~PostScriptFunction() override;

  Function *clone() const override { return new PostScriptFunction(*this); }
  int functionType() const override { return 4; }
  void evaluate(const double *in, double *out) const override;
  bool isValid() const override { return ok != 0; }
  std::size_t memoryBytes() const override;

  // The name of an operator item's code: "if" and "ifelse" for the two conditionals (whose
  // item is followed by the else position and the position after them), null for the end of
  // a block.
  static const char *operatorName(int code);

  ByteString *codeText; // every character the tokenizer read
  std::vector<PsCalcItem> program;
  int programCapacity; // grows by 64 items
  int ok;

private:
  PostScriptFunction(const PostScriptFunction &other);
  bool nextToken(Stream *str, std::string *token);
  bool parseProgram(Stream *str, int *pos, int nesting);
  void addItem(int *pos, const PsCalcItem &item);
  void runProgram(PsCalcStack *stack, int pos) const;
  void execOperator(PsCalcStack *stack, int op) const;
};

#endif
