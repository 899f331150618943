/*
 * Turns the stored sound and language preferences into live settings. Values are read anew on each
 * call, so a changed preference is heard or seen once the matching apply function runs again.
 */
#include "menu/OwnerPrefs.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Audio.h"
#include "engine/Localization.h"
#include "engine/Prefs.h"
#include "core/PrefKeys.h"

namespace ownerprefs {

void applySound(engine::App& app) {
  const bool effects = app.prefs().getInt(prefkeys::kSoundEffects, 1) != 0;
  // An absent volume reads as full, and clamping keeps the gain within 0 to 1: a stored 250
  // becomes 100, gain 1.0.
  const int music = std::clamp(app.prefs().getInt(prefkeys::kMusicVolume, 100), 0, 100);
  app.audio().setGain(engine::SoundKind::Effect, effects ? 1.f : 0.f);
  app.audio().setGain(engine::SoundKind::Music, static_cast<float>(music) / 100.f);
  app.log().info(std::string("Sound effects: ") + (effects ? "on" : "off") + ", music volume: " + std::to_string(music) + "%");
}

std::string chosenLanguage(engine::App& app) {
  const std::string stored = app.prefs().getText(prefkeys::kLanguage, "");
  const auto& known = engine::Localization::knownLanguages();
  // An unknown name turns into empty text, which sends applyLanguage to the setting.
  return std::find(known.begin(), known.end(), stored) != known.end() ? stored : std::string();
}

void applyLanguage(engine::App& app) {
  const std::string chosen = chosenLanguage(app);
  app.i18n().chooseLanguage(chosen.empty() ? app.settings().text("language") : chosen);
}

}  // namespace ownerprefs
