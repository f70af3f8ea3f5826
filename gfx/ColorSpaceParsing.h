// Helpers shared by the colour-space parsers.
#ifndef QUENDRA_GFX_COLORSPACEPARSING_H
#define QUENDRA_GFX_COLORSPACEPARSING_H

class PdfDict;
class PdfObject;

// When the dictionary's entry is an array of exactly n elements, its numeric elements replace
// the values at their positions; anything else leaves the values as they are.
void readNumbers(PdfDict *dict, const char *key, int n, double *values);

// Element 1 of a colour-space array, resolved into holder, when it is a dictionary; otherwise
// the message is reported and null returned.
PdfDict *parameterDict(PdfObject *array, PdfObject *holder, const char *message);

#endif
