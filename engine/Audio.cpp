#include "engine/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#ifdef POUNCEO_HAVE_VORBISFILE
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Log.h"
#include "engine/SoundBank.h"
#include "engine/Worker.h"

namespace engine {

namespace {

// The open device's sample format: every chunk is decoded straight into it, so the mixer
// never converts while playing.
struct DeviceFormat {
  int freq = 0;
  SDL_AudioFormat format = 0;
  int channels = 0;
};

bool openDeviceFormat(DeviceFormat& out) {
  int freq = 0, channels = 0;
  Uint16 format = 0;
  if (!Mix_QuerySpec(&freq, &format, &channels)) return false;
  out = {freq, format, channels};
  return true;
}

// A chunk nobody has played: freed without asking the mixer, so on any thread.
void freeUnplayedChunk(Mix_Chunk* c) {
  if (!c) return;
  if (c->allocated) SDL_free(c->abuf);
  SDL_free(c);
}

bool readFile(const AssetSource* source, const std::string& path, std::string& bytes, std::string& error) {
  if (source) {
    auto b = source->read(path, 64u << 20);
    if (!b) {
      error = "cannot read " + source->describe(path);
      return false;
    }
    bytes = std::move(*b);
    return true;
  }
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) {
    error = std::string("cannot open: ") + SDL_GetError();
    return false;
  }
  char buf[16384];
  for (size_t n; (n = SDL_RWread(rw, buf, 1, sizeof buf)) > 0;) bytes.append(buf, n);
  SDL_RWclose(rw);
  return true;
}

// Converts PCM to the device's format into a chunk the mixer frees (SDL_malloc'd buffers).
Mix_Chunk* makeChunk(const Uint8* pcm, size_t len, SDL_AudioFormat format, int channels, int freq,
                     const DeviceFormat& out, std::string& error) {
  Uint8* buf = nullptr;
  size_t bufLen = 0;
  if (format == out.format && channels == out.channels && freq == out.freq) {
    buf = static_cast<Uint8*>(SDL_malloc(len ? len : 1));
    if (buf) SDL_memcpy(buf, pcm, len);
    bufLen = len;
  } else {
    SDL_AudioStream* s = SDL_NewAudioStream(format, static_cast<Uint8>(channels), freq, out.format,
                                            static_cast<Uint8>(out.channels), out.freq);
    if (!s) {
      error = std::string("cannot convert: ") + SDL_GetError();
      return nullptr;
    }
    if (SDL_AudioStreamPut(s, pcm, static_cast<int>(len)) == 0 && SDL_AudioStreamFlush(s) == 0) {
      const int available = SDL_AudioStreamAvailable(s);
      buf = static_cast<Uint8*>(SDL_malloc(available > 0 ? static_cast<size_t>(available) : 1));
      const int got = buf ? SDL_AudioStreamGet(s, buf, available) : 0;
      bufLen = got > 0 ? static_cast<size_t>(got) : 0;
    }
    SDL_FreeAudioStream(s);
  }
  auto* chunk = bufLen ? static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk))) : nullptr;
  if (!chunk) {
    SDL_free(buf);
    error = bufLen ? "out of memory" : "no audio data";
    return nullptr;
  }
  chunk->allocated = 1;
  chunk->abuf = buf;
  chunk->alen = static_cast<Uint32>(bufLen);
  chunk->volume = MIX_MAX_VOLUME;
  return chunk;
}

#ifdef POUNCEO_HAVE_VORBISFILE
struct MemoryStream {
  const std::string* bytes;
  size_t pos = 0;
};
size_t memoryRead(void* ptr, size_t size, size_t count, void* source) {
  auto* m = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const size_t n = std::min(count, (m->bytes->size() - m->pos) / size);
  std::memcpy(ptr, m->bytes->data() + m->pos, n * size);
  m->pos += n * size;
  return n;
}
int memorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemoryStream*>(source);
  const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                                       : static_cast<ogg_int64_t>(m->bytes->size());
  const ogg_int64_t to = base + offset;
  if (to < 0 || to > static_cast<ogg_int64_t>(m->bytes->size())) return -1;
  m->pos = static_cast<size_t>(to);
  return 0;
}
long memoryTell(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

Mix_Chunk* decodeVorbis(const std::string& bytes, const DeviceFormat& out, std::string& error) {
  MemoryStream stream{&bytes};
  OggVorbis_File vf;
  if (ov_open_callbacks(&stream, &vf, nullptr, 0, ov_callbacks{memoryRead, memorySeek, nullptr, memoryTell}) != 0) {
    error = "not an Ogg Vorbis stream";
    return nullptr;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  const int channels = info->channels;
  const int freq = static_cast<int>(info->rate);
  std::string pcm;
  const ogg_int64_t frames = ov_pcm_total(&vf, -1);
  if (frames > 0) pcm.reserve(static_cast<size_t>(frames) * channels * 2);
  char buf[8192];
  int section = 0;
  for (;;) {
    const long n = ov_read(&vf, buf, sizeof buf, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
    if (n == 0) break;
    if (n == OV_HOLE) continue;
    if (n < 0) {
      ov_clear(&vf);
      error = "damaged Ogg Vorbis data";
      return nullptr;
    }
    pcm.append(buf, static_cast<size_t>(n));
  }
  ov_clear(&vf);
  return makeChunk(reinterpret_cast<const Uint8*>(pcm.data()), pcm.size(), AUDIO_S16SYS, channels, freq, out, error);
}
#endif

// Reads and decodes a sound file, or a sound of the sound bank, into the device's format.
// Touches no mixer state (safe on a worker) for the bank, WAV and Ogg Vorbis; other formats go through
// Mix_LoadWAV_RW, which holds the audio device's lock while it decodes them.
Mix_Chunk* decodeSound(const AssetSource* source, const std::string& path, const DeviceFormat& out, std::string& error) {
  if (const auto* bank = dynamic_cast<const SoundBank*>(source)) {
    DecodedSound s;
    if (!bank->decode(path, s, error)) return nullptr;
    return makeChunk(reinterpret_cast<const Uint8*>(s.pcm.data()), s.pcm.size(), AUDIO_S16SYS, s.channels, s.rate, out, error);
  }
  std::string bytes;
  if (!readFile(source, path, bytes, error)) return nullptr;
  if (bytes.size() < 4) {
    error = "not a sound file (" + std::to_string(bytes.size()) + " bytes)";
    return nullptr;
  }
  const std::string_view magic(bytes.data(), 4);
  if (magic == "RIFF") {
    SDL_AudioSpec wav;
    Uint8* pcm = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, &wav, &pcm, &len)) {
      error = SDL_GetError();
      return nullptr;
    }
    Mix_Chunk* c = makeChunk(pcm, len, wav.format, wav.channels, wav.freq, out, error);
    SDL_FreeWAV(pcm);
    return c;
  }
#ifdef POUNCEO_HAVE_VORBISFILE
  if (magic == "OggS") {
    if (Mix_Chunk* c = decodeVorbis(bytes, out, error)) return c;
    // Not Vorbis (an Opus stream, say): SDL2_mixer may still know it.
  }
#endif
  Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
  if (!c) error = Mix_GetError();
  return c;
}

std::string describe(const AssetSource* source, const std::string& path) {
  return source ? source->describe(path) : path;
}

}  // namespace

// One decode on the worker: it fills `chunk` (or `error`) and then sets `done`.
struct SoundDecodeJob {
  std::string path;
  std::shared_ptr<const AssetSource> source;
  DeviceFormat format;
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<bool> done{false};
  Mix_Chunk* chunk = nullptr;
  std::string error;
  ~SoundDecodeJob() { freeUnplayedChunk(chunk); }
  void run() {
    Mix_Chunk* c = decodeSound(source.get(), path, format, error);
    {
      std::lock_guard<std::mutex> lock(mutex);
      chunk = c;
      done.store(true, std::memory_order_release);
    }
    finished.notify_all();
  }
};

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
  if (job_) {
    std::unique_lock<std::mutex> lock(job_->mutex);
    job_->finished.wait(lock, [&] { return job_->done.load(std::memory_order_acquire); });
    lock.unlock();
    takeFinishedDecode(nullptr);
    return chunk_;
  }
  DeviceFormat format;
  if (!openDeviceFormat(format)) {
    Mix_SetError("Audio device hasn't been opened");
    return nullptr;
  }
  std::string error;
  chunk_ = decodeSound(source_.get(), path_, format, error);
  if (!chunk_) {
    failed_ = true;
    Mix_SetError("%s", error.c_str());
  }
  return chunk_;
}

bool SoundClip::takeFinishedDecode(Log* log) {
  if (!job_) return true;
  if (!job_->done.load(std::memory_order_acquire)) return false;
  chunk_ = std::exchange(job_->chunk, nullptr);
  if (!chunk_) {
    failed_ = true;
    if (log) log->warning("Cannot decode sound " + describe(source_.get(), path_) + ": " + job_->error);
  }
  job_.reset();
  return true;
}

void SoundClip::releaseDecoded() {
  if (!chunk_) return;
  const int channels = Mix_AllocateChannels(-1);
  for (int ch = 0; ch < channels; ++ch)
    if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk_) return;
  Mix_FreeChunk(chunk_);
  chunk_ = nullptr;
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
  Mix_QuerySpec(&freq_, &format_, &channels_);  // what the worker decodes into
  const int channels = Mix_AllocateChannels(16);
  suspendedChannels_.reserve(static_cast<size_t>(channels));
  waiting_.resize(static_cast<size_t>(channels));
  decoding_.reserve(64);
  worker_ = std::make_unique<WorkerPool>(1);
  open_ = true;
}

AudioSystem::~AudioSystem() {
  if (!open_) return;
  worker_.reset();  // a running decode ends first; queued ones are dropped
  // A clip whose decode was dropped may decode again later.
  for (auto& clip : decoding_)
    if (clip->job_ && !clip->job_->done.load(std::memory_order_acquire)) clip->job_.reset();
  decoding_.clear();
  waiting_.clear();
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioSystem::prepare(const SoundClipPtr& clip) {
  if (!open_ || !clip || clip->chunk_ || clip->failed_ || clip->job_) return;
  auto job = std::make_shared<SoundDecodeJob>();
  job->path = clip->path_;
  job->source = clip->source_;
  job->format = {freq_, format_, channels_};
  clip->job_ = job;
  decoding_.push_back(clip);
  if (holding_) {
    held_.push_back(std::move(job));
    return;
  }
  worker_->post([job = std::move(job)] { job->run(); });
}

void AudioSystem::holdDecodes(bool hold) {
  holding_ = hold;
  if (hold || !open_) return;
  for (auto& job : held_) worker_->post([job = std::move(job)] { job->run(); });
  held_.clear();
}

void AudioSystem::update(double now) {
  now_ = now;
  if (!open_) return;
  for (size_t i = 0; i < decoding_.size();) {
    if (!decoding_[i]->takeFinishedDecode(&log_)) {
      ++i;
      continue;
    }
    if (i + 1 < decoding_.size()) std::swap(decoding_[i], decoding_.back());
    decoding_.pop_back();
  }
  if (suspended_) return;
  for (int ch = 0; ch < static_cast<int>(waiting_.size()); ++ch) {
    Waiting& w = waiting_[static_cast<size_t>(ch)];
    if (!w.clip) continue;
    SoundClip& clip = *w.clip;
    if (!w.loop && now - w.since > kLateLimit && !clip.failed_) {
      // Its decode goes on, for the next time it plays.
      log_.info("Sound " + clip.path_ + " skipped: not decoded in time to play");
      w.clip.reset();
    } else if (clip.chunk_) {
      start(ch, clip.chunk_, w.loop, w.volume);
      if (w.paused) Mix_Pause(ch);
      w.clip.reset();
    } else if (clip.failed_) {
      w.clip.reset();
    } else if (!clip.job_) {
      prepare(w.clip);  // freed under low memory since it was asked for
    }
  }
}

int AudioSystem::freeChannel() const {
  for (int ch = 0; ch < static_cast<int>(waiting_.size()); ++ch)
    if (!waiting_[static_cast<size_t>(ch)].clip && !Mix_Playing(ch)) return ch;
  return -1;
}

void AudioSystem::start(int ch, Mix_Chunk* chunk, bool loop, float volume) {
  Mix_Volume(ch, static_cast<int>(volume * MIX_MAX_VOLUME));
  Mix_PlayChannel(ch, chunk, loop ? -1 : 0);
}

int AudioSystem::play(SoundClip& clip, bool loop, float volume) {
  if (!open_) return -1;
  clip.takeFinishedDecode(&log_);
  if (clip.failed_) return -1;
  const int ch = freeChannel();
  if (ch < 0) return -1;
  if (clip.chunk_) {
    start(ch, clip.chunk_, loop, volume);
    return ch;
  }
  SoundClipPtr self = clip.weak_from_this().lock();
  if (!self) return -1;  // not shared: nothing could hold it while it decodes
  prepare(self);
  Waiting& w = waiting_[static_cast<size_t>(ch)];
  w.clip = std::move(self);
  w.loop = loop;
  w.paused = false;
  w.volume = volume;
  w.since = now_;
  return ch;
}

void AudioSystem::pause(int ch) {
  if (!open_ || ch < 0) return;
  if (waiting(ch)) waiting_[static_cast<size_t>(ch)].paused = true;
  else Mix_Pause(ch);
}
void AudioSystem::resume(int ch) {
  if (!open_ || ch < 0) return;
  if (waiting(ch)) waiting_[static_cast<size_t>(ch)].paused = false;
  else Mix_Resume(ch);
}
void AudioSystem::stop(int ch) {
  if (!open_ || ch < 0) return;
  if (waiting(ch)) waiting_[static_cast<size_t>(ch)].clip.reset();
  Mix_HaltChannel(ch);
}
bool AudioSystem::playing(int ch) const { return open_ && ch >= 0 && (waiting(ch) || Mix_Playing(ch)); }
bool AudioSystem::paused(int ch) const {
  if (!open_ || ch < 0) return false;
  return waiting(ch) ? waiting_[static_cast<size_t>(ch)].paused : Mix_Paused(ch) != 0;
}

void AudioSystem::suspend() {
  if (!open_ || suspended_) return;
  suspended_ = true;
  suspendedChannels_.clear();
  const int channels = Mix_AllocateChannels(-1);
  for (int ch = 0; ch < channels; ++ch)
    if (playing(ch) && !paused(ch)) {
      pause(ch);
      suspendedChannels_.push_back(ch);
    }
}

void AudioSystem::resume() {
  if (!suspended_) return;
  suspended_ = false;
  for (int ch : suspendedChannels_) resume(ch);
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
