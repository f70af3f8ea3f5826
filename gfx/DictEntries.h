// Reading number arrays and matrices from the dictionaries of colour spaces, patterns and
// shadings.
#ifndef QUENDRA_GFX_DICTENTRIES_H
#define QUENDRA_GFX_DICTENTRIES_H

class PdfDict;
class PdfObject;

// The dictionary of a dictionary or stream object; null for any other object.
PdfDict *dictOfObject(PdfObject *obj);

// When the entry is an array of exactly n elements, its numeric elements replace the values
// at their positions (others leave them) and the answer is true; otherwise nothing changes.
bool readNumberArray(PdfDict *dict, const char *key, int n, double *values);

// The "Matrix" entry: an array of exactly 6 elements over the identity.
void readMatrixEntry(PdfDict *dict, double *matrix);

// Element 1 of a colour-space array, resolved into holder, when it is a dictionary; otherwise
// the message is reported and null returned.
PdfDict *parameterDict(PdfObject *array, PdfObject *holder, const char *message);

#endif
