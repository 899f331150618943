// What the platform decides: the language from the user's preferred locales, and sounds
// held while the app is in the background.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <optional>

#include "engine/Audio.h"
#include "engine/Localization.h"
#include "engine/Log.h"

namespace {

// Sets (or with nullopt clears) an environment variable for the scope.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Platform, LanguageFromTheSettingThenPreferredLocalesThenTheEnvironment) {
  engine::Log log;
  log.setEcho(false);
  struct Case {
    const char* setting;
    std::vector<std::string> preferred;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"", {"ru_RU"}, "en_US.UTF-8", "Russian"},
      {"", {"en_GB", "ru"}, "ru_RU.UTF-8", "English"},
      {"", {"de"}, "ru_RU.UTF-8", "English"},
      {"", {}, "ru_RU.UTF-8", "Russian"},
      {"", {}, nullptr, "English"},
      {"English", {"ru_RU"}, "ru_RU.UTF-8", "English"},
  };
  EnvVar all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expected) + " from setting '" + c.setting + "', LANG " + (c.lang ? c.lang : "unset"));
    EnvVar lang("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
    engine::Localization i18n(log);
    i18n.setLanguage("Klingon");
    i18n.chooseLanguage(c.setting, [&] { return c.preferred; });
    EXPECT_EQ(i18n.language(), c.expected);
  }
  // The system's list comes from SDL, which on Linux reads LANG first.
  EnvVar lang("LANG", "ru_RU.UTF-8"), language("LANGUAGE", std::nullopt);
  const auto system = engine::Localization::systemLocales();
  ASSERT_FALSE(system.empty());
  EXPECT_EQ(system.front(), "ru_RU");
}

// One second of 16-bit stereo silence at 44.1 kHz.
std::string silentWav() {
  const uint32_t bytes = 44100 * 4;
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  return "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) + u32(44100 * 4) + u16(4) +
         u16(16) + "data" + u32(bytes) + std::string(bytes, '\0');
}

TEST(Platform, SuspendHoldsPlayingSoundsAndResumeLeavesTheGamesOwnPausesAlone) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_Init(0), 0);
  engine::Log log;
  log.setEcho(false);
  {
    engine::AudioSystem audio(true, log);
    if (!audio.hasDevice()) GTEST_SKIP() << "no audio driver";
    const std::string path = ::testing::TempDir() + "pounceo-silence.wav";
    {
      SDL_RWops* out = SDL_RWFromFile(path.c_str(), "wb");
      const std::string w = silentWav();
      SDL_RWwrite(out, w.data(), 1, w.size());
      SDL_RWclose(out);
    }
    auto clip = engine::SoundClip::fromFile(path);
    ASSERT_NE(clip->chunk(), nullptr);  // decoded, so the sounds below hold real channels
    const int round = audio.play(*clip, true, 1.f);
    const int paused = audio.play(*clip, true, 1.f);
    ASSERT_GE(round, 0);
    ASSERT_GE(paused, 0);
    audio.pause(paused);  // the game's own pause, as the pause panel does

    audio.suspend();
    audio.suspend();
    EXPECT_TRUE(audio.paused(round));
    EXPECT_TRUE(audio.paused(paused));
    audio.resume();
    audio.resume();
    EXPECT_FALSE(audio.paused(round));
    EXPECT_TRUE(audio.playing(round));
    EXPECT_TRUE(audio.paused(paused)) << "coming back must not undo the game's pause";
    std::remove(path.c_str());
  }
  SDL_Quit();
}

}  // namespace
