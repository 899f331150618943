// The shipped sounds: the build encodes every WAV source of assets/sounds into the sound bank
// of the shipped folder (one Ogg Vorbis stream and its index). Each loads through the engine as
// the game plays it, and decodes back to its source's length and sound: no gap where a loop
// meets itself, no cut or smeared ends of the short clicks, no encoder noise in the silences
// around a transient, and nothing of its neighbours in the bank.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Assets.h"
#include "engine/Audio.h"
#include "engine/Log.h"
#include "engine/SoundBank.h"
#include "scenes/BuiltinGames.h"

namespace fs = std::filesystem;

namespace {

const fs::path kShipped = fs::path(POUNCEO_BUILD_DIR) / "assets";
const fs::path kSources = fs::path(POUNCEO_SOURCE_DIR) / "assets/sounds";

std::vector<std::string> sourceNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kSources))
    if (e.path().extension() == ".wav") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The bank's index as the tool writes it: name -> first sample.
std::map<std::string, size_t> bankStarts() {
  std::ifstream in(kShipped / engine::SoundBank::kIndex);
  size_t sounds = 0, samples = 0, first = 0, count = 0;
  in >> sounds >> samples;
  std::map<std::string, size_t> out;
  for (std::string name; in >> name >> first >> count;) out[name] = first;
  return out;
}

class ShippedSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(0), 0);
    log.setEcho(false);
  }
  void TearDown() override { SDL_Quit(); }
  engine::Log log;
};

TEST_F(ShippedSounds, EverySourceShipsInTheBankAndLoadsAsTheGamePlaysIt) {
  engine::AudioSystem audio(true, log);  // the game's own output format
  if (!audio.hasDevice()) GTEST_SKIP() << "no audio driver";
  engine::Assets assets(kShipped.string());
  std::set<std::string> shipped;
  for (const auto& e : fs::directory_iterator(kShipped / "sounds")) shipped.insert(e.path().filename().string());
  EXPECT_EQ(shipped, (std::set<std::string>{"bank.ogg", "bank.txt"})) << "the bank and its index, nothing else";
  auto bank = engine::SoundBank::find(engine::folderAssets(kShipped.string()));
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->damage(), "");
  std::vector<std::string> named = {std::string(kDefaultCatchSound), std::string(kCompetitionGame.sound),
                                    std::string(kCompetitionGame.catchSound)};
  for (const auto& g : kBuiltinGames) named.insert(named.end(), {std::string(g.sound), std::string(g.catchSound)});
  for (const std::string& n : sourceNames()) {
    EXPECT_TRUE(bank->lists("sounds/" + n + ".ogg")) << n;
    named.push_back("sounds/" + n + ".ogg");
  }
  EXPECT_EQ(bankStarts().size(), sourceNames().size()) << "one entry per WAV source";
  for (const std::string& name : named) {
    SCOPED_TRACE(name);
    auto clip = assets.sound(name);
    EXPECT_NE(clip->chunk(), nullptr) << clip->error();
  }
}

// Samples of a sound decoded by the engine into the 16-bit mono 22050 Hz the sources are made at.
std::vector<double> decode(const engine::SoundClipPtr& clip) {
  std::vector<double> out;
  const engine::AudioChunk* c = clip->chunk();
  if (!c) return out;
  for (int16_t s : c->samples) out.push_back(s / 32768.0);
  return out;
}

double dB(double rms) { return 20.0 * std::log10(std::max(rms, 1e-12)); }

TEST_F(ShippedSounds, EachDecodesToItsSourcesLengthAndSound) {
  engine::AudioSystem audio(true, log, {22050, 1, 1024});
  ASSERT_TRUE(audio.hasDevice());
  if (audio.rate() != 22050 || audio.outputChannels() != 1)
    GTEST_SKIP() << "the audio driver would not open 16-bit mono 22050 Hz";
  engine::Assets assets(kShipped.string());
  // The whole bank decoded from its start: each sound's own decode, which seeks to its first
  // sample, gives exactly these samples.
  const std::vector<double> whole = decode(engine::SoundClip::fromFile((kShipped / engine::SoundBank::kBank).string()));
  const auto starts = bankStarts();
  for (const std::string& name : sourceNames()) {
    SCOPED_TRACE(name);
    const std::vector<double> src = decode(engine::SoundClip::fromFile((kSources / (name + ".wav")).string()));
    const std::vector<double> dec = decode(assets.sound("sounds/" + name + ".ogg"));
    ASSERT_FALSE(src.empty());
    // The same length to the sample: a loop plays on with no gap, a short clip loses nothing.
    ASSERT_EQ(dec.size(), src.size());
    ASSERT_EQ(starts.count(name + ".ogg"), 1u);
    const size_t first = starts.at(name + ".ogg");
    ASSERT_LE(first + dec.size(), whole.size());
    EXPECT_TRUE(std::equal(dec.begin(), dec.end(), whole.begin() + std::ptrdiff_t(first))) << "not the bank's own samples";

    auto rms = [](const std::vector<double>& v, size_t a, size_t b) {
      double e = 0;
      for (size_t k = a; k < b; ++k) e += v[k] * v[k];
      return std::sqrt(e / double(b - a));
    };
    std::vector<double> err(src.size());
    for (size_t k = 0; k < src.size(); ++k) err[k] = dec[k] - src[k];

    // The waveform overall: noise-like sounds (rustle, swish, puff) measure about 15 dB, since
    // the encoder keeps their spectrum rather than their exact samples; tonal ones 25-45 dB.
    EXPECT_GE(dB(rms(src, 0, src.size())) - dB(rms(err, 0, err.size())), 12.0);

    // The loudness of every 20 ms the source is heard in (above -40 dBFS) within 1 dB.
    const size_t w20 = 441, w5 = 110;
    for (size_t a = 0; a + w20 <= src.size(); a += w20) {
      const double level = dB(rms(src, a, a + w20));
      if (level > -40.0) {
        EXPECT_NEAR(dB(rms(dec, a, a + w20)), level, 1.0) << "at sample " << a;
      }
    }
    // Near-silence (5 ms below -50 dBFS: gaps between chirps and flaps, fade-outs) gets no
    // encoder noise or pre-echo above -55 dBFS.
    for (size_t a = 0; a + w5 <= src.size(); a += w5) {
      if (dB(rms(src, a, a + w5)) < -50.0) {
        EXPECT_LT(dB(rms(err, a, a + w5)), -55.0) << "at sample " << a;
      }
    }
    // The first and last 5 ms, where a clip starts with its attack and a loop meets itself,
    // keep at least 15 dB of signal over error when they sound.
    for (size_t a : {size_t(0), src.size() - w5}) {
      const double level = dB(rms(src, a, a + w5));
      if (level > -40.0) {
        EXPECT_GE(level - dB(rms(err, a, a + w5)), 15.0) << "at sample " << a;
      }
    }
  }
}

}  // namespace
