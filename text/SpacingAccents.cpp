#include "text/SpacingAccents.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

Unicode combiningAccent(Unicode u) {
  switch (u) {
  case 0x0060: // grave
    return 0x0300;
  case 0x00B4: // acute
    return 0x0301;
  case 0x005E: // circumflex, as ASCII and as a modifier letter
  case 0x02C6:
    return 0x0302;
  case 0x007E: // tilde, as ASCII and as a small tilde
  case 0x02DC:
    return 0x0303;
  case 0x00AF: // macron
    return 0x0304;
  case 0x02D8: // breve
    return 0x0306;
  case 0x02D9: // dot above
    return 0x0307;
  case 0x00A8: // diaeresis
    return 0x0308;
  case 0x02DA: // ring above
    return 0x030A;
  case 0x02DD: // double acute
    return 0x030B;
  case 0x02C7: // caron
    return 0x030C;
  case 0x00B8: // cedilla
    return 0x0327;
  case 0x02DB: // ogonek
    return 0x0328;
  default:
    return 0;
  }
}

int composeAccent(Unicode letter, Unicode accent, Unicode out[2]) {
  const Unicode mark = combiningAccent(accent);
  if (mark == 0 || letter > 0x10FFFF || !u_isalpha(static_cast<UChar32>(letter))) {
    return 0;
  }
  // The cedilla and the ogonek go under the letter; every other accent over it, where a dotless
  // i or j stands for the letter whose dot the accent takes the place of.
  if (mark != 0x0327 && mark != 0x0328) {
    if (letter == 0x0131) {
      letter = 'i';
    } else if (letter == 0x0237) {
      letter = 'j';
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    const UChar32 both = nfc->composePair(static_cast<UChar32>(letter), static_cast<UChar32>(mark));
    if (both >= 0) {
      out[0] = static_cast<Unicode>(both);
      return 1;
    }
  }
  out[0] = letter;
  out[1] = mark;
  return 2;
}
