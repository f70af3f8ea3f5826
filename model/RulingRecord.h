// Rectangle paths recorded for table detection during the graphics pass.
#ifndef QUENDRA_MODEL_RULINGRECORD_H
#define QUENDRA_MODEL_RULINGRECORD_H

enum RulingKind {
  kRulingUnclassified = -1, // only while a record is being classified; never listed
  kRulingBox = 1,           // box outline
  kRulingBar = 2,           // thin bar
  kRulingFilledBox = 3      // filled box
};

// All coordinates in points from the top-left corner of the rendered page box.
struct RulingRecord {
  double x = 0;                              // x of the path's first point
  double y = 0;                              // y of the path's first point (downward)
  double width = 0;                          // second point x minus first point x; may be negative
  double height = 0;                         // third point y minus second point y; may be negative
  double work[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // working coordinates of table detection
  int kind = 0;
  int fillRed = 0, fillGreen = 0, fillBlue = 0;       // kind 3 only
  int borderRed = 0, borderGreen = 0, borderBlue = 0; // kinds 1 and 2 only
  int sequence = -1; // paint order of the path it was recorded from; -1 when not known
  // A filled box painted with a pattern: its fill colour is the colour the rendered page has
  // over its middle, read once the page is drawn (readPatternFillColours).
  bool fillFromPage = false;
};

#endif
