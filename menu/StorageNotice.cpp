/*
 * Activates a panel the first time it starts in a run where preference changes are not being
 * saved, and lets the owner dismiss it.
 */
#include "menu/StorageNotice.h"

#include "engine/App.h"
#include "engine/Prefs.h"

namespace {
// Process-wide: the notice has been shown in this run.
struct StorageNoticeState {
  bool shown = false;
};
}  // namespace

void StorageNotice::start() {
  auto& state = app().state<StorageNoticeState>();
  if (state.shown || app().prefs().savesChanges()) return;
  state.shown = true;
  app().log().warning("Progress will not be saved: the preferences file cannot be written; telling the owner");
  panel_.setActive(true);
}

void StorageNotice::Close() {
  panel_.setActive(false);
}
