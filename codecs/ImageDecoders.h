// The image decoders' entry in the filter factory: "CCITTFaxDecode" ("CCF"), "DCTDecode"
// ("DCT"), "JBIG2Decode" and "JPXDecode" become the decoders of this folder.
#ifndef QUENDRA_CODECS_IMAGEDECODERS_H
#define QUENDRA_CODECS_IMAGEDECODERS_H

// Installs this folder's decoder maker in the filter factory (see setImageDecoderMaker). Runs
// when a program that links the library starts; calling it again changes nothing.
void installImageDecoders();

#endif
