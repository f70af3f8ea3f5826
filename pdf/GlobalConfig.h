// The process-wide configuration of one conversion.
#ifndef QUENDRA_PDF_GLOBALCONFIG_H
#define QUENDRA_PDF_GLOBALCONFIG_H

#include <cstdio>

class ByteString;

class GlobalConfig {
public:
  // Reads the configuration file at the given path (may be null or empty).
  explicit GlobalConfig(const char *configFile);
  // Clears globalConfig when it points at this object.
  ~GlobalConfig();
  GlobalConfig(const GlobalConfig &) = delete;
  GlobalConfig &operator=(const GlobalConfig &) = delete;

  bool errQuiet() const { return errQuietFlag != 0; }
  void assignErrQuiet(bool quiet) { errQuietFlag = quiet ? 1 : 0; }
  // The configured "unicodeMap" file of an encoding, opened for reading; null when none is
  // configured (no configuration keys are read yet).
  FILE *openUnicodeMapFile(const ByteString *) { return nullptr; }

private:
  int errQuietFlag;
};

// The current configuration; null while no conversion runs.
extern GlobalConfig *globalConfig;

#endif
