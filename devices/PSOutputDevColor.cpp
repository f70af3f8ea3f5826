// What the PostScript device writes for colour spaces and for the functions their tint
// transforms use.
#include <cstdint>
#include <cstring>

#include "devices/PSOutputDev.h"
#include "fonts/PsText.h"
#include "gfx/Function.h"
#include "gfx/GfxColorSpace.h"
#include "pdf/ByteString.h"

namespace {

// Colour spaces and functions nest only a few levels in real files; deeper ones are cut.
constexpr int kMaxNesting = 16;

void putThree(PsText &t, const char *key, const double *v) {
  t.put(key).put(" [").putReal(v[0]).put(" ").putReal(v[1]).put(" ").putReal(v[2]).put("]\n");
}

// "dup lo lt { pop lo } { dup hi gt { pop hi } if } ifelse" limiting the top of the stack.
void putClip(PsText &t, double lo, double hi) {
  // One number goes in and one comes out, so the text can be written wherever a value is on top:
  // with limits 0 and 1, 1.3 becomes 1 and 0.4 stays.
  t.put("dup ").putReal(lo).put(" lt { pop ").putReal(lo).put(" } { dup ").putReal(hi);
  t.put(" gt { pop ").putReal(hi).put(" } if } ifelse\n");
}

// The white and black points that end a CIE-based space's dictionary.
void putCieEnd(PsText &t, const double *white, const double *black) {
  // Closes both the dictionary and the array that the caller opened with "[/CIEBased...", so
  // nothing may be added to the dictionary after this.
  putThree(t, " /WhitePoint", white);
  putThree(t, " /BlackPoint", black);
  t.put(">>]");
}

// From 16.16 fixed point: 65536 gives 1.0 and 32768 gives 0.5.
double fraction(int fixed) {
  return fixed / 65536.0;
}

// Rounds to the nearest byte and limits afterwards: 0.5 gives 128, 1.2 gives 306 and then 255,
// -0.2 gives -50 and then 0.
int toByte(double y) {
  int v = static_cast<int>(y * 255 + 0.5);
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// An operator of a calculator program as PostScript. Programs apply the integer operators to
// reals (PDF readers take their integer part), which PostScript refuses: their operands go
// through cvi, except the booleans of the logical operators.
const char *calcOperatorText(const char *name) {
  // "cvi exch cvi exch" converts the top operand, then the one below, and restores their order:
  // 7.0 2.0 mod runs as 7 2 mod and leaves 1. The logical entries test only the top operand's type
  // to choose between the boolean and the integer form.
  static const struct {
    const char *name, *text;
  } kGuarded[] = {
      {"mod", "cvi exch cvi exch mod"},
      {"idiv", "cvi exch cvi exch idiv"},
      {"bitshift", "cvi exch cvi exch bitshift"},
      {"and", "dup type /booleantype eq { and } { cvi exch cvi exch and } ifelse"},
      {"or", "dup type /booleantype eq { or } { cvi exch cvi exch or } ifelse"},
      {"xor", "dup type /booleantype eq { xor } { cvi exch cvi exch xor } ifelse"},
      {"not", "dup type /booleantype eq { not } { cvi not } ifelse"},
  };
  for (const auto &g : kGuarded)
    if (std::strcmp(name, g.name) == 0) return g.text;
  return name;
}

// One block of a parsed calculator program, from pos to the end of the block.
void putCalcBlock(PsText &t, const PostScriptFunction *func, int pos, int depth) {
  // The program is one flat list. An "if" or "ifelse" item is followed by two items whose integers
  // are the start of the else block and the position after the whole construct; the first block
  // starts at the third item after the operator.
  const std::vector<PsCalcItem> &prog = func->program;
  const int size = static_cast<int>(prog.size());
  t.put("{");
  while (pos >= 0 && pos < size) {
    const PsCalcItem &item = prog[static_cast<size_t>(pos)];
    if (item.kind == kPsInt) {
      t.put(" ").putInt(item.intValue);
    } else if (item.kind == kPsReal) {
      // Written with a point so that the value stays real.
      PsText num;
      num.putReal(item.realValue);
      const std::string &s = num.str();
      t.put(" ").put(s);
      // A value printed as "3" becomes "3.0"; text that already has a point or an exponent stays
      // as it is.
      if (s.find_first_of(".e") == std::string::npos) t.put(".0");
    } else if (item.kind == kPsBool) {
      t.put(item.intValue ? " true" : " false");
    } else if (item.kind == kPsOperator) {
      const char *name = PostScriptFunction::operatorName(item.intValue);
      if (!name) break; // end of the block
      // Matches both "if" and "ifelse". The third character tells them apart later: it is 'e' for
      // "ifelse" and the terminating zero for "if".
      const bool cond = name[0] == 'i' && name[1] == 'f';
      if (!cond) {
        t.put(" ").put(calcOperatorText(name));
        ++pos;
        continue;
      }
      // Both jump items must lie inside the program, and the nesting limit bounds the recursion.
      // Leaving the loop here still writes the closing brace, so the braces stay balanced.
      if (pos + 2 >= size || depth >= PostScriptFunction::kMaxBlockNesting) break;
      const int elsePos = prog[static_cast<size_t>(pos + 1)].intValue;
      const int next = prog[static_cast<size_t>(pos + 2)].intValue;
      t.put(" ");
      // The blocks are written ahead of the operator because PostScript takes the procedures from
      // the stack: "{ ... } { ... } ifelse".
      putCalcBlock(t, func, pos + 3, depth + 1);
      if (name[2] == 'e') {
        t.put(" ");
        putCalcBlock(t, func, elsePos, depth + 1);
      }
      t.put(" ").put(name);
      // Positions may only move forward; a jump back or to the same place would keep this loop
      // from ending.
      if (next <= pos) break;
      pos = next;
      continue;
    } else {
      break;
    }
    ++pos;
  }
  t.put(" }");
}

} // namespace

// Writes the space and, with withTransform, a procedure after it that turns the colour operands
// into that space's components. With noteInks the inks that the space can use are recorded on the
// way. Nested spaces raise the depth by one.
void PSOutputDev::putColorSpace(PsText &t, GfxColorSpace *space, bool withTransform, bool noteInks,
                                int depth) {
  // The fallback also writes the transform when one is asked for, so the number of operands in the
  // output does not depend on the nesting.
  if (depth > kMaxNesting) {
    t.put("/DeviceGray");
    if (withTransform) t.put(" {}");
    return;
  }
  switch (space->kind()) {
  case kColorSpaceDeviceGray:
    t.put("/DeviceGray");
    if (noteInks) noteProcessColor(0, 0, 0, 1);
    break;
  case kColorSpaceDeviceRGB:
    t.put("/DeviceRGB");
    if (noteInks) noteProcessColor(1, 1, 1, 1);
    break;
  case kColorSpaceDeviceCMYK:
    t.put("/DeviceCMYK");
    if (noteInks) noteProcessColor(1, 1, 1, 1);
    break;
  case kColorSpaceCalGray: {
    auto *cal = static_cast<GfxCalGrayColorSpace *>(space);
    t.put("[/CIEBasedA <<\n /DecodeA {").putReal(cal->gamma).put(" exp} bind\n");
    // The decoded value is multiplied by the white point, so A = 1 gives exactly the white point
    // and smaller values give greys of the same tint.
    putThree(t, " /MatrixA", cal->whitePoint);
    putCieEnd(t, cal->whitePoint, cal->blackPoint);
    if (noteInks) noteProcessColor(0, 0, 0, 1);
    break;
  }
  case kColorSpaceCalRGB: {
    auto *cal = static_cast<GfxCalRGBColorSpace *>(space);
    t.put("[/CIEBasedABC <<\n /DecodeABC [");
    for (int i = 0; i < 3; ++i)
      t.put(i ? " {" : "{").putReal(cal->gamma[i]).put(" exp} bind");
    t.put("]\n /MatrixABC [");
    for (int i = 0; i < 9; ++i)
      t.put(i ? " " : "").putReal(cal->matrix[i]);
    t.put("]\n");
    putCieEnd(t, cal->whitePoint, cal->blackPoint);
    if (noteInks) noteProcessColor(1, 1, 1, 1);
    break;
  }
  case kColorSpaceLab: {
    auto *lab = static_cast<GfxLabColorSpace *>(space);
    t.put("[/CIEBasedABC <<\n /RangeABC [0 100 ").putReal(lab->aMin).put(" ").putReal(lab->aMax);
    t.put(" ").putReal(lab->bMin).put(" ").putReal(lab->bMax).put("]\n");
    // These give (L+16)/116, a/500 and b/200. The matrix below combines them into the first plus
    // the second, the first alone, and the first minus the third, as the Lab formulas need for X,
    // Y and Z.
    t.put(" /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]\n");
    t.put(" /MatrixABC [1 1 1 1 0 0 0 0 -1]\n /DecodeLMN\n");
    // Cubes values from 6/29 up and uses the straight line below; the two meet at 6/29. For L =
    // 100 and a = b = 0 all three inputs are 1, and the result is the white point.
    t.put("   [{dup 6 29 div ge {dup dup mul mul}\n");
    t.put("     {4 29 div sub 108 841 div mul } ifelse ").putReal(lab->whitePoint[0]);
    t.put(" mul} bind\n    {dup 6 29 div ge {dup dup mul mul}\n");
    t.put("     {4 29 div sub 108 841 div mul } ifelse ").putReal(lab->whitePoint[1]);
    t.put(" mul} bind\n    {dup 6 29 div ge {dup dup mul mul}\n");
    t.put("     {4 29 div sub 108 841 div mul } ifelse ").putReal(lab->whitePoint[2]);
    t.put(" mul} bind]\n");
    putCieEnd(t, lab->whitePoint, lab->blackPoint);
    if (noteInks) noteProcessColor(1, 1, 1, 1);
    break;
  }
  case kColorSpaceICCBased:
    // The alternate space stands for the profile, with the same flags.
    putColorSpace(t, static_cast<GfxICCBasedColorSpace *>(space)->alternate, withTransform,
                  noteInks, depth + 1);
    // Returns early because the nested call has already written the transform; falling through
    // would add a second one.
    return;
  case kColorSpaceIndexed: {
    auto *idx = static_cast<GfxIndexedColorSpace *>(space);
    GfxColorSpace *base = idx->base;
    const int n = base->componentCount();
    t.put("[/Indexed ");
    // The base is written without a transform, and its inks are left out here because the table
    // entries are recorded one by one below.
    putColorSpace(t, base, false, false, depth + 1);
    t.put(" ").putInt(idx->indexHigh).put(" <\n");
    // A DeviceN base is written as its alternate space, so its table entries must be run through
    // the tint transform and stored as components of that alternate.
    GfxDeviceNColorSpace *devN =
        base->kind() == kColorSpaceDeviceN ? static_cast<GfxDeviceNColorSpace *>(base) : nullptr;
    // Eight entries go on a line. indexHigh is itself a valid index, so a value of 255 writes 256
    // entries.
    for (int i = 0; i <= idx->indexHigh; i += 8) {
      t.put("  ");
      for (int j = i; j < i + 8 && j <= idx->indexHigh; ++j) {
        const unsigned char *entry = idx->lookup + static_cast<size_t>(j) * n;
        if (devN) {
          double in[kFunctionMaxOutputs] = {}, out[kFunctionMaxOutputs] = {};
          for (int k = 0; k < n && k < kFunctionMaxOutputs; ++k)
            in[k] = entry[k] / 255.0;
          devN->tintTransform->evaluate(in, out);
          const int outs = devN->alternate->componentCount();
          for (int k = 0; k < outs && k < kFunctionMaxOutputs; ++k)
            t.putHex2(static_cast<unsigned>(toByte(out[k])));
        } else {
          for (int k = 0; k < n; ++k)
            t.putHex2(entry[k]);
        }
      }
      t.put("\n");
    }
    t.put(">]");
    if (noteInks) {
      for (int i = 0; i <= idx->indexHigh; ++i) {
        GfxColorValue v = {};
        // The index is passed as a 16.16 value: entry 3 becomes 196608.
        v.c[0] = i * 65536;
        GfxCmykValue cmyk = space->toCmyk(v);
        noteProcessColor(fraction(cmyk.cyan), fraction(cmyk.magenta), fraction(cmyk.yellow),
                         fraction(cmyk.black));
      }
    }
    break;
  }
  case kColorSpaceSeparation: {
    auto *sep = static_cast<GfxSeparationColorSpace *>(space);
    t.put("[/Separation /").putName(sep->colorantName->chars()).put(" ");
    putColorSpace(t, sep->alternate, false, false, depth + 1);
    t.put("\n");
    // Any definitions that putFunction writes first run while the array is being built; def uses
    // up its operands, so only the procedure remains as the array's last element.
    putFunction(t, sep->tintTransform);
    t.put("]");
    if (noteInks) {
      GfxColorValue full = {};
      // Full tint, 1.0 in fixed point: its CMYK equivalent is recorded with the colorant.
      full.c[0] = 65536;
      GfxCmykValue one = sep->toCmyk(full);
      noteCustomColor(sep, fraction(one.cyan), fraction(one.magenta), fraction(one.yellow),
                      fraction(one.black));
    }
    break;
  }
  case kColorSpaceDeviceN: {
    // The interpreter runs the tint transform itself as the colour transform of cs and sc.
    auto *devN = static_cast<GfxDeviceNColorSpace *>(space);
    putColorSpace(t, devN->alternate, false, noteInks, depth + 1);
    if (withTransform) {
      t.put(" ");
      putFunction(t, devN->tintTransform);
    }
    // The tint transform, if wanted, is already written, so the empty procedure at the end must be
    // skipped.
    return;
  }
  case kColorSpacePattern:
    return;
  }
  // The remaining spaces take their components unchanged, hence an empty procedure.
  if (withTransform) t.put(" {}");
}

// Every procedure takes the m inputs from the stack and leaves the n outputs there.
void PSOutputDev::putFunction(PsText &t, const Function *func, int depth) {
  // An empty procedure leaves the inputs on the stack as they are.
  if (!func || depth > kMaxNesting) {
    t.put("{}\n");
    return;
  }
  switch (func->functionType()) {
  case 0: {
    auto *f = static_cast<const SampledFunction *>(func);
    const int m = f->inputCount, n = f->outputCount;
    // The number makes the name of each sample array unique, as several functions can be defined
    // in one output.
    const int id = functionCounter++;
    t.put("/quendraSamples").putInt(id).put(" [\n");
    for (size_t i = 0; i < f->samples.size(); ++i)
      t.putReal(f->samples[i]).put("\n");
    t.put("] def\n");
    // Below the inputs: an array of the floor and ceiling sample index of each input and an
    // array of the fractions between them.
    t.put("{ ").putInt(2 * m).put(" array ").putInt(m).put(" array ").putInt(m + 2);
    t.put(" 2 roll\n");
    // The last input is on top of the stack, so the inputs are used up from last to first. An
    // encoded value of 2.25 for input i stores 2 at 2i and 3 at 2i+1 in the index array, and 0.25
    // at i in the fraction array.
    for (int i = m - 1; i >= 0; --i) {
      t.putReal(f->domain[i][0]).put(" sub ").putReal(f->inputScale[i]).put(" mul ");
      t.putReal(f->encode[i][0]).put(" add\n");
      t.put("dup 0 lt { pop 0 } { dup ").putInt(f->samplesPerInput[i] - 1).put(" gt { pop ");
      t.putInt(f->samplesPerInput[i] - 1).put(" } if } ifelse\n");
      t.put("dup floor cvi exch dup ceiling cvi exch 2 index sub\n");
      t.putInt(i + 3).put(" index ").putInt(i).put(" 3 2 roll put\n");
      t.putInt(i + 3).put(" index ").putInt(2 * i + 1).put(" 3 2 roll put\n");
      t.putInt(i + 2).put(" index ").putInt(2 * i).put(" 3 2 roll put\n");
    }
    const int corners = 1 << m;
    for (int j = 0; j < n; ++j) {
      // The 2^m neighbouring samples, the first input's bit lowest.
      for (int c = 0; c < corners; ++c) {
        // Between the samples array and the index array lie c samples already fetched, j finished
        // outputs and the fraction array. Once a running index is on the stack too, the distance
        // grows by one.
        const int depthA = j + c + 2; // the index array below the samples array
        t.put("quendraSamples").putInt(id).put("\n");
        // Bit i of c picks floor or ceiling for input i. The sample index builds up from the last
        // input, with the first varying fastest: with 4 samples for the first input, positions 1
        // and 2 give 2*4+1 = 9; for output 1 of 3 that becomes 9*3+1 = 28.
        t.putInt(depthA).put(" index ").putInt(2 * (m - 1) + ((c >> (m - 1)) & 1)).put(" get\n");
        for (int i = m - 2; i >= 0; --i) {
          t.putInt(f->samplesPerInput[i]).put(" mul ").putInt(depthA + 1).put(" index ");
          t.putInt(2 * i + ((c >> i) & 1)).put(" get add\n");
        }
        if (n > 1) t.putInt(n).put(" mul ").putInt(j).put(" add ");
        t.put("get\n");
      }
      // Interpolated input by input: each pair becomes one value, put back below the others.
      for (int i = 0, width = corners; i < m; ++i, width >>= 1) {
        // Each pass takes the top pair, computes low*(1-e) + high*e and rolls the result under the
        // remaining values, which keeps the order for the next input. Four samples become two,
        // then one. group is the number of values still in play and places the fraction array.
        for (int p = 1; p <= width / 2; ++p) {
          const int group = width - (p - 1);
          t.putInt(j + group).put(" index ").putInt(i).put(" get dup\n");
          t.put("3 2 roll mul exch 1 exch sub 3 2 roll mul add\n");
          t.putInt(group - 1).put(" 1 roll\n");
        }
      }
      t.putReal(f->decode[j][1] - f->decode[j][0]).put(" mul ").putReal(f->decode[j][0]);
      t.put(" add\n");
      putClip(t, f->range[j][0], f->range[j][1]);
    }
    // Brings the two work arrays above the n results and drops them.
    t.putInt(n + 2).put(" ").putInt(n).put(" roll pop pop }\n");
    break;
  }
  case 2: {
    auto *f = static_cast<const ExponentialFunction *>(func);
    const int n = f->outputCount;
    t.put("{ ");
    putClip(t, f->domain[0][0], f->domain[0][1]);
    for (int j = 0; j < n; ++j) {
      // The input stays below the results, so it is j places down for output j; the final roll
      // brings it up to be dropped.
      t.putInt(j).put(" index ").putReal(f->exponent).put(" exp ");
      t.putReal(f->c1[j] - f->c0[j]).put(" mul ").putReal(f->c0[j]).put(" add\n");
      if (f->rangeGiven) putClip(t, f->range[j][0], f->range[j][1]);
    }
    t.putInt(n + 1).put(" ").putInt(n).put(" roll pop }\n");
    break;
  }
  case 3: {
    auto *f = static_cast<const StitchingFunction *>(func);
    const int id = functionCounter++;
    const int k = f->subfunctionCount;
    // Each subfunction gets a name before the stitching procedure that calls it. The number is
    // taken before the recursion, so nested functions use other names.
    for (int i = 0; i < k; ++i) {
      putFunction(t, f->subfunctions[i], depth + 1);
      t.put("/quendraFunc").putInt(id).put("_").putInt(i).put(" exch def\n");
    }
    t.put("{ ");
    putClip(t, f->domain[0][0], f->domain[0][1]);
    for (int i = 0; i < k; ++i) {
      // Maps the interval between two bounds onto its encode pair: from 0 to 0.5 with encode 0 to
      // 1 the scale is 2, and 0.25 becomes 0.5. The "lt" test gives an input equal to an inner
      // bound to the next subfunction.
      const double scale =
          (f->encode[2 * i + 1] - f->encode[2 * i]) / (f->bounds[i + 1] - f->bounds[i]);
      if (i < k - 1) t.put("dup ").putReal(f->bounds[i + 1]).put(" lt { ");
      t.putReal(f->bounds[i]).put(" sub ").putReal(scale).put(" mul ");
      t.putReal(f->encode[2 * i]).put(" add quendraFunc").putInt(id).put("_").putInt(i);
      t.put(i < k - 1 ? " } {\n" : "\n");
    }
    // Closes the k-1 else branches opened above; a single subfunction has no test and needs none.
    for (int i = 0; i < k - 1; ++i)
      t.put("} ifelse\n");
    t.put("}\n");
    break;
  }
  case 4:
    putCalcBlock(t, static_cast<const PostScriptFunction *>(func), 0, 0);
    t.put("\n");
    break;
  default:
    t.put("{}\n");
    break;
  }
}
