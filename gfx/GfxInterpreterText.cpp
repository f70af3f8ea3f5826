// Text operators and glyph output.
//
// UNFINISHED: every function in this file is a stub. Each operator handler takes its checked
// operands (the dispatch releases them) and does nothing: no state change, no device call, no
// report. showText is not called yet.
#include "gfx/GfxInterpreter.h"

void GfxInterpreter::opBeginText(PdfObject *, int) {}       // "BT" (stub)
void GfxInterpreter::opEndText(PdfObject *, int) {}         // "ET" (stub)
void GfxInterpreter::opSetCharSpacing(PdfObject *, int) {}  // "Tc" (stub)
void GfxInterpreter::opSetWordSpacing(PdfObject *, int) {}  // "Tw" (stub)
void GfxInterpreter::opSetHorizScaling(PdfObject *, int) {} // "Tz" (stub)
void GfxInterpreter::opSetTextLeading(PdfObject *, int) {}  // "TL" (stub)
void GfxInterpreter::opSetFont(PdfObject *, int) {}         // "Tf" (stub)
void GfxInterpreter::opSetTextRender(PdfObject *, int) {}   // "Tr" (stub)
void GfxInterpreter::opSetTextRise(PdfObject *, int) {}     // "Ts" (stub)
void GfxInterpreter::opTextMove(PdfObject *, int) {}        // "Td" (stub)
void GfxInterpreter::opTextMoveSet(PdfObject *, int) {}     // "TD" (stub)
void GfxInterpreter::opSetTextMatrix(PdfObject *, int) {}   // "Tm" (stub)
void GfxInterpreter::opTextNextLine(PdfObject *, int) {}    // "T*" (stub)
void GfxInterpreter::opShowText(PdfObject *, int) {}        // "Tj" (stub)
void GfxInterpreter::opMoveShowText(PdfObject *, int) {}    // "'" (stub)
void GfxInterpreter::opMoveSetShowText(PdfObject *, int) {} // the double quote (stub)
void GfxInterpreter::opShowSpaceText(PdfObject *, int) {}   // "TJ" (stub)
void GfxInterpreter::opSetCharWidth(PdfObject *, int) {}    // "d0" (stub)
void GfxInterpreter::opSetCacheDevice(PdfObject *, int) {}  // "d1" (stub)

// Shows one string with the current font (stub).
void GfxInterpreter::showText(ByteString *) {}
