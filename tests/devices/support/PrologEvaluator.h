// The procedure set of a PostScript device output run by the small evaluator, with the
// graphics operators stood in for: path and painting operators take their operands and do
// nothing, colour operators take theirs and are counted. While `cachedGlyph` is set (the
// description of a glyph after setcachedevice, a printer's font cache) a colour operator fails
// with "undefined in <name>", as an interpreter does there.
#ifndef QUENDRA_TESTS_DEVICES_SUPPORT_PROLOGEVALUATOR_H
#define QUENDRA_TESTS_DEVICES_SUPPORT_PROLOGEVALUATOR_H

#include <string>

#include "devices/support/PsEvaluator.h"

class PrologEvaluator {
public:
  // Runs the procedure set ("%%BeginResource: procset" to its "%%EndResource") of an output
  // and opens its dictionary, as the document setup does; false, with ev.error set, when it
  // does not run.
  bool load(const std::string &output);
  // Runs page or procedure content with the procedure set's definitions.
  bool run(const std::string &code);

  PsEvaluator ev;
  bool cachedGlyph = false;
  int colourOperators = 0; // colour operators run (outside cached glyphs)
};

#endif
