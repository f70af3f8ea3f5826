/*
 * Defines the process-wide configuration pointer, which the constructor leaves for others to set.
 */
#include "pdf/GlobalConfig.h"

GlobalConfig *globalConfig = nullptr;

GlobalConfig::GlobalConfig(const char *) : errQuietFlag(0) {}

GlobalConfig::~GlobalConfig() {
  if (globalConfig == this) {
    globalConfig = nullptr;
  }
}
