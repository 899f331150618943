#include "engine/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Log.h"

namespace engine {

std::shared_ptr<SoundClip> SoundClip::fromFile(std::string path) {
  auto c = std::make_shared<SoundClip>();
  c->path_ = std::move(path);
  return c;
}

std::shared_ptr<SoundClip> SoundClip::fromAsset(std::shared_ptr<const AssetSource> source, std::string relative) {
  auto c = std::make_shared<SoundClip>();
  c->path_ = std::move(relative);
  c->source_ = std::move(source);
  return c;
}

SoundClip::~SoundClip() {
  if (chunk_) Mix_FreeChunk(chunk_);
}

Mix_Chunk* SoundClip::chunk() {
  if (chunk_ || failed_) return chunk_;
  SDL_RWops* rw = source_ ? source_->open(path_) : SDL_RWFromFile(path_.c_str(), "rb");
  chunk_ = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!chunk_) failed_ = true;
  return chunk_;
}

AudioSystem::AudioSystem(bool openDevice, Log& log) : log_(log) {
  if (!openDevice) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_.warning(std::string("No audio device: ") + SDL_GetError());
    return;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log_.warning(std::string("No audio device: ") + Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  Mix_AllocateChannels(16);
  suspendedChannels_.reserve(16);
  open_ = true;
}

AudioSystem::~AudioSystem() {
  if (open_) {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

int AudioSystem::play(SoundClip& clip, bool loop, float volume) {
  if (!open_) return -1;
  Mix_Chunk* c = clip.chunk();
  if (!c) {
    log_.warning("Cannot play sound " + clip.path() + ": " + Mix_GetError());
    return -1;
  }
  const int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
  if (ch >= 0) Mix_Volume(ch, static_cast<int>(volume * MIX_MAX_VOLUME));
  return ch;
}

void AudioSystem::pause(int ch) {
  if (open_ && ch >= 0) Mix_Pause(ch);
}
void AudioSystem::resume(int ch) {
  if (open_ && ch >= 0) Mix_Resume(ch);
}
void AudioSystem::stop(int ch) {
  if (open_ && ch >= 0) Mix_HaltChannel(ch);
}
bool AudioSystem::playing(int ch) const { return open_ && ch >= 0 && Mix_Playing(ch); }
bool AudioSystem::paused(int ch) const { return open_ && ch >= 0 && Mix_Paused(ch); }

void AudioSystem::suspend() {
  if (!open_ || suspended_) return;
  suspended_ = true;
  suspendedChannels_.clear();
  const int channels = Mix_AllocateChannels(-1);
  for (int ch = 0; ch < channels; ++ch)
    if (Mix_Playing(ch) && !Mix_Paused(ch)) {
      Mix_Pause(ch);
      suspendedChannels_.push_back(ch);
    }
}

void AudioSystem::resume() {
  if (!suspended_) return;
  suspended_ = false;
  for (int ch : suspendedChannels_) Mix_Resume(ch);
  suspendedChannels_.clear();
}

void SoundSource::play() {
  stop();
  if (!clip) return;
  channel_ = app().audio().play(*clip, loop, volume);
  state_ = State::Playing;
}

void SoundSource::pause() {
  if (state_ != State::Playing) return;
  app().audio().pause(channel_);
  state_ = State::Paused;
}

void SoundSource::unPause() {
  if (state_ != State::Paused) return;
  app().audio().resume(channel_);
  state_ = State::Playing;
}

void SoundSource::stop() {
  if (state_ == State::Stopped) return;
  app().audio().stop(channel_);
  channel_ = -1;
  state_ = State::Stopped;
}

}  // namespace engine
