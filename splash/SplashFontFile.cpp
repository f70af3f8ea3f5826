/*
 * A font file lives by a reference count that starts at zero, so a holder must retain it before
 * its release can delete it.
 */
#include "splash/SplashFontFile.h"

#include <cstdio>

#include "pdf/ByteString.h"

SplashFontFileID::~SplashFontFileID() = default;

SplashFontFile::SplashFontFile(SplashFontFileID *idA, ByteString *nameA, bool deleteFileA)
    : id(idA), name(nameA), deleteFile(deleteFileA ? 1 : 0), refCount(0) {}

SplashFontFile::~SplashFontFile() {
  if (deleteFile && name) {
    std::remove(name->chars());
  }
  delete name;
  delete id;
}

void SplashFontFile::release() {
  if (--refCount == 0) {
    delete this;
  }
}
