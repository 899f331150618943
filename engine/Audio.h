#pragma once
// Sound clips and sources over SDL2_mixer. Without an audio device (headless runs) sources
// keep their state but make no sound.
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"

struct Mix_Chunk;

namespace engine {

class Log;
class AssetSource;

class SoundClip {
 public:
  static std::shared_ptr<SoundClip> fromFile(std::string path);
  static std::shared_ptr<SoundClip> fromAsset(std::shared_ptr<const AssetSource> source, std::string relative);
  ~SoundClip();
  const std::string& path() const { return path_; }
  Mix_Chunk* chunk();  // loads on first use; nullptr when it cannot

 private:
  std::string path_;
  std::shared_ptr<const AssetSource> source_;  // where path_ is read from; none: a file
  Mix_Chunk* chunk_ = nullptr;
  bool failed_ = false;
};
using SoundClipPtr = std::shared_ptr<SoundClip>;

class AudioSystem {
 public:
  AudioSystem(bool openDevice, Log& log);
  ~AudioSystem();
  bool hasDevice() const { return open_; }
  // Returns the channel playing, or -1.
  int play(SoundClip& clip, bool loop, float volume);
  void pause(int channel);
  void resume(int channel);
  void stop(int channel);
  bool playing(int channel) const;
  bool paused(int channel) const;
  // Pauses every sound playing now; resume() plays exactly those on, leaving the ones the
  // game itself had paused as they were.
  void suspend();
  void resume();

 private:
  bool open_ = false;
  bool suspended_ = false;
  std::vector<int> suspendedChannels_;
  Log& log_;
};

class SoundSource : public Component {
  POUNCEO_COMPONENT(SoundSource)
 public:
  SoundClipPtr clip;
  bool loop = true;
  float volume = 0.8f;
  void play();
  void pause();
  void unPause();
  void stop();
  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  void onDestroy() override { stop(); }

 private:
  enum class State { Stopped, Playing, Paused } state_ = State::Stopped;
  int channel_ = -1;
};

}  // namespace engine
