// One colour for what a pattern paints at a point, for outputs that give a painting a single
// colour (a word of text filled with a gradient).
#ifndef QUENDRA_GFX_PATTERNCOLOUR_H
#define QUENDRA_GFX_PATTERNCOLOUR_H

#include "gfx/GfxColorSpace.h"

class GfxPattern;
class GfxShading;

// The colour a shading paints at the point (x, y) of its space: a function-based shading the
// colour at the point of its domain (held to the domain); an axial or radial shading the colour
// of the point's place along its axis or among its circles, held to its range (a point beyond an
// end takes that end's colour, extended or not); a mesh the colour of the vertex or patch corner
// nearest the point. False when the shading gives none (a point not finite, a mesh without
// vertices, a radial shading whose circles do not reach the point).
bool shadingColourAt(const GfxShading &shading, double x, double y, GfxColorValue *colour);

// The colour, in RGB, of `pattern` where it paints the device point (x, y): a shading pattern's
// colour there, and an uncoloured tiling pattern's the colour given with it (`colour`, in the
// space `space` underlies). `patternBase` is the CTM the content stream painting with the
// pattern began with, on which the pattern's matrix places it. False for a coloured tiling
// pattern, whose colours are those its cell draws, and when shadingColourAt gives none.
bool patternColourAt(const GfxPattern &pattern, const GfxColorSpace *space,
                     const GfxColorValue &colour, const double *patternBase, double x, double y,
                     GfxRgbValue *rgb);

#endif
