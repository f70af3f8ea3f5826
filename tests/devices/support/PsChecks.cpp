/*
 * Judges a finished PostScript output from its text alone and reports faults as text, an empty
 * string meaning a pass. The output is first split into tokens; the executable names among them
 * are compared with the operators of the language level and the names the output defines. The
 * ranges of embedded data found by the tokenizer then let the structure check walk the "%%"
 * comments without mistaking data for them. That walk is a small state machine over header,
 * sections, resources and pages, and it stops at the first fault it meets.
 */
#include "devices/support/PsChecks.h"

#include <cstdlib>
#include <cstring>

namespace {

// Operators of each language level (PostScript Language Reference, operator lists), limited
// to what a device like this one may use; setcmykcolor and colorimage are level-1 colour
// extensions.
const char *const kLevel1Ops[] = {
    "arc",
    "colorimage",
    "readonly",
    "bitshift",
    "executeonly",
    "noaccess",
    "cvs",
    "cvrs",
    "abs",
    "add",
    "aload",
    "and",
    "array",
    "astore",
    "begin",
    "bind",
    "ceiling",
    "clip",
    "closepath",
    "concat",
    "copy",
    "count",
    "currentdict",
    "currentfont",
    "currentfile",
    "curveto",
    "cvi",
    "cvn",
    "cvr",
    "cvx",
    "cvlit",
    "def",
    "definefont",
    "dict",
    "div",
    "dup",
    "end",
    "eoclip",
    "eofill",
    "eq",
    "exch",
    "exec",
    "exp",
    "false",
    "fill",
    "findfont",
    "floor",
    "for",
    "forall",
    "ge",
    "get",
    "grestore",
    "gsave",
    "gt",
    "idiv",
    "if",
    "ifelse",
    "image",
    "imagemask",
    "index",
    "known",
    "le",
    "length",
    "lineto",
    "load",
    "lt",
    "makefont",
    "mark",
    "mul",
    "ne",
    "neg",
    "newpath",
    "not",
    "null",
    "or",
    "pop",
    "put",
    "readhexstring",
    "readline",
    "repeat",
    "rlineto",
    "rmoveto",
    "roll",
    "rotate",
    "round",
    "scale",
    "scalefont",
    "setcachedevice",
    "setcharwidth",
    "setcmykcolor",
    "setdash",
    "setflat",
    "setfont",
    "setgray",
    "setlinecap",
    "setlinejoin",
    "setlinewidth",
    "setmiterlimit",
    "show",
    "showpage",
    "sqrt",
    "stroke",
    "string",
    "sub",
    "translate",
    "true",
    "truncate",
    "where",
    "xor",
    "moveto",
    "ashow",
    "widthshow",
    "awidthshow",
    "charpath",
    "stringwidth",
    "exit",
    "loop",
    "type",
    "currentpoint",
    "transform",
    "itransform",
    "dtransform",
    "idtransform",
    "matrix",
    "currentmatrix",
    "setmatrix",
    "pathbbox",
    "atan",
    "cos",
    "sin",
    "ln",
    "log",
    "mod",
    "cleartomark",
    "counttomark",
    "eexec",
    "stop",
    "stopped",
    "readstring",
    "token",
    "anchorsearch",
    "search",
    "getinterval",
    "putinterval",
    "flattenpath",
    "strokepath",
    "reversepath",
    "pathforall",
    "initclip",
    "dictstack",
    "maxlength",
    "undef",
    "concatmatrix",
    // names of the system dictionary the clear text of embedded Type 1 fonts uses
    "save",
    "restore",
    "StandardEncoding",
    "FontDirectory",
};
// Added to the level 1 names from level 2 on; at level 1 a use of one of these is reported unless
// the output defines the name or tests it with "where".
const char *const kLevel2Ops[] = {
    "setcolorspace",
    "setcolor",
    "setoverprint",
    "setpagedevice",
    "findresource",
    "defineresource",
    "cshow",
    "rectclip",
    "rectfill",
    "selectfont",
    "glyphshow",
    "xshow",
    "yshow",
    "xyshow",
    "filter",
    "currentglobal",
    "setglobal",
    "findcolorrendering",
    "setcolorrendering",
    "makepattern",
    "setpattern",
    "resourcestatus",
    "currentcolorspace",
    "currentcolor",
    "gstate",
    "setgstate",
    "realtime",
    // CMap construction (the CIDInit procedure set)
    "begincmap",
    "endcmap",
    "begincodespacerange",
    "endcodespacerange",
    "begincidrange",
    "endcidrange",
    "composefont",
    "StartData",
};
// Known only at level 3, so shfill in a level 2 output has to stand inside a branch guarded by
// "where".
const char *const kLevel3Ops[] = {"shfill", "addglyph", "startjob"};

} // namespace

// Executable names of the output that are neither operators of the level nor defined by the
// output itself (a literal name anywhere counts as defined), nor tested with "where".
std::set<std::string> undefinedNames(const std::vector<PsToken> &tokens, int level) {
  std::set<std::string> known;
  for (const char *op : kLevel1Ops)
    known.insert(op);
  if (level >= 2)
    for (const char *op : kLevel2Ops)
      known.insert(op);
  if (level >= 3)
    for (const char *op : kLevel3Ops)
      known.insert(op);
  // All tokens are scanned before any name is judged, so a procedure may use a name that is
  // defined further down.
  for (const PsToken &t : tokens)
    if (t.kind == kPsTokLiteralName) known.insert(t.text);
  // The shading procedures of the prolog read parameters the page defines before each call.
  if (level >= 2)
    for (const char *param : {"func", "mat", "n", "t0", "t1", "dt", "x0", "y0", "dx", "x1", "y1",
                              "dy", "xMin", "yMin", "xMax", "yMax", "r0", "r1", "dr"})
      known.insert(param);
  // A procedure run only when "where" found the name may use operators of higher levels: the
  // names inside the true branch after "/name where" are skipped.
  std::set<std::string> missing;
  for (size_t i = 0; i < tokens.size(); ++i) {
    // Only a procedure directly after "where" is skipped; any other use of "where" is checked like
    // an ordinary name.
    if (tokens[i].kind == kPsTokExecName && tokens[i].text == "where" && i > 0 &&
        i + 1 < tokens.size() && tokens[i + 1].kind == kPsTokOpen) {
      // Braces are counted so that nested procedures are skipped whole: in "/shfill where { pop {
      // shfill } exec } if" the depth goes 1, 2, 1, 0 and the scan stops after the last brace. An
      // unclosed brace ends the scan at the last token.
      int depth = 0;
      size_t j = i + 1;
      do {
        if (tokens[j].kind == kPsTokOpen)
          ++depth;
        else if (tokens[j].kind == kPsTokClose)
          --depth;
        ++j;
      } while (j < tokens.size() && depth > 0);
      // Puts i on the closing brace, and the loop's increment moves past it. A second procedure,
      // the false branch of an ifelse, is therefore still checked.
      i = j - 1;
      continue;
    }
    if (tokens[i].kind == kPsTokExecName && !known.count(tokens[i].text))
      missing.insert(tokens[i].text);
  }
  return missing;
}

// Each name is followed by a space, so the result is empty exactly when the set is, which the
// caller relies on.
std::string joinNames(const std::set<std::string> &names) {
  std::string s;
  for (const std::string &n : names)
    s += n + " ";
  return s;
}


namespace {

bool startsWith(const std::string &line, const char *prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// The value of a "%%Key: value" line.
std::string valueOf(const std::string &line) {
  // Cuts at the first colon and drops the spaces after it: "%%Page: 3 3" gives "3 3". A line
  // without a colon or without a value gives an empty string.
  size_t colon = line.find(':');
  if (colon == std::string::npos) return "";
  size_t start = line.find_first_not_of(' ', colon + 1);
  return start == std::string::npos ? "" : line.substr(start);
}

} // namespace

// Returns the first fault found, or an empty string. The tokens must come from this same text,
// since their data sections are byte offsets into it; `pages` is compared only in document mode.
std::string checkStructure(const std::string &text, const PsTokenizeResult &tokens,
                           PsOutputMode mode, int pages) {
  const char *first = mode == kPsModeEps    ? "%!PS-Adobe-3.0 EPSF-3.0\n"
                      : mode == kPsModeForm ? "%!PS-Adobe-3.0 Resource-Form\n"
                                            : "%!PS-Adobe-3.0\n";
  // The prefix includes the newline, so a document that starts with the longer EPS or form line is
  // refused too.
  if (!startsWith(text, first)) return std::string("first line is not ") + first;
  // The comment lines outside data sections, in order.
  std::vector<std::string> lines;
  size_t section = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // Line starts only grow, so one index moving forward over the ordered sections is enough. A
    // section covers its first offset up to but not including its second.
    while (section < tokens.dataSections.size() && tokens.dataSections[section].second <= at)
      ++section;
    const bool inData =
        section < tokens.dataSections.size() && tokens.dataSections[section].first <= at;
    if (!inData && text.compare(at, 2, "%%") == 0) {
      // The newline is not counted: a comment of 255 bytes passes and one of 256 fails.
      if (end - at > 255) return "comment line over 255 bytes at " + std::to_string(at);
      lines.push_back(text.substr(at, end - at));
    }
    at = end + 1;
  }
  const bool document = mode == kPsModeDocument;
  const bool structured = mode != kPsModeForm;
  std::vector<std::string> order; // the section comments met, in order
  std::set<std::string> atend;
  bool inHeader = true, inTrailer = false, inResource = false;
  // Where a page is: 0 none yet, 1 after "%%Page:", 2 in its set-up, 3 its body, 4 ended.
  int pageCount = 0, declaredPages = -1, pageState = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    const std::string where = " (comment " + std::to_string(i) + ": " + line + ")";
    // Until "%%EndComments" every comment is taken as a header line. A section comment placed too
    // early is thus missing from `order`, and the comparison at the end fails.
    if (inHeader) {
      if (line == "%%EndComments") {
        inHeader = false;
        order.push_back(line);
      } else if (line.find("(atend)") != std::string::npos) {
        // Keeps only the key, so "%%BoundingBox: (atend)" is stored as "%%BoundingBox". Because
        // this test comes before the one for "%%Pages:", a deferred page count leaves
        // declaredPages at -1; a document has to give its count in the header.
        atend.insert(line.substr(0, line.find(':')));
      } else if (startsWith(line, "%%Pages:")) {
        declaredPages = std::atoi(valueOf(line).c_str());
      }
      continue;
    }
    if (startsWith(line, "%%BeginResource:")) {
      // Resources may follow one another but not nest, so a single flag is enough to track them.
      if (inResource) return "nested resource" + where;
      inResource = true;
    } else if (line == "%%EndResource") {
      if (!inResource) return "resource end without its beginning" + where;
      inResource = false;
    } else if (startsWith(line, "%%Page:")) {
      if (!document) return "page outside document mode" + where;
      // A new page may start only when there was none before or the last one reached its trailer.
      if (pageState != 0 && pageState != 4) return "page without its trailer" + where;
      std::string value = valueOf(line);
      // The last word is the page's ordinal and whatever precedes it is the label: in "%%Page: iv
      // 4" only the 4 counts, and it must be one more than the pages met so far.
      size_t space = value.rfind(' ');
      if (space == std::string::npos || std::atoi(value.c_str() + space + 1) != pageCount + 1)
        return "page out of sequence" + where;
      ++pageCount;
      pageState = 1;
    } else if (line == "%%BeginPageSetup" || line == "%%EndPageSetup" || line == "%%PageTrailer") {
      // An EPS file ends its one page with "%%PageTrailer" too.
      if (!document) {
        if (line != "%%PageTrailer") return "page comment outside document mode" + where;
        continue;
      }
      // Each page comment is allowed in exactly one state and moves to the next, so a page needs
      // all three, once each and in this order, to get from 1 to 4.
      const int expected = line == "%%BeginPageSetup" ? 1 : line == "%%EndPageSetup" ? 2 : 3;
      if (pageState != expected) return "page comment out of place" + where;
      ++pageState;
    } else if (line == "%%BeginProlog" || line == "%%EndProlog" || line == "%%BeginSetup" ||
               line == "%%EndSetup" || line == "%%Trailer" || line == "%%EOF") {
      if (inResource) return "section comment inside a resource" + where;
      order.push_back(line);
      if (line == "%%Trailer") inTrailer = true;
    } else if (inTrailer) {
      // A trailer line answers a deferred header by its key alone: "%%BoundingBox: 0 0 612 792"
      // removes "%%BoundingBox". The value itself is not examined.
      atend.erase(line.substr(0, line.find(':')));
    }
  }
  if (inHeader) return "no %%EndComments";
  if (inResource) return "resource not ended";
  if (pageState != 0 && pageState != 4) return "last page without its trailer";
  // The sections are compared as one string, which catches a missing, repeated or swapped section
  // alike. A form has only the end of its header and its trailer.
  std::string expected = "%%EndComments ";
  if (structured) expected += "%%BeginProlog %%EndProlog %%BeginSetup %%EndSetup ";
  expected += "%%Trailer ";
  if (structured) expected += "%%EOF ";
  std::string got;
  for (const std::string &s : order)
    got += s + " ";
  if (got != expected) return "sections " + got + "instead of " + expected;
  // The comparison above covers comments only; this one also refuses anything written after
  // "%%EOF" and a last line without its newline.
  if (structured && (text.size() < 6 || text.compare(text.size() - 6, 6, "%%EOF\n") != 0))
    return "%%EOF is not the last line";
  // A form's trailer holds only its defineresource line, as the form mode's trailer is
  // meant to; its "(atend)" header stays unanswered.
  if (structured && !atend.empty()) return "(atend) header not answered: " + *atend.begin();
  if (document) {
    // Both the pages actually met and the number declared in the header have to match the caller's
    // count.
    if (pageCount != pages) return std::to_string(pageCount) + " pages, " + std::to_string(pages) +
                                   " expected";
    if (declaredPages != pages) return "%%Pages: " + std::to_string(declaredPages);
  }
  return "";
}

std::string checkOutput(const std::string &text, int psLevel, PsOutputMode mode, int pages) {
  std::string faults;
  PsTokenizeResult tokens = tokenizePostScript(text);
  if (!tokens.error.empty()) faults += tokens.error + "\n";
  // Each language level has two output levels, a plain one and a separated one, so halving maps 0
  // and 1 to language level 1, 2 and 3 to 2, and 4 and 5 to 3.
  const std::string unknown = joinNames(undefinedNames(tokens.tokens, psLevel / 2 + 1));
  if (!unknown.empty()) faults += "unknown names " + unknown + "\n";
  // The structure check depends on the data sections, which cannot be relied on once the tokenizer
  // has failed; its false reports would hide the real fault.
  if (tokens.error.empty()) {
    const std::string structure = checkStructure(text, tokens, mode, pages);
    if (!structure.empty()) faults += structure + "\n";
  }
  // The filter's name, not text shown on a page.
  if (psLevel < kPsLevel3)
    for (const PsToken &t : tokens.tokens)
      if (t.kind == kPsTokLiteralName && t.text == "FlateDecode") {
        // One report per output is enough, however many times the filter is named.
        faults += "FlateDecode below level 3\n";
        break;
      }
  return faults;
}
