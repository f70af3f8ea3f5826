// Shadings and pattern fills: "sh", the pattern fill of the painting operators, tiling and
// shading patterns, and the five decompositions of a shading into filled pieces.
//
// UNFINISHED: every function in this file is a stub. "sh" takes its checked operand (the
// dispatch releases it) and paints nothing; a fill with a Pattern fill colour space fills
// nothing (its stroke part still runs). Nothing is reported.
#include "gfx/GfxInterpreter.h"

void GfxInterpreter::opShFill(PdfObject *, int) {} // "sh" (stub)

// Fills the current path with the fill pattern (stub).
void GfxInterpreter::patternFillPath(bool) {}

void GfxInterpreter::paintTilingPattern(GfxTilingPattern *, bool) {}        // stub
void GfxInterpreter::paintShadingPattern(GfxShadingPattern *, bool) {}      // stub
void GfxInterpreter::doFunctionShFill(GfxFunctionShading *) {}               // stub
void GfxInterpreter::doAxialShFill(GfxAxialShading *) {}                     // stub
void GfxInterpreter::doRadialShFill(GfxRadialShading *) {}                   // stub
void GfxInterpreter::doGouraudTriangleShFill(GfxGouraudTriangleShading *) {} // stub
void GfxInterpreter::doPatchMeshShShFill(GfxPatchMeshShading *) {}           // stub
