// The process-wide configuration of one conversion.
#ifndef QUENDRA_PDF_GLOBALCONFIG_H
#define QUENDRA_PDF_GLOBALCONFIG_H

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

private:
  int errQuietFlag;
};

// The current configuration; null while no conversion runs.
extern GlobalConfig *globalConfig;

#endif
