// Path construction, painting and clipping. Every painting operator hands the device a capture
// record per fill and per stroke and, while capture is on, appends the filled record to the
// capture list of the global configuration with its paint-order number.
#include "base/ErrorReport.h"
#include "fonts/GlobalConfig.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/OutputDev.h"
#include "model/PathCaptureRecord.h"

#include <utility>

//------------------------------------------------------------------------
// Construction

void GfxInterpreter::opMoveTo(PdfObject *args, int) {
  state->moveTo(args[0].numberValue(), args[1].numberValue());
}

void GfxInterpreter::opLineTo(PdfObject *args, int) {
  if (!state->path->hasCurrentPoint()) {
    reportError(currentPosition(), "No current point in lineto");
    return;
  }
  state->lineTo(args[0].numberValue(), args[1].numberValue());
}

void GfxInterpreter::opCurveTo(PdfObject *args, int) {
  if (!state->path->hasCurrentPoint()) {
    reportError(currentPosition(), "No current point in curveto");
    return;
  }
  state->curveTo(args[0].numberValue(), args[1].numberValue(), args[2].numberValue(),
                 args[3].numberValue(), args[4].numberValue(), args[5].numberValue());
}

// "v": the first control point is the current point.
void GfxInterpreter::opCurveTo1(PdfObject *args, int) {
  if (!state->path->hasCurrentPoint()) {
    reportError(currentPosition(), "No current point in curveto1");
    return;
  }
  state->curveTo(state->currentX, state->currentY, args[0].numberValue(), args[1].numberValue(),
                 args[2].numberValue(), args[3].numberValue());
}

// "y": the second control point is the end point.
void GfxInterpreter::opCurveTo2(PdfObject *args, int) {
  if (!state->path->hasCurrentPoint()) {
    reportError(currentPosition(), "No current point in curveto2");
    return;
  }
  double x3 = args[2].numberValue();
  double y3 = args[3].numberValue();
  state->curveTo(args[0].numberValue(), args[1].numberValue(), x3, y3, x3, y3);
}

void GfxInterpreter::opRectangle(PdfObject *args, int) {
  double x = args[0].numberValue();
  double y = args[1].numberValue();
  double w = args[2].numberValue();
  double h = args[3].numberValue();
  state->moveTo(x, y);
  state->lineTo(x + w, y);
  state->lineTo(x + w, y + h);
  state->lineTo(x, y + h);
  state->closePath();
}

void GfxInterpreter::opClosePath(PdfObject *, int) {
  if (!state->path->hasCurrentPoint()) {
    reportError(currentPosition(), "No current point in closepath");
    return;
  }
  state->closePath();
}

//------------------------------------------------------------------------
// Ending, painting and clipping

void GfxInterpreter::opEndPath(PdfObject *, int) {
  finishPath();
}

void GfxInterpreter::opStroke(PdfObject *, int) {
  paintPath(kPaintStroke, false, 0, true);
}

void GfxInterpreter::opCloseStroke(PdfObject *, int) {
  paintPath(kPaintCloseStroke, true, 0, true);
}

void GfxInterpreter::opFill(PdfObject *, int) {
  paintPath(kPaintFill, false, 1, false);
}

void GfxInterpreter::opEOFill(PdfObject *, int) {
  paintPath(kPaintEvenOddFill, false, 2, false);
}

void GfxInterpreter::opFillStroke(PdfObject *, int) {
  paintPath(kPaintFillStroke, false, 1, true);
}

void GfxInterpreter::opCloseFillStroke(PdfObject *, int) {
  paintPath(kPaintCloseFillStroke, true, 1, true);
}

void GfxInterpreter::opEOFillStroke(PdfObject *, int) {
  paintPath(kPaintEvenOddFillStroke, false, 2, true);
}

void GfxInterpreter::opCloseEOFillStroke(PdfObject *, int) {
  paintPath(kPaintCloseEvenOddFillStroke, true, 2, true);
}

void GfxInterpreter::opClip(PdfObject *, int) {
  pendingClip = 1;
}

void GfxInterpreter::opEOClip(PdfObject *, int) {
  pendingClip = 2;
}

void GfxInterpreter::paintPath(int paintKind, bool closeFirst, int fillRule, bool stroke) {
  if (!state->path->hasSubpaths()) {
    // Nothing to paint. A lone moveto still ends the path; without even that, a pending clip
    // waits for the next path.
    if (state->path->hasCurrentPoint()) {
      finishPath();
    }
    return;
  }
  if (closeFirst) {
    state->closePath();
  }
  state->paintKind = paintKind;
  if (fillRule != 0) {
    if (state->fillSpace && state->fillSpace->kind() == kColorSpacePattern) {
      // The pattern fill makes its own records, if any.
      patternFillPath(fillRule == 2);
    } else {
      PathCaptureRecord record;
      if (fillRule == 1) {
        device->fillPathCapture(state, &record);
      } else {
        device->fillPathEvenOddCapture(state, &record);
      }
      pushCaptureRecord(&record);
    }
  }
  // A pattern stroke fills the stroke's outline with the pattern, which makes its own records.
  if (stroke && !patternStrokePath()) {
    PathCaptureRecord record;
    device->strokePathCapture(state, &record);
    pushCaptureRecord(&record);
  }
  finishPath();
}

void GfxInterpreter::pushCaptureRecord(PathCaptureRecord *record) {
  // capturePaint is read after the device call: the device may have cleared it to drop the
  // record.
  if (state->capturePaint && device->captureGraphics && globalConfig) {
    record->sequence = globalConfig->paintSequence;
    // The record carries its opacity apart.
    const GfxMixing mixing = state->mixing();
    record->blended = mixing.group || mixing.blend || mixing.softMask;
    globalConfig->pathList.push_back(std::move(*record));
    ++globalConfig->paintSequence;
  }
}

void GfxInterpreter::finishPath() {
  if (state->path->hasCurrentPoint() && pendingClip != 0) {
    state->narrowClipToPath();
    if (pendingClip == 1) {
      device->clipPath(state);
    } else {
      device->clipPathEvenOdd(state);
    }
  }
  pendingClip = 0;
  state->resetPath();
}
