// The application log: the shell records its milestones ("app load finished", ...) as INFO
// records in "<support folder>/log/<executable>.log", where the support folder is the per-user
// folder named after the executable.
#ifndef QUENDRA_LOG_MYLOG_H
#define QUENDRA_LOG_MYLOG_H

#include <string>

// Writes `message` (UTF-8, taken as plain text) as one INFO record of the application log.
// Each call starts the logger, writes and stops it again, without a writer thread and without
// forcing the record to disk; calls from several threads run one after the other. When the log
// cannot be set up the record goes to standard error. Always 1.
int saveMyLog(const std::string &message);

#endif
