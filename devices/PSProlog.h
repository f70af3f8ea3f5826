// The PostScript procedure set and the Identity CMaps written by the PostScript device.
#ifndef QUENDRA_DEVICES_PSPROLOG_H
#define QUENDRA_DEVICES_PSPROLOG_H

extern const char *const kPsPrologLines[];
extern const int kPsPrologLineCount;
extern const char *const kPsCMapLines[];
extern const int kPsCMapLineCount;

// Whether the lines after the selector line "~<selector>" are written at the language level
// (1 to 3), variant and document kind.
bool psPrologLineSelected(const char *selector, int languageLevel, bool separation, bool document);

#endif
