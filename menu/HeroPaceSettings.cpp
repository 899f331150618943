/*
 * Maps the pace toggles to integer preferences: start reads them, with a default for each absent
 * key, and the setters write back a band from 0 to 2 or a 0/1 flag.
 */
#include "menu/HeroPaceSettings.h"

#include "engine/App.h"
#include "engine/Prefs.h"
#include "core/PrefKeys.h"

void HeroPaceSettings::start() {
  const engine::PrefsStore& prefs = app().prefs();
  int band = prefs.getInt(prefkeys::kHeroSpeed, 1);
  // A stored 7 becomes 1, the normal band, so exactly one speed toggle is on.
  if (band < 0 || band > 2) band = 1;
  for (int i = 0; i < 3; ++i) parts_.speedToggles[static_cast<size_t>(i)].get().setIsOnWithoutNotify(i == band);
  parts_.adaptiveToggle.setIsOnWithoutNotify(prefs.getInt(prefkeys::kAdaptiveSpeed, 0) == 1);
  parts_.preyToggle.setIsOnWithoutNotify(prefs.getInt(prefkeys::kPreyPauses, 1) != 0);
}

void HeroPaceSettings::setSpeed(int band) {
  if (band >= 0 && band <= 2) app().prefs().setInt(prefkeys::kHeroSpeed, band);
}

void HeroPaceSettings::setAdaptive(bool on) { app().prefs().setInt(prefkeys::kAdaptiveSpeed, on ? 1 : 0); }

void HeroPaceSettings::setPrey(bool on) { app().prefs().setInt(prefkeys::kPreyPauses, on ? 1 : 0); }
