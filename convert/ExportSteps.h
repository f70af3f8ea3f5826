// The steps at the end of a file's conversion, from its last page to its shown result, with a
// hook that tests set to act at each of them (a cancel request, a signal). The programs set no
// hook: a step then costs one load.
#ifndef QUENDRA_CONVERT_EXPORTSTEPS_H
#define QUENDRA_CONVERT_EXPORTSTEPS_H

enum class ExportStep {
  kLastPageDone,  // the last selected page's progress is sent, before its cancel check
  kPagesDone,     // the page loop is over, before the writer of the target
  kWriterDone,    // the output is complete under its temporary name, before its rename
  kPublished,     // the rename returned: the output has its final name
  kRunClosed,     // DllExportWord returns: devices, document and work folders released
  kResultPending, // the list has the row's result, before the hand-off that shows it
  kResultShown    // the list has shown the row's result
};

// Called on the converting thread at each step.
using ExportStepHook = void (*)(ExportStep step);

// Installs the hook (null for none) and returns the one it replaces.
ExportStepHook setExportStepHook(ExportStepHook hook);

// Calls the hook, when one is set.
void exportStepReached(ExportStep step);

#endif
