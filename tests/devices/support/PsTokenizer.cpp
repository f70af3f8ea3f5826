/*
 * Splits PostScript text into tokens with their offsets and checks that strings end and brackets
 * nest. Each round of the main loop looks at one character, picks the token form and moves i
 * behind it. After certain executable names, raw data follow that are not PostScript syntax, so
 * the scanner records their range in dataSections and jumps over them. Level-1 and level-2 image
 * data are also kept, with imageData and imageOperators filled in step. A fault sets error and
 * ends the scan, but tokens found before it stay in the result, so callers must test error first.
 */
#include "devices/support/PsTokenizer.h"

#include <cctype>
#include <cstdlib>

namespace {

bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// The NUL byte counts as white space in PostScript, so it separates tokens.
bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// PostScript number syntax: integers, reals with optional exponent, and radix numbers.
bool isNumber(const std::string &s) {
  // What fails here becomes an executable name, for example "-", "." or "1e". ".5", "5." and "+3"
  // are numbers.
  if (s.empty()) return false;
  size_t hash = s.find('#');
  if (hash != std::string::npos) {
    char *end = nullptr;
    const std::string radix = s.substr(0, hash); // end points into it
    // An empty radix, as in "#12", converts to 0 and fails the lower bound. The last condition
    // demands at least one digit behind the "#".
    long base = std::strtol(radix.c_str(), &end, 10);
    if (*end || base < 2 || base > 36 || hash + 1 >= s.size()) return false;
    for (size_t i = hash + 1; i < s.size(); ++i) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
      // Digits run on through the letters, so 16#FF is valid and 8#9 is not. The 99 for other
      // characters exceeds the largest base and thus fails in each of them.
      int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
              : (c >= 'a' && c <= 'z')                    ? c - 'a' + 10
                                                          : 99;
      if (v >= base) return false;
    }
    return true;
  }
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  bool digits = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    ++i;
    digits = true;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      ++i;
      digits = true;
    }
  }
  if (!digits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool exp = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      ++i;
      exp = true;
    }
    if (!exp) return false;
  }
  // Leftover characters make it a name, so "12ab" is not a number.
  return i == s.size();
}

} // namespace

PsTokenizeResult tokenizePostScript(const std::string &text) {
  PsTokenizeResult r;
  // Holds the open brackets, innermost last, with "<" standing for "<<". A closer must match the
  // last one, so "[ { ] }" is a fault even though the counts agree.
  std::vector<char> stack;
  size_t i = 0, n = text.size();
  r.tokens.reserve(n / 6); // about one token per six bytes of the device's output
  auto fail = [&](const std::string &what, size_t at) {
    r.error = what + " at offset " + std::to_string(at);
  };
  while (i < n && r.error.empty()) {
    char c = text[i];
    if (isWhite(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && text[i] != '\n' && text[i] != '\r')
        ++i;
    } else if (c == '(') {
      size_t start = i++;
      int depth = 1;
      std::string s;
      while (i < n && depth > 0) {
        char d = text[i++];
        if (d == '\\') {
          if (i >= n) break;
          char e = text[i++];
          if (e >= '0' && e <= '7') {
            // Takes one to three octal digits: \101 is 1 * 64 + 0 * 8 + 1 = 65, the letter A.
            // Fewer digits end at the first character outside 0 to 7.
            int v = e - '0';
            for (int k = 0; k < 2 && i < n && text[i] >= '0' && text[i] <= '7'; ++k)
              v = v * 8 + (text[i++] - '0');
            s += static_cast<char>(v);
          } else if (e == 'n') {
            s += '\n';
          } else if (e == 'r') {
            s += '\r';
          } else if (e == 't') {
            s += '\t';
          } else if (e == 'b') {
            s += '\b';
          } else if (e == 'f') {
            s += '\f';
          } else if (e == '\n' || e == '\r') {
            // A backslash at the line end continues the string and adds nothing; CR LF counts as
            // one line end.
            if (e == '\r' && i < n && text[i] == '\n') ++i;
          } else {
            // Escaped parentheses and backslashes arrive here, so they join the text without
            // changing depth.
            s += e;
          }
        } else if (d == '(') {
          ++depth;
          s += d;
        } else if (d == ')') {
          // Balanced inner parentheses belong to the string; the one that brings depth to 0 closes
          // it and is left out.
          if (--depth > 0) s += d;
        } else {
          s += d;
        }
      }
      if (depth > 0)
        fail("unterminated string", start);
      else
        r.tokens.push_back({kPsTokString, s, start});
    } else if (c == '<' && i + 1 < n && text[i + 1] == '~') {
      size_t start = i;
      size_t end = text.find("~>", i + 2);
      if (end == std::string::npos) {
        fail("unterminated base-85 string", start);
        break;
      }
      for (size_t k = i + 2; k < end; ++k) {
        char d = text[k];
        // Base-85 digits run from "!" to "u", and "z" abbreviates a group of four zero bytes. The
        // token keeps the encoded characters, white space included.
        if (!isWhite(d) && !(d >= '!' && d <= 'u') && d != 'z') {
          fail("bad base-85 character", k);
          break;
        }
      }
      r.tokens.push_back({kPsTokString, text.substr(i + 2, end - i - 2), start});
      i = end + 2;
    } else if (c == '<' && i + 1 < n && text[i + 1] == '<') {
      stack.push_back('<');
      r.tokens.push_back({kPsTokOpen, "<<", i});
      i += 2;
    } else if (c == '>' && i + 1 < n && text[i + 1] == '>') {
      if (stack.empty() || stack.back() != '<')
        fail("unmatched >>", i);
      else
        stack.pop_back();
      r.tokens.push_back({kPsTokClose, ">>", i});
      i += 2;
    } else if (c == '<') {
      size_t start = i++;
      std::string hex;
      while (i < n && text[i] != '>') {
        char d = text[i++];
        if (isWhite(d)) continue;
        if (!std::isxdigit(static_cast<unsigned char>(d))) {
          // i has already moved past the character, hence i - 1. The break leaves just the inner
          // loop, so the error test behind it ends the scan.
          fail("bad hexadecimal character", i - 1);
          break;
        }
        hex += d;
      }
      if (!r.error.empty()) break;
      if (i >= n) {
        fail("unterminated hexadecimal string", start);
        break;
      }
      ++i;
      r.tokens.push_back({kPsTokString, hex, start});
    } else if (c == '{' || c == '[') {
      stack.push_back(c);
      r.tokens.push_back({kPsTokOpen, std::string(1, c), i++});
    } else if (c == '}' || c == ']') {
      char want = c == '}' ? '{' : '[';
      if (stack.empty() || stack.back() != want)
        fail(std::string("unmatched ") + c, i);
      else
        stack.pop_back();
      r.tokens.push_back({kPsTokClose, std::string(1, c), i++});
    } else if (c == ')' || c == '>') {
      fail(std::string("stray ") + c, i);
    } else {
      size_t start = i;
      bool literal = false;
      if (c == '/') {
        literal = true;
        ++i;
        // The second slash is skipped, so //name gives the same literal token as /name.
        if (i < n && text[i] == '/') ++i; // immediately evaluated name
      }
      size_t bodyStart = i;
      while (i < n && !isWhite(text[i]) && !isDelimiter(text[i]))
        ++i;
      std::string body = text.substr(bodyStart, i - bodyStart);
      // Only names without a slash can be numbers: /12 stays a literal name.
      if (!literal && isNumber(body))
        r.tokens.push_back({kPsTokNumber, body, start});
      else if (!literal && body.empty())
        fail("empty token", start), ++i;
      else
        r.tokens.push_back({literal ? kPsTokLiteralName : kPsTokExecName, body, start});
      // A CIDFont's data follow "(Hex) length StartData" up to ">", or "(Binary) length
      // StartData" after one blank, length bytes.
      if (!literal && body == "StartData" && r.tokens.size() >= 3) {
        // StartData itself is the last token, so the length is second and the format string third
        // from the end.
        const PsToken &kind = r.tokens[r.tokens.size() - 3];
        const PsToken &len = r.tokens[r.tokens.size() - 2];
        if (kind.kind == kPsTokString && kind.text == "Hex") {
          size_t end = text.find('>', i);
          if (end == std::string::npos) {
            fail("StartData without its end", start);
          } else {
            r.dataSections.push_back({i, end + 1});
            i = end + 1;
          }
        } else if (kind.kind == kPsTokString && len.kind == kPsTokNumber) {
          size_t skip = static_cast<size_t>(std::strtoul(len.text.c_str(), nullptr, 10));
          // The 1 is the blank after the operator. With a length of 100 the section covers 101
          // bytes from i.
          if (i + 1 + skip > n) {
            fail("StartData past the end", start);
          } else {
            r.dataSections.push_back({i, i + 1 + skip});
            i += 1 + skip;
          }
        }
      }
      // Level-2 image data follow the operator's line up to the line "%-EOD-".
      if (!literal && (body == "pdfIm" || body == "pdfImM" || body == "pdfImSep")) {
        size_t from = i < n && text[i] == '\n' ? i + 1 : i;
        size_t end = text.find("\n%-EOD-\n", from);
        if (end == std::string::npos) {
          fail("image data without %-EOD-", start);
        } else {
          r.imageData.push_back(text.substr(from, end - from));
          r.imageOperators.push_back(body);
          // The section includes the line end before the marker, while the stored data leave it
          // out. Scanning resumes at "%-EOD-", which is then skipped as a comment.
          r.dataSections.push_back({from, end + 1});
          i = end + 1;
        }
      }
      // Level-1 image data: hexadecimal digits for "w h x [matrix] op", whose count the
      // operands give (one gray byte per pixel, four plane bytes, or packed mask rows).
      if (!literal && (body == "pdfIm1" || body == "pdfIm1Sep" || body == "pdfImM1") &&
          r.tokens.size() >= 12) {
        // Counted back from the operator: itself 1, the matrix with its brackets 8, x, then h and
        // w, 12 in all.
        const PsToken &w = r.tokens[r.tokens.size() - 12];
        const PsToken &h = r.tokens[r.tokens.size() - 11];
        long long wv = std::strtoll(w.text.c_str(), nullptr, 10);
        long long hv = std::strtoll(h.text.c_str(), nullptr, 10);
        // Mask rows are padded to whole bytes: w = 10 and h = 3 give 2 * 3 = 6 bytes, or 12
        // digits. As pdfIm1Sep the same size takes 10 * 3 * 4 = 120 bytes, or 240 digits.
        long long bytes = body == "pdfImM1" ? (wv + 7) / 8 * hv : wv * hv;
        if (body == "pdfIm1Sep") bytes *= 4;
        std::string hex;
        const size_t from = i;
        // The data carry no end mark, so the digit count alone decides where tokens begin again. A
        // wrong count would make the scanner read digits as names or swallow program text.
        while (i < n && static_cast<long long>(hex.size()) < 2 * bytes) {
          char d = text[i++];
          if (isWhite(d)) continue;
          if (!std::isxdigit(static_cast<unsigned char>(d))) {
            fail("bad level-1 image data", i - 1);
            break;
          }
          hex += d;
        }
        if (r.error.empty() && static_cast<long long>(hex.size()) < 2 * bytes)
          fail("short level-1 image data", start);
        r.imageData.push_back(hex);
        r.imageOperators.push_back(body);
        r.dataSections.push_back({from, i});
      }
      // The encrypted part of a Type 1 font is data up to its "cleartomark".
      if (!literal && body == "eexec") {
        size_t end = text.find("cleartomark", i);
        if (end == std::string::npos) {
          fail("eexec section without cleartomark", start);
        } else {
          r.dataSections.push_back({i, end});
          // Stops in front of cleartomark, so that name still becomes a token of its own.
          i = end;
        }
      }
    }
  }
  // Names the innermost open bracket, and only when nothing failed before, as an earlier fault
  // leaves brackets open too.
  if (r.error.empty() && !stack.empty()) r.error = "unclosed " + std::string(1, stack.back());
  return r;
}
