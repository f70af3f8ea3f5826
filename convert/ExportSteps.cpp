/*
 * Keeps one process-wide hook and calls it at reported steps.
 */
#include "convert/ExportSteps.h"

#include <atomic>

namespace {

std::atomic<ExportStepHook> stepHook{nullptr};

} // namespace

ExportStepHook setExportStepHook(ExportStepHook hook) {
  return stepHook.exchange(hook);
}

void exportStepReached(ExportStep step) {
  // Loaded once, so a concurrent reset cannot null the tested pointer.
  if (ExportStepHook hook = stepHook.load()) {
    hook(step);
  }
}
