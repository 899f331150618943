#pragma once
// Sound clips and sources, mixed by our own mixer on an SDL audio device. Without an audio
// device (headless runs) sources keep their state but make no sound.
//
// Clips decode on the audio system's worker thread, never on a frame: Assets::sound() starts a
// clip's decode when a scene names it, and update() (once a frame, on the main thread) hands
// finished decodes to their clips. A sound asked to play while its clip still decodes keeps
// its channel and starts when the clip is ready: a loop whenever that is, a one-shot only
// within kLateLimit of the request (later it would sound like the answer to something else).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

class Log;
class AssetSource;
class WorkerPool;
struct SoundDecodeJob;

// A decoded sound: interleaved signed 16-bit samples at the open device's rate and channel
// count, so nothing converts while it plays.
struct AudioChunk {
  std::vector<std::int16_t> samples;
};

// The channels and their mixing into one device buffer. The device's callback calls mix(); the
// main thread changes channels only while it holds the device's lock, so mix() neither waits
// on anything else nor allocates. Tests call it on a buffer of their own.
class ChannelMixer {
 public:
  static constexpr std::int32_t kUnity = 1 << 15;  // the gain of volume 1

  explicit ChannelMixer(int channels);
  int channels() const { return count_; }
  // Plays `chunk` from its start on `ch` at `volume` (0 to 1), unpaused.
  void start(int ch, const AudioChunk* chunk, bool loop, float volume);
  // Changes the volume of what `ch` plays (0 to 1), from its next mixed block.
  void setVolume(int ch, float volume);
  float volume(int ch) const;
  void setPaused(int ch, bool paused);
  void halt(int ch);
  // Halts every channel playing `chunk`.
  void haltChunk(const AudioChunk* chunk);
  // Playing or paused; a one-shot ends by itself after its last sample. Readable while the
  // callback runs.
  bool active(int ch) const;
  bool paused(int ch) const;
  // The chunk an active channel plays; nullptr when it is idle.
  const AudioChunk* chunk(int ch) const;
  // Writes `count` interleaved samples: every active, unpaused channel summed at its volume and
  // clamped to the 16-bit range, silence where none plays.
  void mix(std::int16_t* out, std::size_t count);

 private:
  struct Voice {
    const AudioChunk* chunk = nullptr;
    std::size_t pos = 0;  // next sample
    std::int32_t gain = 0;
    bool loop = false;
    bool paused = false;
    std::atomic<bool> active{false};  // cleared by mix() when a one-shot ends
  };
  bool valid(int ch) const { return ch >= 0 && ch < count_; }
  std::unique_ptr<Voice[]> voices_;
  int count_;
};

// What the device is asked for; SDL may give another rate or channel count (never another
// sample format: it converts from 16-bit itself).
struct AudioRequest {
  int freq = 44100;
  int channels = 2;
  int samples = 1024;  // per callback
};

class SoundClip : public std::enable_shared_from_this<SoundClip> {
 public:
  static std::shared_ptr<SoundClip> fromFile(std::string path);
  static std::shared_ptr<SoundClip> fromAsset(std::shared_ptr<const AssetSource> source, std::string relative);
  ~SoundClip();
  const std::string& path() const { return path_; }
  // Decodes now on the calling thread (or waits for a decode under way): tools and tests.
  // nullptr when it cannot (error() says why), or while no audio device is open.
  const AudioChunk* chunk();
  // The decoded sound; nullptr until a decode has been handed over. Never decodes or waits.
  const AudioChunk* readyChunk() const { return chunk_.get(); }
  const std::string& error() const { return error_; }
  bool decoding() const { return job_ != nullptr; }
  bool failed() const { return failed_; }
  // Frees the decoded sound unless a channel holds it (playing or paused); it decodes again
  // when next asked for. Main thread.
  void releaseDecoded();

 private:
  friend class AudioSystem;
  bool takeFinishedDecode(Log* log);  // true once the job's result is handed over
  std::string path_;
  std::shared_ptr<const AssetSource> source_;  // where path_ is read from; none: a file
  std::unique_ptr<AudioChunk> chunk_;
  bool failed_ = false;
  std::string error_;
  std::shared_ptr<SoundDecodeJob> job_;
};
using SoundClipPtr = std::shared_ptr<SoundClip>;

// What a sound is, for the owner's two volume controls: short effects, and the music (a game's
// loop).
enum class SoundKind { Effect, Music };

class AudioSystem {
 public:
  // A one-shot whose clip is not decoded by this many seconds after the request is dropped.
  static constexpr double kLateLimit = 0.1;

  AudioSystem(bool openDevice, Log& log, AudioRequest request = {});
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;
  bool hasDevice() const { return open_; }
  // The open device's rate and channel count (0 without a device).
  int rate() const { return freq_; }
  int outputChannels() const { return channels_; }
  // Starts decoding the clip on the worker unless it is decoded, on its way or failed.
  void prepare(const SoundClipPtr& clip);
  // While held, decodes asked for wait and start when released: a window holds them until its
  // first screen is complete, so that screen's images get the processor first.
  void holdDecodes(bool hold);
  // Main thread, once a frame: hands finished decodes to their clips (a failed one logs why)
  // and starts the sounds that waited for them. `now` is the app's unscaled time in seconds.
  void update(double now);
  // Returns the channel playing (or about to, once its clip is decoded), or -1. The sound plays
  // at `volume` times its kind's gain; an effect whose gain is 0 does not play at all.
  int play(SoundClip& clip, bool loop, float volume, SoundKind kind = SoundKind::Effect);
  // The gain of every sound of a kind (0 to 1, default 1), applied at once to those playing.
  void setGain(SoundKind kind, float gain);
  float gain(SoundKind kind) const { return gains_[static_cast<int>(kind)]; }
  // The volume a channel plays at now, gain included (0 when idle or without a device).
  float channelVolume(int channel) const;
  void pause(int channel);
  void resume(int channel);
  // A playing (or waiting) sound's volume, before its kind's gain, as play() takes it.
  void setVolume(int channel, float volume);
  void stop(int channel);
  bool playing(int channel) const;
  bool paused(int channel) const;
  // The decoded sound a channel plays; nullptr while it waits for its clip or is idle.
  const AudioChunk* channelChunk(int channel) const;
  // Pauses every sound playing now; resume() plays exactly those on, leaving the ones the
  // game itself had paused as they were.
  void suspend();
  void resume();

 private:
  // A channel kept for a sound whose clip is still decoding.
  struct Waiting {
    SoundClipPtr clip;
    bool loop = false;
    bool paused = false;
    float volume = 1;
    double since = 0;
  };
  // What each channel was asked to play at, so a gain change can rescale it.
  struct Asked {
    float volume = 1;
    SoundKind kind = SoundKind::Effect;
  };
  bool waiting(int ch) const { return ch >= 0 && ch < static_cast<int>(waiting_.size()) && waiting_[ch].clip; }
  int freeChannel() const;
  void start(int ch, const AudioChunk* chunk, bool loop, float volume);
  void setPaused(int ch, bool paused);
  bool holds(const AudioChunk* chunk) const;
  void forget(const AudioChunk* chunk);  // halts the channels playing it
  friend class SoundClip;

  bool open_ = false;
  bool suspended_ = false;
  int freq_ = 0, channels_ = 0;
  std::uint32_t device_ = 0;
  std::unique_ptr<ChannelMixer> mixer_;  // read by the device's callback
  double now_ = 0;
  std::vector<int> suspendedChannels_;
  std::vector<Waiting> waiting_;         // by channel
  std::vector<Asked> asked_;             // by channel
  float gains_[2] = {1, 1};
  std::vector<SoundClipPtr> decoding_;   // clips whose decode this system started
  std::vector<std::shared_ptr<SoundDecodeJob>> held_;  // asked for while decodes are held
  bool holding_ = false;
  std::unique_ptr<WorkerPool> worker_;   // one thread: decodes run one after another
  Log& log_;
};

class SoundSource : public Component {
  POUNCEO_COMPONENT(SoundSource)
 public:
  SoundClipPtr clip;
  bool loop = true;
  float volume = 0.8f;
  SoundKind kind = SoundKind::Effect;
  void play();
  void pause();
  void unPause();
  void stop();
  // Sets `volume`; a sound playing now goes on at the new one.
  void setVolume(float v);
  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  int channel() const { return channel_; }
  void onDestroy() override { stop(); }

 private:
  enum class State { Stopped, Playing, Paused } state_ = State::Stopped;
  int channel_ = -1;
};

}  // namespace engine
