// Sounds decode on the audio worker: the main thread never reads or decodes a clip, a sound
// asked to play before its clip is ready keeps its channel and starts once it is, and a file
// that cannot be decoded says so in the log.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/Assets.h"
#include "engine/Audio.h"
#include "engine/Log.h"
#include "tests/support/TestApp.h"

namespace fs = std::filesystem;

namespace {

// The shipped sounds, with reads held at a gate until the test opens it: while it is shut a
// decode cannot finish, and a read on the test's own thread shows in mainReads.
class GatedAssets : public engine::AssetSource {
 public:
  explicit GatedAssets(engine::AssetSourcePtr inner) : inner_(std::move(inner)) {}
  SDL_RWops* open(const std::string& relative) const override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::this_thread::get_id() == main_) {
      ++mainReads;
    } else {
      ++workerReads;
      opened_.wait(lock, [&] { return open_; });
    }
    return inner_->open(relative);
  }
  std::string describe(const std::string& relative) const override { return inner_->describe(relative); }
  void setOpen(bool open) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = open;
    }
    opened_.notify_all();
  }
  int reads(bool onMain) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return onMain ? mainReads : workerReads;
  }

 private:
  engine::AssetSourcePtr inner_;
  const std::thread::id main_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  mutable std::condition_variable opened_;
  bool open_ = false;
  mutable int mainReads = 0, workerReads = 0;
};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(0), 0);
    log.setEcho(false);
    log.setCapture(true);
    audio = std::make_unique<engine::AudioSystem>(true, log);
    if (!audio->hasDevice()) GTEST_SKIP() << "no audio driver";
    gated = std::make_shared<GatedAssets>(engine::folderAssets(std::string(POUNCEO_BUILD_DIR) + "/assets"));
    assets = std::make_unique<engine::Assets>(gated);
    assets->setAudio(audio.get());
  }
  void TearDown() override {
    if (gated) gated->setOpen(true);  // lets a held decode end before the worker is joined
    assets.reset();
    audio.reset();
    SDL_Quit();
  }
  // Frames at app time `now` until the clips are handed their decodes (bounded, not timed).
  void runUntilDecoded(std::initializer_list<engine::SoundClip*> clips, double now) {
    for (int i = 0; i < 15000; ++i) {  // ~30 s: room for an emulator under load
      audio->update(now);
      bool all = true;
      for (auto* c : clips) all = all && !c->decoding();
      if (all) return;
      SDL_Delay(2);
    }
    ADD_FAILURE() << "decodes never finished";
  }

  engine::Log log;
  std::unique_ptr<engine::AudioSystem> audio;
  std::shared_ptr<GatedAssets> gated;
  std::unique_ptr<engine::Assets> assets;
};

TEST_F(AudioTest, ScenesSoundsDecodeOnTheWorkerAndAnEarlyPlayStartsOnceReady) {
  audio->update(0);
  auto loop = assets->sound("sounds/bubbles.ogg");  // a scene naming its sounds starts their decodes
  auto shot = assets->sound("sounds/pop.ogg");
  const int mainReads = gated->reads(true);  // the existence checks
  EXPECT_TRUE(loop->decoding());
  EXPECT_TRUE(shot->decoding());

  // Played while the worker is held at the gate: each gets its own channel at once.
  const int loopCh = audio->play(*loop, true, 0.5f);
  const int shotCh = audio->play(*shot, false, 1.f);
  ASSERT_GE(loopCh, 0);
  ASSERT_GE(shotCh, 0);
  EXPECT_NE(loopCh, shotCh);
  EXPECT_TRUE(audio->playing(loopCh));
  EXPECT_EQ(loop->readyChunk(), nullptr);
  audio->pause(loopCh);  // the game's pause holds while it waits
  EXPECT_TRUE(audio->paused(loopCh));

  gated->setOpen(true);
  runUntilDecoded({loop.get(), shot.get()}, 0.05);  // within the one-shot's limit
  ASSERT_NE(loop->readyChunk(), nullptr);
  ASSERT_NE(shot->readyChunk(), nullptr);
  EXPECT_EQ(gated->reads(true), mainReads) << "the main thread read a sound file";
  EXPECT_GE(gated->reads(false), 2);
  EXPECT_EQ(audio->channelChunk(loopCh), loop->readyChunk());
  EXPECT_EQ(audio->channelChunk(shotCh), shot->readyChunk());
  EXPECT_TRUE(audio->playing(loopCh));
  EXPECT_TRUE(audio->paused(loopCh));
  audio->resume(loopCh);
  EXPECT_FALSE(audio->paused(loopCh));

  // Decoded sounds play at once.
  const int again = audio->play(*shot, false, 1.f);
  ASSERT_GE(again, 0);
  EXPECT_EQ(audio->channelChunk(again), shot->readyChunk());
}

TEST_F(AudioTest, AOneShotDecodedTooLateIsSkippedAndLowMemoryFreesOnlyIdleSounds) {
  audio->update(1);
  auto loop = assets->sound("sounds/rustle.ogg");
  auto coin = assets->sound("sounds/coin.ogg");
  const int loopCh = audio->play(*loop, true, 1.f);
  const int coinCh = audio->play(*coin, false, 1.f);
  ASSERT_GE(coinCh, 0);
  gated->setOpen(true);
  runUntilDecoded({loop.get(), coin.get()}, 1 + 4 * engine::AudioSystem::kLateLimit);
  ASSERT_NE(coin->readyChunk(), nullptr);
  EXPECT_NE(audio->channelChunk(coinCh), coin->readyChunk()) << "a one-shot this late would answer something else";
  EXPECT_FALSE(audio->playing(coinCh));
  EXPECT_TRUE(log.contains("sounds/coin.ogg skipped"));
  EXPECT_EQ(audio->channelChunk(loopCh), loop->readyChunk()) << "a loop starts whenever it is ready";

  assets->releaseDecodedSounds();
  EXPECT_NE(loop->readyChunk(), nullptr) << "a playing sound keeps its samples";
  EXPECT_EQ(coin->readyChunk(), nullptr);
  EXPECT_EQ(assets->sound("sounds/coin.ogg"), coin);
  EXPECT_TRUE(coin->decoding()) << "asked for again, it decodes again on the worker";
  runUntilDecoded({coin.get()}, 2);
  EXPECT_NE(coin->readyChunk(), nullptr);
}

TEST_F(AudioTest, AfterASceneLoadOnlySoundsNothingButTheCacheHoldsAreFreed) {
  gated->setOpen(true);
  auto held = assets->sound("sounds/coin.ogg");     // named by an object of the new scene
  auto dropped = assets->sound("sounds/pop.ogg");   // named only by the old scene
  auto playing = assets->sound("sounds/rustle.ogg");
  audio->update(0);
  const int ch = audio->play(*playing, true, 1.f);
  runUntilDecoded({held.get(), dropped.get(), playing.get()}, 0);
  audio->update(0);
  ASSERT_TRUE(audio->playing(ch));
  engine::SoundClip* pop = dropped.get();  // the cache keeps it alive
  engine::SoundClip* loop = playing.get();
  dropped.reset();
  playing.reset();

  assets->releaseUnused();
  EXPECT_NE(held->readyChunk(), nullptr);
  EXPECT_NE(loop->readyChunk(), nullptr) << "a playing sound keeps its samples";
  EXPECT_EQ(pop->readyChunk(), nullptr);
  EXPECT_EQ(assets->sound("sounds/pop.ogg").get(), pop);
  EXPECT_TRUE(pop->decoding()) << "named again, it decodes again on the worker";
  runUntilDecoded({pop}, 0);
  EXPECT_NE(pop->readyChunk(), nullptr);
}

TEST_F(AudioTest, AClipFreedWhilePlayingStopsItsChannel) {
  gated->setOpen(true);
  auto clip = assets->sound("sounds/bubbles.ogg");
  auto other = assets->sound("sounds/rustle.ogg");
  runUntilDecoded({clip.get(), other.get()}, 0);
  const int ch = audio->play(*clip, true, 1.f);
  const int kept = audio->play(*other, true, 1.f);
  ASSERT_TRUE(audio->playing(ch));
  assets.reset();  // the cache's reference
  clip.reset();    // the last one: the device's callback may be mixing it right now
  EXPECT_FALSE(audio->playing(ch));
  EXPECT_EQ(audio->channelChunk(ch), nullptr);
  EXPECT_TRUE(audio->playing(kept));
  EXPECT_EQ(audio->channelChunk(kept), other->readyChunk());
  EXPECT_EQ(audio->play(*other, false, 1.f), ch) << "the freed channel plays again";
}

TEST_F(AudioTest, MissingOrDamagedSoundFilesLogWhyAndNeverPlay) {
  gated->setOpen(true);
  const fs::path dir = testing_support::makeTempDir("pounceo-audio");
  const std::string junk(2000, 'x');
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"damaged.ogg", "OggS" + junk, "not an Ogg Vorbis stream"},
      {"damaged.wav", "RIFF" + junk, ""},
      {"text.ogg", "this is not a sound at all" + junk, "not a WAV or Ogg Vorbis file"},
      {"opus.ogg", "OggS" + std::string(24, '\0') + "OpusHead" + junk, "Ogg Opus is not played: sounds are WAV or Ogg Vorbis"},
      {"tune.mp3", "ID3" + junk, "MP3 is not played"},
      {"empty.ogg", "", "not a sound file (0 bytes)"},
      {"missing.ogg", {}, "cannot open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    if (std::string(c.name) != "missing.ogg") std::ofstream(path, std::ios::binary) << c.bytes;
    auto clip = engine::SoundClip::fromFile(path.string());
    const int ch = audio->play(*clip, false, 1.f);
    runUntilDecoded({clip.get()}, 0);
    EXPECT_TRUE(clip->failed());
    EXPECT_TRUE(log.contains("Cannot decode sound " + path.string() + ": " + c.why))
        << (log.lines().empty() ? "" : log.lines().back().text);
    EXPECT_FALSE(audio->playing(ch));
    EXPECT_EQ(audio->play(*clip, false, 1.f), -1);
  }
  fs::remove_all(dir);
}

// A damaged sound bank or index: the sounds it cannot give are silent and the log says why;
// the sounds the index still gives play on.
TEST_F(AudioTest, ADamagedSoundBankOrIndexSilencesOnlyWhatItCannotGiveAndLogsWhy) {
  const fs::path shipped = fs::path(POUNCEO_BUILD_DIR) / "assets/sounds";
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string index = slurp(shipped / "bank.txt"), bank = slurp(shipped / "bank.ogg");
  const size_t popLine = index.find("\npop.ogg ") + 1;
  const std::string popEntry = index.substr(popLine, index.find('\n', popLine) + 1 - popLine);
  auto replaced = [&](const std::string& what, const std::string& with) {
    std::string out = index;
    return out.replace(out.find(what), what.size(), with);
  };
  const std::string total = index.substr(index.find(' ') + 1, index.find('\n') - index.find(' ') - 1);
  std::string garbled = bank;
  for (size_t i = garbled.size() / 4; i < garbled.size() * 3 / 4; ++i) garbled[i] = char(i * 7);
  const std::string none = "\x01";  // the file is left out
  const struct {
    const char* what;
    std::string index, bank;
    const char* why;
    std::optional<bool> othersPlay;  // none: depends on where the damage falls
  } cases[] = {
      {"an entry left out", replaced(popEntry, ""), bank, "lists 16 sounds, not 17", true},
      {"an entry damaged", replaced(popEntry, "pop.ogg 12x4 99\n"), bank, "damaged at line", true},
      {"an entry past the end", replaced(popEntry, "pop.ogg " + total + " 1\n"), bank, "damaged at line", true},
      {"no index", none, bank, "is missing", false},
      {"an index of another bank", replaced(" " + total + "\n", " 999999999\n"), bank, "from different builds", false},
      {"a truncated bank", index, bank.substr(0, bank.size() / 2), "from different builds", false},
      {"a garbled bank", index, garbled, "Ogg Vorbis", std::nullopt},
      {"no bank", index, none, "cannot open", false},
  };
  gated->setOpen(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = testing_support::makeTempDir("pounceo-bank");
    fs::create_directories(dir / "sounds");
    if (c.index != none) std::ofstream(dir / "sounds/bank.txt", std::ios::binary) << c.index;
    if (c.bank != none) std::ofstream(dir / "sounds/bank.ogg", std::ios::binary) << c.bank;
    engine::Assets damaged(dir.string());
    damaged.setAudio(audio.get());
    auto pop = damaged.sound("sounds/pop.ogg");
    auto coin = damaged.sound("sounds/coin.ogg");
    runUntilDecoded({pop.get(), coin.get()}, 0);
    EXPECT_TRUE(pop->failed());
    EXPECT_EQ(audio->play(*pop, false, 1.f), -1);
    const std::string said = "Cannot decode sound " + (dir / "sounds/bank.ogg").string() + " (pop.ogg): ";
    const auto line = std::find_if(log.lines().begin(), log.lines().end(),
                                   [&](const engine::LogLine& l) { return l.text.rfind(said, 0) == 0; });
    ASSERT_NE(line, log.lines().end()) << (log.lines().empty() ? "" : log.lines().back().text);
    EXPECT_NE(line->text.find(c.why), std::string::npos) << line->text;
    if (c.othersPlay) {
      EXPECT_EQ(coin->failed(), !*c.othersPlay);
      EXPECT_EQ(coin->readyChunk() != nullptr, *c.othersPlay);
    }
    fs::remove_all(dir);
    log.clearLines();
  }
}

// The mixer on a buffer: channels add up at their volumes and clamp to the 16-bit range, loops
// wrap without a gap (across the mixer's internal blocks too), a one-shot ends after its last
// sample, and a paused channel keeps its place.
TEST(ChannelMixer, SumsClampsLoopsAndPauses) {
  auto chunk = [](std::vector<int16_t> s) { return engine::AudioChunk{std::move(s)}; };
  const engine::AudioChunk loud = chunk({20000, -20000, 30000, -30000});
  const engine::AudioChunk blip = chunk({-5000, 5000});
  const engine::AudioChunk ramp = chunk({1, 2, 3, 4, 5, 6, 7});
  const engine::AudioChunk tenK = chunk(std::vector<int16_t>(8, 10000));
  std::vector<int16_t> out(8, 99);

  engine::ChannelMixer m(4);
  m.mix(out.data(), out.size());
  EXPECT_EQ(out, std::vector<int16_t>(8, 0)) << "silence with nothing playing";

  m.start(0, &loud, true, 1.f);
  m.start(1, &loud, true, 1.f);
  m.mix(out.data(), 4);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 4), (std::vector<int16_t>{32767, -32768, 32767, -32768}));
  m.halt(1);
  m.mix(out.data(), 2);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 2), (std::vector<int16_t>{20000, -20000}))
      << "the loop wraps to its start";
  m.start(2, &blip, false, 1.f);
  m.mix(out.data(), 2);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 2), (std::vector<int16_t>{25000, -25000}))
      << "channel 0 goes on where it was, under the one-shot";
  EXPECT_FALSE(m.active(2)) << "a one-shot ending with the buffer is over";
  EXPECT_TRUE(m.active(0));
  m.halt(0);

  const struct {
    float volume;
    int16_t expected;
  } volumes[] = {{1.f, 10000}, {0.5f, 5000}, {0.25f, 2500}, {0.f, 0}, {-1.f, 0}, {3.f, 10000}};
  for (const auto& v : volumes) {
    SCOPED_TRACE(v.volume);
    m.start(3, &tenK, false, v.volume);
    m.mix(out.data(), out.size());
    EXPECT_EQ(out, std::vector<int16_t>(8, v.expected));
    EXPECT_FALSE(m.active(3));
  }

  // A loop across several internal blocks, beside a one-shot that ends partway through.
  std::vector<int16_t> big(1500);
  m.start(0, &ramp, true, 1.f);
  m.start(1, &ramp, false, 1.f);
  m.mix(big.data(), big.size());
  for (size_t i = 0; i < big.size(); ++i) {
    const int expected = int(i % 7 + 1) * (i < 7 ? 2 : 1);
    ASSERT_EQ(big[i], expected) << "at " << i;
  }
  EXPECT_FALSE(m.active(1));
  EXPECT_EQ(m.chunk(1), nullptr);
  EXPECT_EQ(m.chunk(0), &ramp);

  // 1500 % 7 = 2: the loop's next sample is 3. Paused, it is silent and stays there.
  m.setPaused(0, true);
  EXPECT_TRUE(m.paused(0));
  m.mix(out.data(), 3);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 3), (std::vector<int16_t>{0, 0, 0}));
  m.setPaused(0, false);
  m.mix(out.data(), 3);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 3), (std::vector<int16_t>{3, 4, 5}));

  m.start(2, &ramp, true, 1.f);
  m.haltChunk(&ramp);
  EXPECT_FALSE(m.active(0));
  EXPECT_FALSE(m.active(2));
  m.mix(out.data(), out.size());
  EXPECT_EQ(out, std::vector<int16_t>(8, 0));
}

}  // namespace

TEST_F(AudioTest, HeldDecodesWaitForTheReleaseThenRunOnTheWorker) {
  gated->setOpen(true);
  audio->holdDecodes(true);  // a window's start-up: the first screen's images go first
  auto clip = assets->sound("sounds/bubbles.ogg");
  EXPECT_TRUE(clip->decoding());
  for (int i = 0; i < 50; ++i) {
    audio->update(0);
    SDL_Delay(2);
  }
  EXPECT_TRUE(clip->decoding());
  EXPECT_EQ(gated->reads(false), 0);
  audio->holdDecodes(false);
  runUntilDecoded({clip.get()}, 0);
  EXPECT_NE(clip->readyChunk(), nullptr);
  EXPECT_GT(gated->reads(false), 0);
}

TEST_F(AudioTest, TheOwnersGainsScaleMusicAndSilenceEffects) {
  gated->setOpen(true);
  audio->update(0);
  auto loop = assets->sound("sounds/bubbles.ogg");
  auto shot = assets->sound("sounds/pop.ogg");
  runUntilDecoded({loop.get(), shot.get()}, 0);

  audio->setGain(engine::SoundKind::Music, 0.5f);
  const int music = audio->play(*loop, true, 0.8f, engine::SoundKind::Music);
  const int effect = audio->play(*shot, false, 0.8f);
  ASSERT_GE(music, 0);
  ASSERT_GE(effect, 0);
  EXPECT_NEAR(audio->channelVolume(music), 0.4f, 0.001f);
  EXPECT_NEAR(audio->channelVolume(effect), 0.8f, 0.001f) << "the music's gain leaves effects alone";
  // A sound's own volume turned down while it plays keeps its kind's gain, and the gain's next
  // change keeps the new volume.
  audio->setVolume(music, 0.4f);
  EXPECT_NEAR(audio->channelVolume(music), 0.2f, 0.001f);

  // A change reaches the loop already playing; effects off: none starts, the loop plays on.
  audio->setGain(engine::SoundKind::Music, 1.f);
  EXPECT_NEAR(audio->channelVolume(music), 0.4f, 0.001f);
  audio->setVolume(music, 0.8f);
  EXPECT_NEAR(audio->channelVolume(music), 0.8f, 0.001f);
  audio->setGain(engine::SoundKind::Effect, 0.f);
  EXPECT_EQ(audio->play(*shot, false, 1.f), -1);
  EXPECT_TRUE(audio->playing(music));
  audio->setGain(engine::SoundKind::Music, 0.f);
  EXPECT_EQ(audio->channelVolume(music), 0.f);
  EXPECT_TRUE(audio->playing(music)) << "music at 0 keeps its place, to come back when turned up";
}
