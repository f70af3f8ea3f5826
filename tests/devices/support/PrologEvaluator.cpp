/*
 * Runs the prolog of a written PostScript output without a real interpreter, so that a test can
 * execute its procedures and see which colour operators they reach. Loading installs a hook for
 * each graphics operator, runs the text of the procedure set and leaves its dictionary open;
 * content run later finds those definitions and ends up in the same hooks. The hooks share state
 * through the object: the cached glyph flag decides whether a colour operator fails, and the last
 * colour space set decides how many operands setcolor takes.
 */
#include "devices/support/PrologEvaluator.h"

namespace {

// Takes `count` operands.
bool take(PsEvaluator &ev, int count) {
  PsValue v;
  // Stops at the first failed pop, so an operator given too few operands fails its hook.
  for (int i = 0; i < count; ++i)
    if (!ev.pop(&v)) return false;
  return true;
}

// Components of a colour space operand: a family name or an array that starts with one.
int componentsOf(const PsValue &space) {
  // An array such as [/CIEBasedABC dict] is judged by its first item, here giving 3. Families not
  // listed below count as one component, as an indexed space with its single index does.
  const std::string family = space.kind == PsValue::kName ? space.name
                             : (space.kind == PsValue::kArray && !space.items->empty())
                                 ? (*space.items)[0].name
                                 : "";
  if (family == "DeviceRGB" || family == "CIEBasedABC") return 3;
  if (family == "DeviceCMYK") return 4;
  return 1;
}

} // namespace

bool PrologEvaluator::load(const std::string &output) {
  const size_t start = output.find("%%BeginResource: procset");
  // Searching from the start of the procedure set skips the end comments of resources before it.
  const size_t end = output.find("%%EndResource", start);
  if (start == std::string::npos || end == std::string::npos) {
    ev.error = "no procedure set";
    return false;
  }
  struct Stand {
    const char *name;
    int operands;
  };
  static const Stand kPainting[] = {
      {"gsave", 0},        {"grestore", 0},     {"moveto", 2},     {"lineto", 2},
      {"rmoveto", 2},      {"rlineto", 2},      {"curveto", 6},    {"closepath", 0},
      {"newpath", 0},      {"fill", 0},         {"eofill", 0},     {"stroke", 0},
      {"clip", 0},         {"eoclip", 0},       {"concat", 1},     {"setdash", 2},
      {"setflat", 1},      {"setlinejoin", 1},  {"setlinecap", 1}, {"setmiterlimit", 1},
      {"setlinewidth", 1}, {"setoverprint", 1}, {"rectclip", 1},   {"imagemask", 1},
  };
  for (const Stand &s : kPainting) {
    const int n = s.operands;
    ev.hooks[s.name] = [n](PsEvaluator &e) { return take(e, n); };
  }
  auto colour = [this](const char *name, int operands) {
    const std::string op = name;
    // The hook holds a pointer to this object, so the object must stay in place while ev can run.
    // The flag is read at each call, so a test may switch it between runs.
    ev.hooks[name] = [this, op, operands](PsEvaluator &e) {
      if (cachedGlyph) {
        e.error = "undefined in " + op;
        return false;
      }
      ++colourOperators;
      return take(e, operands);
    };
  };
  colour("setgray", 1);
  colour("setrgbcolor", 3);
  colour("setcmykcolor", 4);
  colour("image", 1);
  ev.hooks["setcolorspace"] = [this](PsEvaluator &e) {
    PsValue space;
    if (cachedGlyph) {
      e.error = "undefined in setcolorspace";
      return false;
    }
    // Counted before the operand is taken, so a call that then fails is counted too.
    ++colourOperators;
    if (!e.pop(&space)) return false;
    // Parentheses delimit strings in PostScript, so no name written in the program can clash with
    // this key.
    e.dict["(components)"] = PsEvaluator::numberValue(componentsOf(space), true);
    return true;
  };
  ev.hooks["setcolor"] = [this](PsEvaluator &e) {
    if (cachedGlyph) {
      e.error = "undefined in setcolor";
      return false;
    }
    ++colourOperators;
    auto it = e.dict.find("(components)");
    // After /DeviceCMYK setcolorspace this takes 4 operands; before any setcolorspace it takes 1,
    // matching the initial DeviceGray.
    return take(e, it == e.dict.end() ? 1 : static_cast<int>(it->second.number));
  };
  // No current point matters here: currentpoint gives the origin.
  ev.hooks["currentpoint"] = [](PsEvaluator &e) {
    e.stack.push_back(PsEvaluator::numberValue(0, true));
    e.stack.push_back(PsEvaluator::numberValue(0, true));
    return true;
  };
  // The document setup opens the procedure set's dictionary.
  return ev.run(output.substr(start, end - start)) && ev.run("quendra begin");
}

// Needs a successful load first, which installs the hooks and opens the dictionary.
bool PrologEvaluator::run(const std::string &code) {
  return ev.run(code);
}
