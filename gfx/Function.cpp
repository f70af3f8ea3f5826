/*
 * Builds evaluable functions from parsed PDF objects and computes their results.
 * Function::fromObject picks the class by "FunctionType", and the constructor then reads the
 * dictionary. Since a constructor cannot return failure, it reports and stops early with ok still
 * 0, and fromObject deletes such an object. The constructors here that take a dictionary call
 * readDomainAndRange first, because its counts size and check the entries that follow. Stitching
 * functions build their parts through fromObject again, so a function can be a tree. Evaluation is
 * const and works only on the tables read during construction.
 */
#include "gfx/Function.h"

#include <cmath>
#include <cstring>

#include "base/ErrorReport.h"
#include "gfx/DictEntries.h"
#include "gfx/NestingGuard.h"
#include "pdf/PdfObject.h"

namespace {

// Stitching functions refer to further functions, possibly to themselves through indirect
// objects; deeper nesting than this is refused.
constexpr int kMaxFunctionNesting = 16;

// Counts the fromObject calls in progress on this thread. The recursion passes through the
// StitchingFunction constructor, which carries no depth argument, so the depth is kept outside the
// calls.
thread_local int functionNesting = 0;

// Limits v to [low, high]; a value that is not a number is left alone.
double limitTo(double v, double low, double high) {
  if (v < low) {
    return low;
  }
  if (v > high) {
    return high;
  }
  return v;
}

// Reads element i of an array as a number into *value; false when it is not a number.
bool arrayNumber(PdfObject *array, int i, double *value) {
  // On failure *value keeps its old content, so callers give up on the whole function instead of
  // going on with the element.
  PdfObject item;
  if (!array->arrayGetResolved(i, &item)->isNumber()) {
    return false;
  }
  *value = item.numberValue();
  return true;
}

} // namespace

//------------------------------------------------------------------------
// Function

Function::Function() : inputCount(0), outputCount(0), rangeGiven(0) {
  // Zeroed because a subclass constructor may stop before it has filled these tables.
  std::memset(domain, 0, sizeof(domain));
  std::memset(range, 0, sizeof(range));
}

Function::~Function() {}

// The caller owns the result. A stitching function's constructor calls back in here for each part,
// so a dictionary that refers to itself would recurse without end if the depth were not checked
// before anything else.
Function *Function::fromObject(PdfObject *obj) {
  NestingGuard guard(&functionNesting);
  if (guard.tooDeep(kMaxFunctionNesting)) {
    reportError(-1, "Functions nested too deeply");
    return nullptr;
  }
  if (obj->isName()) {
    if (obj->isNameEqual("Identity")) {
      return new IdentityFunction();
    }
    reportError(-1, "Expected function dictionary or stream");
    return nullptr;
  }
  // Types 2 and 3 are built from the dictionary alone, while types 0 and 4 also get the object
  // itself. SampledFunction needs it to read its table from the stream data.
  PdfDict *dict = dictOfObject(obj);
  if (!dict) {
    reportError(-1, "Expected function dictionary or stream");
    return nullptr;
  }
  PdfObject typeObj;
  if (!dict->getResolved("FunctionType", &typeObj)->isInt()) {
    reportError(-1, "Function type is missing or wrong type");
    return nullptr;
  }
  Function *func;
  switch (typeObj.intValue()) {
  case 0:
    func = new SampledFunction(obj, dict);
    break;
  case 2:
    func = new ExponentialFunction(dict);
    break;
  case 3:
    func = new StitchingFunction(dict);
    break;
  case 4:
    func = new PostScriptFunction(obj, dict);
    break;
  default:
    reportError(-1, "Unimplemented function type (%d)", typeObj.intValue());
    return nullptr;
  }
  // The constructor has already reported the reason, so no second report is made. Deleting also
  // frees the subfunctions that a half-built stitching function had created.
  if (!func->isValid()) {
    delete func;
    return nullptr;
  }
  return func;
}

// Fills the fixed-size domain and range tables, so each array's length is checked before its
// values are stored. "Domain" is required, while a missing "Range" is accepted with rangeGiven and
// outputCount 0. The caller then decides: a sampled function refuses that, and an exponential one
// takes its output count from C0.
bool Function::readDomainAndRange(PdfDict *dict) {
  PdfObject obj;
  if (!dict->getResolved("Domain", &obj)->isArray()) {
    reportError(-1, "Function is missing domain");
    return false;
  }
  // An odd last element is ignored.
  if (obj.arrayCount() > 2 * kFunctionMaxInputs + 1) {
    reportError(-1, "Functions with more than %d inputs are unsupported", kFunctionMaxInputs);
    return false;
  }
  // Integer division drops the odd element: 17 numbers pass the check above and give 8 inputs, the
  // most the table holds.
  inputCount = obj.arrayCount() / 2;
  for (int i = 0; i < inputCount; ++i) {
    if (!arrayNumber(&obj, 2 * i, &domain[i][0]) || !arrayNumber(&obj, 2 * i + 1, &domain[i][1])) {
      reportError(-1, "Illegal value in function domain array");
      return false;
    }
  }
  rangeGiven = 0;
  outputCount = 0;
  if (!dict->getResolved("Range", &obj)->isArray()) {
    return true;
  }
  rangeGiven = 1;
  if (obj.arrayCount() > 2 * kFunctionMaxOutputs + 1) {
    reportError(-1, "Functions with more than %d outputs are unsupported", kFunctionMaxOutputs);
    return false;
  }
  outputCount = obj.arrayCount() / 2;
  for (int i = 0; i < outputCount; ++i) {
    if (!arrayNumber(&obj, 2 * i, &range[i][0]) || !arrayNumber(&obj, 2 * i + 1, &range[i][1])) {
      reportError(-1, "Illegal value in function range array");
      return false;
    }
  }
  return true;
}

// outputCount alone is not enough for a stitching function without "Range", where it stays 0. The
// count then comes from the first subfunction, recursively if that one is a stitching function
// too.
int Function::resultCount() const {
  if (functionType() == -1) {
    return kFunctionMaxOutputs;
  }
  if (functionType() == 3 && !rangeGiven) {
    const StitchingFunction *stitching = static_cast<const StitchingFunction *>(this);
    return stitching->subfunctionCount > 0 ? stitching->subfunctions[0]->resultCount() : 0;
  }
  return outputCount;
}

//------------------------------------------------------------------------
// IdentityFunction

IdentityFunction::IdentityFunction() {
  // There is no dictionary to take the counts from, so they are set to the table limits.
  // rangeGiven stays 0, and evaluate does not limit to this domain.
  inputCount = kFunctionMaxInputs;
  outputCount = kFunctionMaxOutputs;
  for (int i = 0; i < kFunctionMaxInputs; ++i) {
    domain[i][0] = 0;
    domain[i][1] = 1;
  }
}

void IdentityFunction::evaluate(const double *in, double *out) const {
  // Copies by the output limit and not by inputCount, so the input array must hold 32 readable
  // values even when only the first few matter.
  for (int i = 0; i < kFunctionMaxOutputs; ++i) {
    out[i] = in[i];
  }
}

//------------------------------------------------------------------------
// SampledFunction

SampledFunction::SampledFunction(PdfObject *funcObj, PdfDict *dict) : sampleCount(0), ok(0) {
  std::memset(samplesPerInput, 0, sizeof(samplesPerInput));
  std::memset(encode, 0, sizeof(encode));
  std::memset(decode, 0, sizeof(decode));
  std::memset(inputScale, 0, sizeof(inputScale));
  std::memset(indexStride, 0, sizeof(indexStride));

  if (!readDomainAndRange(dict)) {
    return;
  }
  // "Range" is required here because it supplies the number of outputs per table entry, and also
  // the default for "Decode".
  if (!rangeGiven) {
    reportError(-1, "Type 0 function is missing range");
    return;
  }
  if (!funcObj->isStream()) {
    reportError(-1, "Type 0 function isn't a stream");
    return;
  }

  PdfObject obj;
  if (!dict->getResolved("Size", &obj)->isArray() || obj.arrayCount() != inputCount) {
    reportError(-1, "Function has missing or invalid size array");
    return;
  }
  for (int i = 0; i < inputCount; ++i) {
    PdfObject item;
    if (!obj.arrayGetResolved(i, &item)->isInt() || item.intValue() < 1) {
      reportError(-1, "Illegal value in function size array");
      return;
    }
    samplesPerInput[i] = item.intValue();
  }

  // The table size is checked before anything depends on it.
  long long total = outputCount;
  // The check after each factor also prevents overflow: total is at most 2^22 before it is
  // multiplied by an int, which stays far inside a long long.
  for (int i = 0; i < inputCount; ++i) {
    total *= samplesPerInput[i];
    if (total > kMaxSampleCount) {
      reportError(-1, "Sampled function table is too large");
      return;
    }
  }
  // Outputs vary fastest in the table, then input 0, then input 1. With 3 outputs and sizes 4 and
  // 5 the strides are 3 and 12, and output j at grid point (a, b) is entry j + 3a + 12b of 60.
  indexStride[0] = outputCount;
  for (int i = 1; i < inputCount; ++i) {
    indexStride[i] = indexStride[i - 1] * samplesPerInput[i - 1];
  }

  if (!dict->getResolved("BitsPerSample", &obj)->isInt()) {
    reportError(-1, "Function has missing or invalid BitsPerSample");
    return;
  }
  int bits = obj.intValue();
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 12 && bits != 16 && bits != 24 &&
      bits != 32) {
    reportError(-1, "Function has missing or invalid BitsPerSample");
    return;
  }

  // An "Encode" that is absent or of the wrong length falls back to the full table, 0 to size - 1
  // for each input. Only a non-numeric element makes the function invalid.
  if (dict->getResolved("Encode", &obj)->isArray() && obj.arrayCount() == 2 * inputCount) {
    for (int i = 0; i < inputCount; ++i) {
      if (!arrayNumber(&obj, 2 * i, &encode[i][0]) ||
          !arrayNumber(&obj, 2 * i + 1, &encode[i][1])) {
        reportError(-1, "Illegal value in function encode array");
        return;
      }
    }
  } else {
    for (int i = 0; i < inputCount; ++i) {
      encode[i][0] = 0;
      encode[i][1] = samplesPerInput[i] - 1;
    }
  }
  for (int i = 0; i < inputCount; ++i) {
    // Grid steps per unit of input, computed once for evaluate. A domain of zero width gives an
    // infinity or a value that is not a number here. Evaluate limits the resulting position to the
    // table before using it as an index.
    inputScale[i] = (encode[i][1] - encode[i][0]) / (domain[i][1] - domain[i][0]);
  }

  // "Decode" maps the 0..1 samples to output values. Without a usable one they spread over
  // "Range".
  if (dict->getResolved("Decode", &obj)->isArray() && obj.arrayCount() == 2 * outputCount) {
    for (int i = 0; i < outputCount; ++i) {
      if (!arrayNumber(&obj, 2 * i, &decode[i][0]) ||
          !arrayNumber(&obj, 2 * i + 1, &decode[i][1])) {
        reportError(-1, "Illegal value in function decode array");
        return;
      }
    }
  } else {
    for (int i = 0; i < outputCount; ++i) {
      decode[i][0] = range[i][0];
      decode[i][1] = range[i][1];
    }
  }

  // The cast loses nothing, as total was held to kMaxSampleCount above.
  sampleCount = static_cast<int>(total);
  if (readSamples(funcObj, bits)) {
    ok = 1;
  }
}

// Reads sampleCount samples of `bits` bits, most significant first, each scaled to 0..1.
// Data that ends early leaves the remaining samples 0.
bool SampledFunction::readSamples(PdfObject *funcObj, int bits) {
  // Filling with zeros first is what gives the samples after an early end of data their value.
  samples.assign(static_cast<size_t>(sampleCount), 0.0);
  // The largest value of a sample, such as 255 for 8 bits. It is computed as a double because a
  // shift of an int would not hold the 32-bit case.
  const double maxSample = std::ldexp(1.0, bits) - 1.0;
  funcObj->streamRewind();
  unsigned long long buffer = 0;
  int bufferedBits = 0;
  // Samples are packed without padding and may straddle bytes. With 12 bits, the bytes AB CD EF
  // give ABC, leaving the four bits of D in the buffer, and then DEF. At most 7 bits are left over
  // between samples, so the 64-bit buffer has ample room for a 32-bit one.
  for (int i = 0; i < sampleCount; ++i) {
    while (bufferedBits < bits) {
      int c = funcObj->streamReadByte();
      if (c < 0) {
        funcObj->streamFinish();
        // Truncated data still counts as success, so the function stays usable.
        return true;
      }
      buffer = (buffer << 8) | static_cast<unsigned>(c);
      bufferedBits += 8;
    }
    bufferedBits -= bits;
    unsigned long long s = (buffer >> bufferedBits) & ((1ULL << bits) - 1);
    buffer &= (1ULL << bufferedBits) - 1;
    samples[static_cast<size_t>(i)] = static_cast<double>(s) / maxSample;
  }
  funcObj->streamFinish();
  return true;
}

// Finds the grid cell around the input, gathers the samples at its 2^m corners for each output and
// blends them one input at a time.
void SampledFunction::evaluate(const double *in, double *out) const {
  int e0[kFunctionMaxInputs], e1[kFunctionMaxInputs];
  double f0[kFunctionMaxInputs], f1[kFunctionMaxInputs];
  for (int i = 0; i < inputCount; ++i) {
    // With domain 0..1, five samples and the default encoding, the input 0.3 becomes e = 1.2:
    // neighbours 1 and 2 with weights 0.8 and 0.2. Limiting e to the table also takes care of
    // inputs outside the domain.
    double e = (in[i] - domain[i][0]) * inputScale[i] + encode[i][0];
    double last = samplesPerInput[i] - 1;
    // Written so that a value that is not a number lands on the first sample.
    if (!(e >= 0)) {
      e = 0;
    } else if (e > last) {
      e = last;
    }
    e0[i] = static_cast<int>(e);
    // At the last sample there is no right neighbour, so the entry is paired with itself and the
    // index stays inside the table. Its weight f1 is 0 there.
    e1[i] = e0[i] + 1 < samplesPerInput[i] ? e0[i] + 1 : e0[i];
    f1[i] = e - e0[i];
    f0[i] = 1 - f1[i];
  }
  const int corners = 1 << inputCount;
  double s[1 << kFunctionMaxInputs];
  for (int j = 0; j < outputCount; ++j) {
    // Bit i of the corner number chooses the upper neighbour for input i. Corner 2 of a two-input
    // function is thus the lower one for input 0 and the upper one for input 1.
    for (int c = 0; c < corners; ++c) {
      int index = j;
      for (int i = 0; i < inputCount; ++i) {
        index += indexStride[i] * (((c >> i) & 1) ? e1[i] : e0[i]);
      }
      s[c] = samples[static_cast<size_t>(index)];
    }
    // Each pass blends pairs that differ in the lowest bit, which halves the list and moves the
    // next input into that bit. For two inputs, four values become two with input 0's weights,
    // then one with input 1's. Writing in place works because s[t] is not read again after it is
    // overwritten.
    for (int i = 0, width = corners; i < inputCount; ++i, width >>= 1) {
      for (int t = 0; t < width / 2; ++t) {
        s[t] = f0[i] * s[2 * t] + f1[i] * s[2 * t + 1];
      }
    }
    double v = s[0] * (decode[j][1] - decode[j][0]) + decode[j][0];
    out[j] = limitTo(v, range[j][0], range[j][1]);
  }
}

//------------------------------------------------------------------------
// ExponentialFunction

ExponentialFunction::ExponentialFunction(PdfDict *dict) : exponent(1), ok(0) {
  std::memset(c0, 0, sizeof(c0));
  std::memset(c1, 0, sizeof(c1));
  if (!readDomainAndRange(dict)) {
    return;
  }
  if (inputCount != 1) {
    reportError(-1, "Exponential function with more than one input");
    return;
  }
  PdfObject obj;
  // The length of C0 sets the number of outputs. If "Range" was given the two must agree, since
  // evaluate limits output j by range[j].
  if (dict->getResolved("C0", &obj)->isArray()) {
    if (rangeGiven && obj.arrayCount() != outputCount) {
      reportError(-1, "Function's C0 array is wrong length");
      return;
    }
    // The size is checked before the values are copied.
    if (obj.arrayCount() > kFunctionMaxOutputs) {
      reportError(-1, "Functions with more than %d outputs are unsupported", kFunctionMaxOutputs);
      return;
    }
    outputCount = obj.arrayCount();
    for (int i = 0; i < outputCount; ++i) {
      if (!arrayNumber(&obj, i, &c0[i])) {
        reportError(-1, "Illegal value in function C0 array");
        return;
      }
    }
  } else {
    // Without C0 the default is a single 0, which fits only a function with one output.
    if (rangeGiven && outputCount != 1) {
      reportError(-1, "Function's C0 array is wrong length");
      return;
    }
    outputCount = 1;
    c0[0] = 0;
  }
  // C1 is read after C0 because its length is checked against the output count that C0 has just
  // settled.
  if (dict->getResolved("C1", &obj)->isArray()) {
    if (obj.arrayCount() != outputCount) {
      reportError(-1, "Function's C1 array is wrong length");
      return;
    }
    for (int i = 0; i < outputCount; ++i) {
      if (!arrayNumber(&obj, i, &c1[i])) {
        reportError(-1, "Illegal value in function C1 array");
        return;
      }
    }
  } else {
    if (outputCount != 1) {
      reportError(-1, "Function's C1 array is wrong length");
      return;
    }
    c1[0] = 1;
  }
  if (!dict->getResolved("N", &obj)->isNumber()) {
    reportError(-1, "Function has missing or invalid N");
    return;
  }
  exponent = obj.numberValue();
  ok = 1;
}

// With N = 2, c0 = 0.2 and c1 = 1, the input 0.5 gives p = 0.25 and the output 0.2 + 0.25 * 0.8 =
// 0.4.
void ExponentialFunction::evaluate(const double *in, double *out) const {
  double x = in[0];
  if (x < domain[0][0]) {
    x = domain[0][0];
  } else if (x > domain[0][1]) {
    x = domain[0][1];
  }
  double p = std::pow(x, exponent);
  for (int j = 0; j < outputCount; ++j) {
    out[j] = c0[j] + p * (c1[j] - c0[j]);
    // Without "Range" the range table holds zeros, and limiting to it would turn every output into
    // 0.
    if (rangeGiven) {
      out[j] = limitTo(out[j], range[j][0], range[j][1]);
    }
  }
}

//------------------------------------------------------------------------
// StitchingFunction

StitchingFunction::StitchingFunction(PdfDict *dict)
    : subfunctionCount(0), subfunctions(nullptr), bounds(nullptr), encode(nullptr), ok(0) {
  if (!readDomainAndRange(dict)) {
    return;
  }
  if (inputCount != 1) {
    reportError(-1, "Stitching function with more than one input");
    return;
  }
  PdfObject obj;
  if (!dict->getResolved("Functions", &obj)->isArray()) {
    reportError(-1, "Missing 'Functions' entry in stitching function");
    return;
  }
  int k = obj.arrayCount();
  // The arrays are zero-filled and the count is set only once all three exist. The destructor can
  // then clean up after a return at any later point, deleting null for parts not yet built.
  subfunctions = new Function *[static_cast<size_t>(k)]();
  bounds = new double[static_cast<size_t>(k) + 1]();
  encode = new double[2 * static_cast<size_t>(k)]();
  subfunctionCount = k;
  for (int i = 0; i < k; ++i) {
    PdfObject item;
    obj.arrayGetResolved(i, &item);
    subfunctions[i] = Function::fromObject(&item);
    if (!subfunctions[i]) {
      return;
    }
    if (i > 0 && (subfunctions[i]->inputCount != 1 ||
                  subfunctions[i]->outputCount != subfunctions[0]->outputCount)) {
      reportError(-1, "Incompatible subfunctions in stitching function");
      return;
    }
  }
  // An empty "Functions" array is refused here too, since no array has the length -1.
  if (!dict->getResolved("Bounds", &obj)->isArray() || obj.arrayCount() != k - 1) {
    reportError(-1, "Missing or invalid 'Bounds' entry in stitching function");
    return;
  }
  // The domain's ends go around the given bounds, so that interval i runs from bounds[i] to
  // bounds[i + 1] for the first and last parts as well.
  bounds[0] = domain[0][0];
  for (int i = 1; i < k; ++i) {
    if (!arrayNumber(&obj, i - 1, &bounds[i])) {
      reportError(-1, "Invalid type in 'Bounds' array in stitching function");
      return;
    }
  }
  bounds[k] = domain[0][1];
  if (!dict->getResolved("Encode", &obj)->isArray() || obj.arrayCount() != 2 * k) {
    reportError(-1, "Missing or invalid 'Encode' entry in stitching function");
    return;
  }
  for (int i = 0; i < 2 * k; ++i) {
    if (!arrayNumber(&obj, i, &encode[i])) {
      reportError(-1, "Invalid type in 'Encode' array in stitching function");
      return;
    }
  }
  ok = 1;
}

// Clones each subfunction and allocates new arrays. A memberwise copy would share the pointers,
// and both destructors would delete them.
StitchingFunction::StitchingFunction(const StitchingFunction &other)
    : Function(other), subfunctionCount(other.subfunctionCount), subfunctions(nullptr),
      bounds(nullptr), encode(nullptr), ok(other.ok) {
  size_t k = static_cast<size_t>(subfunctionCount);
  subfunctions = new Function *[k]();
  bounds = new double[k + 1];
  encode = new double[2 * k];
  for (size_t i = 0; i < k; ++i) {
    subfunctions[i] = other.subfunctions[i] ? other.subfunctions[i]->clone() : nullptr;
  }
  std::memcpy(bounds, other.bounds, (k + 1) * sizeof(double));
  if (k > 0) {
    std::memcpy(encode, other.encode, 2 * k * sizeof(double));
  }
}

StitchingFunction::~StitchingFunction() {
  for (int i = 0; i < subfunctionCount; ++i) {
    delete subfunctions[i];
  }
  delete[] subfunctions;
  delete[] bounds;
  delete[] encode;
}

std::size_t StitchingFunction::memoryBytes() const {
  // The 3k + 1 doubles are the k + 1 bounds and the 2k encode values, so 7 for two subfunctions.
  // The subfunctions then add their own sizes.
  std::size_t bytes = sizeof(*this) + (3 * static_cast<std::size_t>(subfunctionCount) + 1) *
                                          sizeof(double);
  for (int i = 0; i < subfunctionCount; ++i) {
    bytes += subfunctions[i] ? subfunctions[i]->memoryBytes() : 0;
  }
  return bytes;
}

void StitchingFunction::evaluate(const double *in, double *out) const {
  double x = in[0];
  if (x < domain[0][0]) {
    x = domain[0][0];
  } else if (x > domain[0][1]) {
    x = domain[0][1];
  }
  int i = 0;
  // An x equal to a bound belongs to the interval that starts there. The search stops at the last
  // interval, which therefore includes the upper end of the domain.
  while (i < subfunctionCount - 1 && !(x < bounds[i + 1])) {
    ++i;
  }
  // A full, zeroed array is passed because an identity subfunction reads all 32 positions.
  double sub[kFunctionMaxOutputs] = {};
  // Maps x from its interval to the subfunction's encode pair, which may run backwards. With
  // domain 0..1, one bound at 0.5 and encode 0 1 1 0, x = 0.75 falls in interval 1 and becomes
  // 0.25 / 0.5 * (0 - 1) + 1 = 0.5.
  sub[0] = (x - bounds[i]) / (bounds[i + 1] - bounds[i]) * (encode[2 * i + 1] - encode[2 * i]) +
           encode[2 * i];
  subfunctions[i]->evaluate(sub, out);
}
