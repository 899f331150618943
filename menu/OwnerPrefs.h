#pragma once
// The owner's sound and language choices: read from the preferences and applied to the audio
// system and the translations, at start and whenever the settings area changes them.
#include <string>

namespace engine {
class App;
}

namespace ownerprefs {

// Sets the effect and music gains from the preferences and logs them.
void applySound(engine::App& app);
// The language chosen in the game ("English", "Russian"), or empty for the system's. A stored
// value the game has no translations for reads as empty.
std::string chosenLanguage(engine::App& app);
// Chooses the language: the one chosen in the game, else the `language` setting, else the
// system's locale.
void applyLanguage(engine::App& app);

}  // namespace ownerprefs
