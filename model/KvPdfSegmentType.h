// Kind codes of a path segment, shared by the model's shapes and the captured paths.
#ifndef QUENDRA_MODEL_KVPDFSEGMENTTYPE_H
#define QUENDRA_MODEL_KVPDFSEGMENTTYPE_H

enum KvPdfSegmentType { kSegmentUnset = -1, kSegmentLine = 0, kSegmentCurve = 1 };

#endif
