/*
 * Turns sound files into 16-bit samples in the open device's own format and mixes them on a fixed
 * set of channels. Asking for a sound posts a decode job to a single worker; each update on the
 * main thread collects finished jobs and starts the sounds that were waiting for them, unless they
 * are too late. A channel is therefore first waiting, then mixing, and its number stays the same
 * throughout. The SDL callback reads the voices on its own thread, so changes to them are made
 * under the device lock. Voices hold plain pointers to samples owned by clips, so a clip must
 * leave the mixer before its samples are freed.
 */
#include "engine/Audio.h"

#include <SDL.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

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

// The device's sample format, whatever its rate and channels: chunks are decoded straight into
// it, so the mixer never converts while playing.
constexpr SDL_AudioFormat kSampleFormat = AUDIO_S16SYS;

// The open device's rate and channel count.
struct DeviceFormat {
  int freq = 0;
  int channels = 0;
};

// The systems with an open device, newest last (main thread). A clip decodes for the newest
// and, when freed, first halts whichever channels still play it.
std::vector<AudioSystem*>& openSystems() {
  // Built on first use, so it exists whichever system or clip asks for it first.
  static std::vector<AudioSystem*> systems;
  return systems;
}

// SDL gives the length in bytes while the mixer counts single samples of 2 bytes: 4096 bytes are
// 2048 samples, or 1024 stereo frames.
void SDLCALL mixCallback(void* mixer, Uint8* stream, int len) {
  static_cast<ChannelMixer*>(mixer)->mix(reinterpret_cast<std::int16_t*>(stream), static_cast<size_t>(len) / 2);
}

// Keeps the callback out while in scope, so the mixer never sees a half-changed voice. It cannot
// be copied, as a second destructor would unlock twice.
struct DeviceLock {
  explicit DeviceLock(SDL_AudioDeviceID d) : device(d) { SDL_LockAudioDevice(device); }
  ~DeviceLock() { SDL_UnlockAudioDevice(device); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  SDL_AudioDeviceID device;
};

bool readFile(const AssetSource* source, const std::string& path, std::string& bytes, std::string& error) {
  if (source) {
    // Raises the source's default limit of 16 MiB to 64 MiB for sounds.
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

// Converts PCM to the device's format: whole frames of 16-bit samples.
std::unique_ptr<AudioChunk> makeChunk(const Uint8* pcm, size_t len, SDL_AudioFormat format, int channels, int freq,
                                      const DeviceFormat& out, std::string& error) {
  auto chunk = std::make_unique<AudioChunk>();
  // A frame is one sample for each channel. Dividing by it drops a partial frame at the end, so
  // the channels stay aligned: in stereo, 4098 bytes give 1024 frames, or 2048 samples.
  const size_t frame = sizeof(std::int16_t) * static_cast<size_t>(out.channels);
  if (format == kSampleFormat && channels == out.channels && freq == out.freq) {
    chunk->samples.resize(len / frame * out.channels);
    // An empty vector may return a null pointer, which memcpy must not get even for zero bytes.
    if (!chunk->samples.empty()) std::memcpy(chunk->samples.data(), pcm, chunk->samples.size() * sizeof(std::int16_t));
  } else {
    SDL_AudioStream* s = SDL_NewAudioStream(format, static_cast<Uint8>(channels), freq, kSampleFormat,
                                            static_cast<Uint8>(out.channels), out.freq);
    if (!s) {
      error = std::string("cannot convert: ") + SDL_GetError();
      return nullptr;
    }
    // The flush pushes out the samples the converter still holds back; without it the end of the
    // sound would be missing. If either call fails, the chunk stays empty and is reported below.
    if (SDL_AudioStreamPut(s, pcm, static_cast<int>(len)) == 0 && SDL_AudioStreamFlush(s) == 0) {
      const int available = SDL_AudioStreamAvailable(s);
      chunk->samples.resize(available > 0 ? static_cast<size_t>(available) / frame * out.channels : 0);
      const int got = SDL_AudioStreamGet(s, chunk->samples.data(),
                                         static_cast<int>(chunk->samples.size() * sizeof(std::int16_t)));
      // Cut to what was really delivered; an error returns a negative count and leaves nothing.
      chunk->samples.resize(got > 0 ? static_cast<size_t>(got) / frame * out.channels : 0);
    }
    SDL_FreeAudioStream(s);
  }
  if (chunk->samples.empty()) {
    error = "no audio data";
    return nullptr;
  }
  return chunk;
}

// Unpacks the whole stream to 16-bit PCM in memory, then lets makeChunk match the device. The
// stream reads straight from `bytes`, which must stay unchanged until it is closed.
std::unique_ptr<AudioChunk> decodeVorbis(const std::string& bytes, const DeviceFormat& out, std::string& error) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  OggVorbis_File vf;
  if (!rw || openVorbis(rw, &vf) != 0) {
    if (rw) SDL_RWclose(rw);
    error = "not an Ogg Vorbis stream";
    return nullptr;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  // Copied now, because `info` points into data that ov_clear frees before the values are used.
  const int channels = info->channels;
  const int freq = static_cast<int>(info->rate);
  std::string pcm;
  const ogg_int64_t frames = ov_pcm_total(&vf, -1);
  // Two bytes per sample: one second of 44100 Hz stereo reserves 176400 bytes. A negative total
  // means the length is unknown, and the string just grows.
  if (frames > 0) pcm.reserve(static_cast<size_t>(frames) * channels * 2);
  char buf[8192];
  int section = 0;
  for (;;) {
    // Asks for signed 2-byte samples in the machine's byte order, which is what kSampleFormat
    // means. One call may return less than the buffer holds; 0 marks the end.
    const long n = ov_read(&vf, buf, sizeof buf, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
    if (n == 0) break;
    // A gap in the data is also a negative code, so it is tested before the real errors; decoding
    // carries on after it.
    if (n == OV_HOLE) continue;
    if (n < 0) {
      ov_clear(&vf);
      SDL_RWclose(rw);
      error = "damaged Ogg Vorbis data";
      return nullptr;
    }
    pcm.append(buf, static_cast<size_t>(n));
  }
  ov_clear(&vf);
  SDL_RWclose(rw);
  return makeChunk(reinterpret_cast<const Uint8*>(pcm.data()), pcm.size(), kSampleFormat, channels, freq, out, error);
}

// Names the kind of a sound file the game does not play, from its first bytes; empty if unknown.
std::string otherFormat(const std::string& bytes) {
  auto has = [&](size_t at, std::string_view magic) {
    // The length is tested first, so a short file simply does not match and substr never starts
    // past the end.
    return bytes.size() >= at + magic.size() && std::string_view(bytes).substr(at, magic.size()) == magic;
  };
  if (has(0, "OggS")) {
    // When the text is absent, find returns npos, the largest value, so the test fails as it
    // should.
    if (bytes.find("OpusHead") < 64) return "Ogg Opus";
    if (bytes.find("FLAC") < 64) return "Ogg FLAC";
    return "";
  }
  if (has(0, "fLaC")) return "FLAC";
  // An MP3 without a tag starts with eleven set bits: 0xFF, then a byte whose top three bits are
  // set, such as 0xFB. The casts matter because plain char may be signed and would then never
  // equal 0xFF.
  if (has(0, "ID3") || (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                        (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0))
    return "MP3";
  if (has(0, "FORM") && (has(8, "AIFF") || has(8, "AIFC"))) return "AIFF";
  if (has(0, "Creative Voice File")) return "VOC";
  if (has(0, "MThd")) return "MIDI";
  return "";
}

// Reads and decodes a sound file (WAV or Ogg Vorbis), or a sound of the sound bank, into the
// device's format. Touches no mixer state: safe on a worker.
std::unique_ptr<AudioChunk> decodeSound(const AssetSource* source, const std::string& path, const DeviceFormat& out, std::string& error) {
  // A bank returns samples already decoded, so the file checks below are skipped and only the
  // conversion to the device's format remains.
  if (const auto* bank = dynamic_cast<const SoundBank*>(source)) {
    DecodedSound s;
    if (!bank->decode(path, s, error)) return nullptr;
    return makeChunk(reinterpret_cast<const Uint8*>(s.pcm.data()), s.pcm.size(), kSampleFormat, s.channels, s.rate, out, error);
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
    // The 1 makes SDL close the memory stream, even on failure. The samples it allocates are freed
    // below, once makeChunk has copied them.
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, &wav, &pcm, &len)) {
      error = SDL_GetError();
      return nullptr;
    }
    auto c = makeChunk(pcm, len, wav.format, wav.channels, wav.freq, out, error);
    SDL_FreeWAV(pcm);
    return c;
  }
  // Comes before the OggS test, since Opus and FLAC in Ogg start with the same four bytes and
  // deserve the clearer message.
  if (const std::string other = otherFormat(bytes); !other.empty()) {
    error = other + " is not played: sounds are WAV or Ogg Vorbis";
    return nullptr;
  }
  if (magic == "OggS") return decodeVorbis(bytes, out, error);
  error = "not a WAV or Ogg Vorbis file";
  return nullptr;
}

std::string describe(const AssetSource* source, const std::string& path) {
  return source ? source->describe(path) : path;
}

}  // namespace

// One decode on the worker: it fills `chunk` (or `error`) and then sets `done`.
struct SoundDecodeJob {
  std::string path;
  // Shared, so the source outlives the decode even if the clip lets go of it.
  std::shared_ptr<const AssetSource> source;
  // A copy taken when the job is made, so the worker never reads the audio system's fields.
  DeviceFormat format;
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<bool> done{false};
  std::unique_ptr<AudioChunk> chunk;
  std::string error;
  void run() {
    auto c = decodeSound(source.get(), path, format, error);
    {
      // The decode runs outside the lock; only the result is published under it. Setting `done`
      // under the mutex means a waiter cannot test it, miss the notification and then sleep on.
      std::lock_guard<std::mutex> lock(mutex);
      chunk = std::move(c);
      // Pairs with the acquire load in takeFinishedDecode, which reads `chunk` and `error` without
      // taking the mutex.
      done.store(true, std::memory_order_release);
    }
    finished.notify_all();
  }
};

// Reads nothing yet. With no source set, the path is later opened directly through SDL.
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
  // A voice may still point at these samples, so each open system halts it before they are freed.
  if (chunk_)
    for (AudioSystem* a : openSystems()) a->forget(chunk_.get());
}

// Returns the samples at once, blocking if need be: it waits for a pending job or else decodes on
// the calling thread. Null means failure, with the reason in `error_`. A failed decode is
// remembered and not tried again.
const AudioChunk* SoundClip::chunk() {
  if (chunk_ || failed_) return chunk_.get();
  if (job_) {
    // Without threads the decode waits in the idle queue: it is run now.
    if (!kWorkerThreads)
      while (!job_->done.load(std::memory_order_acquire) && runIdleWorkOnce()) {
      }
    std::unique_lock<std::mutex> lock(job_->mutex);
    // The condition is tested before sleeping, so a job that finished earlier returns immediately.
    job_->finished.wait(lock, [&] { return job_->done.load(std::memory_order_acquire); });
    // Must come before the result is taken: that drops the job, and perhaps the last reference to
    // the mutex this lock holds.
    lock.unlock();
    takeFinishedDecode(nullptr);
    return chunk_.get();
  }
  // Not marked as failed, so the clip can still decode once a device is open.
  if (openSystems().empty()) {
    error_ = "no audio device is open";
    return nullptr;
  }
  const AudioSystem& a = *openSystems().back();
  chunk_ = decodeSound(source_.get(), path_, DeviceFormat{a.freq_, a.channels_}, error_);
  if (!chunk_) failed_ = true;
  return chunk_.get();
}

// Returns false only while a decode is pending; true means there is nothing left to wait for,
// whether it succeeded, failed or was never started. The result moves from the job to the clip
// here, on the caller's thread.
bool SoundClip::takeFinishedDecode(Log* log) {
  if (!job_) return true;
  if (!job_->done.load(std::memory_order_acquire)) return false;
  chunk_ = std::move(job_->chunk);
  if (!chunk_) {
    failed_ = true;
    error_ = job_->error;
    if (log) log->warning("Cannot decode sound " + describe(source_.get(), path_) + ": " + error_);
  }
  job_.reset();
  return true;
}

// Keeps samples that a channel is using, paused ones included. Otherwise the clip is again as if
// never decoded, and the next prepare or chunk call decodes it anew.
void SoundClip::releaseDecoded() {
  if (!chunk_) return;
  for (AudioSystem* a : openSystems())
    if (a->holds(chunk_.get())) return;
  chunk_.reset();
}

namespace {
std::int32_t gainOf(float volume) {
  // Turns a volume into the mixer's whole-number gain, rounded to nearest and capped at kUnity.
  // The test is written as a negation so that NaN also gives silence.
  return !(volume > 0) ? 0 : volume >= 1 ? ChannelMixer::kUnity : static_cast<std::int32_t>(volume * ChannelMixer::kUnity + 0.5f);
}
}  // namespace

ChannelMixer::ChannelMixer(int channels)
    : voices_(std::make_unique<Voice[]>(static_cast<size_t>(std::max(channels, 0)))), count_(std::max(channels, 0)) {}

void ChannelMixer::start(int ch, const AudioChunk* chunk, bool loop, float volume) {
  // An empty chunk is refused because a looping voice of length zero would keep mix spinning
  // forever.
  if (!valid(ch) || !chunk || chunk->samples.empty()) return;
  Voice& v = voices_[static_cast<size_t>(ch)];
  v.chunk = chunk;
  v.pos = 0;
  v.gain = gainOf(volume);
  v.loop = loop;
  v.paused = false;
  // Set last with release order, so whoever sees the voice active also sees its other fields.
  v.active.store(true, std::memory_order_release);
}

void ChannelMixer::setVolume(int ch, float volume) {
  if (valid(ch)) voices_[static_cast<size_t>(ch)].gain = gainOf(volume);
}

float ChannelMixer::volume(int ch) const {
  return active(ch) ? static_cast<float>(voices_[static_cast<size_t>(ch)].gain) / kUnity : 0.f;
}

void ChannelMixer::setPaused(int ch, bool paused) {
  if (valid(ch)) voices_[static_cast<size_t>(ch)].paused = paused;
}

void ChannelMixer::halt(int ch) {
  // Only the flag changes. The old chunk pointer stays in the voice and may dangle later, so check
  // `active` before following it.
  if (valid(ch)) voices_[static_cast<size_t>(ch)].active.store(false, std::memory_order_release);
}

void ChannelMixer::haltChunk(const AudioChunk* chunk) {
  // Idle voices may match through an old pointer; halting them again changes nothing.
  for (int ch = 0; ch < count_; ++ch)
    if (voices_[static_cast<size_t>(ch)].chunk == chunk) halt(ch);
}

bool ChannelMixer::active(int ch) const {
  return valid(ch) && voices_[static_cast<size_t>(ch)].active.load(std::memory_order_acquire);
}

bool ChannelMixer::paused(int ch) const { return active(ch) && voices_[static_cast<size_t>(ch)].paused; }

const AudioChunk* ChannelMixer::chunk(int ch) const {
  return active(ch) ? voices_[static_cast<size_t>(ch)].chunk : nullptr;
}

// Fills `out` with `count` single samples, not frames, and writes silence where no voice plays. It
// works through a fixed block on the stack, so the audio thread never allocates.
void ChannelMixer::mix(std::int16_t* out, std::size_t count) {
  constexpr size_t kBlock = 512;
  // Wider than the output so that loud voices can add up: 16 voices at full scale reach about
  // 524288, far beyond 16 bits.
  std::int32_t sum[kBlock];
  while (count > 0) {
    const size_t n = std::min(count, kBlock);
    std::fill_n(sum, n, 0);
    for (int ch = 0; ch < count_; ++ch) {
      Voice& v = voices_[static_cast<size_t>(ch)];
      // A paused voice keeps its position and stays active, so it goes on from the same sample.
      if (v.paused || !v.active.load(std::memory_order_relaxed)) continue;
      const std::int16_t* src = v.chunk->samples.data();
      const size_t len = v.chunk->samples.size();
      // A short loop may wrap several times in one block: 200 samples fill 512 as 200, 200 and
      // 112, leaving the position at 112.
      for (size_t done = 0; done < n;) {
        if (v.pos >= len) {
          if (!v.loop) break;
          v.pos = 0;
        }
        const size_t take = std::min(n - done, len - v.pos);
        // The gain is a fraction of 32768: a sample of 10000 with gain 16384 becomes 5000.
        for (size_t i = 0; i < take; ++i) sum[done + i] += (std::int32_t{src[v.pos + i]} * v.gain) >> 15;
        v.pos += take;
        done += take;
      }
      // The last touch of the chunk for a sound that has ended. Once the main thread sees the flag
      // cleared, the samples may be freed and the channel used again.
      if (v.pos >= len && !v.loop) v.active.store(false, std::memory_order_release);
    }
    // Sums out of range are held at the limit, so 40000 becomes 32767 instead of wrapping to a
    // negative value.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
    out += n;
    count -= n;
  }
}

AudioSystem::AudioSystem(bool openDevice, Log& log, AudioRequest request) : log_(log) {
  // Without a device `open_` stays false, and playing, preparing and the channel calls then do
  // nothing.
  if (!openDevice) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_.warning(std::string("No audio device: ") + SDL_GetError());
    return;
  }
  constexpr int kChannels = 16;
  auto mixer = std::make_unique<ChannelMixer>(kChannels);
  SDL_AudioSpec want{};
  want.freq = request.freq;
  want.format = kSampleFormat;
  want.channels = static_cast<Uint8>(request.channels);
  want.samples = static_cast<Uint16>(request.samples);
  want.callback = mixCallback;
  // The callback keeps this raw pointer. Moving the unique_ptr into `mixer_` below does not change
  // the object's address.
  want.userdata = mixer.get();
  SDL_AudioSpec got{};
  // The sample format stays 16-bit (SDL converts if the hardware wants another); the mixer
  // follows whatever rate and channel count the device has.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0 || got.format != kSampleFormat) {
    log_.warning(std::string("No audio device: ") + (device_ ? "it does not take 16-bit samples" : SDL_GetError()));
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  mixer_ = std::move(mixer);
  freq_ = got.freq;  // what the worker decodes into
  channels_ = got.channels;
  suspendedChannels_.reserve(kChannels);
  waiting_.resize(kChannels);
  asked_.resize(kChannels);
  decoding_.reserve(64);
  // A single thread, so decodes run one at a time beside the game.
  worker_ = std::make_unique<WorkerPool>(1);
  open_ = true;
  openSystems().push_back(this);
  // SDL opens a device paused; it starts only now, when the mixer and all channel tables are in
  // place.
  SDL_PauseAudioDevice(device_, 0);
}

AudioSystem::~AudioSystem() {
  if (!open_) return;
  worker_.reset();  // a running decode ends first; queued ones are dropped
  // A clip whose decode was dropped may decode again later.
  for (auto& clip : decoding_)
    if (clip->job_ && !clip->job_->done.load(std::memory_order_acquire)) clip->job_.reset();
  // Dropping these may destroy clips, whose destructors call forget on this system. The device and
  // mixer must therefore still exist, and the system is taken off the list only afterwards.
  decoding_.clear();
  waiting_.clear();
  SDL_CloseAudioDevice(device_);  // the callback has returned for the last time
  auto& systems = openSystems();
  systems.erase(std::remove(systems.begin(), systems.end(), this), systems.end());
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Needs no device lock: voices are given chunks only on the main thread, and the callback merely
// clears the active flag. Never pass null, which would match any idle channel.
bool AudioSystem::holds(const AudioChunk* chunk) const {
  for (int ch = 0; ch < mixer_->channels(); ++ch)
    if (mixer_->chunk(ch) == chunk) return true;
  return false;
}

void AudioSystem::forget(const AudioChunk* chunk) {
  if (!holds(chunk)) return;
  DeviceLock lock(device_);
  mixer_->haltChunk(chunk);
}

void AudioSystem::prepare(const SoundClipPtr& clip) {
  // A clip already decoded, failed or being decoded is left alone, so repeated calls are harmless.
  if (!open_ || !clip || clip->chunk_ || clip->failed_ || clip->job_) return;
  auto job = std::make_shared<SoundDecodeJob>();
  job->path = clip->path_;
  job->source = clip->source_;
  job->format = {freq_, channels_};
  clip->job_ = job;
  // Keeps the clip alive until update has taken the result, even if everyone else has let go of
  // it.
  decoding_.push_back(clip);
  if (holding_) {
    // Put aside until holdDecodes(false). The clip already has its job, so it is not queued twice.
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

// Call it regularly from the main thread. It first hands finished decodes to their clips, then
// starts the channels waiting for them, so a sound can start in the same call that collects it.
void AudioSystem::update(double now) {
  now_ = now;
  if (!open_) return;
  for (size_t i = 0; i < decoding_.size();) {
    if (!decoding_[i]->takeFinishedDecode(&log_)) {
      ++i;
      continue;
    }
    // The last entry takes the place of the removed one, and `i` stays put so that entry is
    // checked next. Order in the list does not matter.
    if (i + 1 < decoding_.size()) std::swap(decoding_[i], decoding_.back());
    decoding_.pop_back();
  }
  // While suspended, decodes are still collected but no waiting sound starts.
  if (suspended_) return;
  for (int ch = 0; ch < static_cast<int>(waiting_.size()); ++ch) {
    Waiting& w = waiting_[static_cast<size_t>(ch)];
    if (!w.clip) continue;
    SoundClip& clip = *w.clip;
    // Tested before the chunk, so a one-shot sound that is ready but too late is skipped as well.
    // A loop starts however late it is.
    if (!w.loop && now - w.since > kLateLimit && !clip.failed_) {
      // Its decode goes on, for the next time it plays.
      log_.info("Sound " + clip.path_ + " skipped: not decoded in time to play");
      w.clip.reset();
    } else if (clip.chunk_) {
      start(ch, clip.chunk_.get(), w.loop, w.volume);
      // Starting a voice clears its pause flag, so a pause asked for while waiting is applied
      // afterwards.
      if (w.paused) setPaused(ch, true);
      w.clip.reset();
    } else if (clip.failed_) {
      w.clip.reset();
    } else if (!clip.job_) {
      prepare(w.clip);  // freed under low memory since it was asked for
    }
  }
}

int AudioSystem::freeChannel() const {
  // A waiting channel is silent in the mixer but already promised to a sound, so both states are
  // checked. Playing sounds are never cut off to make room.
  for (int ch = 0; ch < static_cast<int>(waiting_.size()); ++ch)
    if (!waiting_[static_cast<size_t>(ch)].clip && !mixer_->active(ch)) return ch;
  return -1;
}

void AudioSystem::start(int ch, const AudioChunk* chunk, bool loop, float volume) {
  DeviceLock lock(device_);
  mixer_->start(ch, chunk, loop, volume);
}

void AudioSystem::setPaused(int ch, bool paused) {
  DeviceLock lock(device_);
  mixer_->setPaused(ch, paused);
}

// Returns the channel, or -1 when nothing will play. A sound not yet decoded still gets its
// channel now, so the caller can pause, stop or change it while it waits.
int AudioSystem::play(SoundClip& clip, bool loop, float volume, SoundKind kind) {
  if (!open_) return -1;
  // A muted effect is not started at all. Other kinds run silently, so raising the gain later
  // makes them heard.
  if (kind == SoundKind::Effect && !(gain(kind) > 0)) return -1;
  // Picks up a decode that finished since the last update, so the sound need not wait for the next
  // one.
  clip.takeFinishedDecode(&log_);
  if (clip.failed_) return -1;
  const int ch = freeChannel();
  if (ch < 0) return -1;
  // The volume is kept as asked, before the gain, so later gain changes can be worked out afresh.
  asked_[static_cast<size_t>(ch)] = {volume, kind};
  volume *= gain(kind);
  if (clip.chunk_) {
    start(ch, clip.chunk_.get(), loop, volume);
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
  // The time of the latest update, from which the late limit is counted.
  w.since = now_;
  return ch;
}

// Recomputes from the asked volume, so repeated changes never pile up: 0.8 at gain 0.5 plays at
// 0.4 and returns to 0.8 at gain 1. The gain is stored even without a device.
void AudioSystem::setGain(SoundKind kind, float gain) {
  gains_[static_cast<int>(kind)] = std::clamp(gain, 0.f, 1.f);
  if (!open_) return;
  DeviceLock lock(device_);
  for (int ch = 0; ch < mixer_->channels(); ++ch) {
    const Asked& a = asked_[static_cast<size_t>(ch)];
    if (a.kind != kind) continue;
    if (waiting(ch)) waiting_[static_cast<size_t>(ch)].volume = a.volume * gains_[static_cast<int>(kind)];
    else if (mixer_->active(ch)) mixer_->setVolume(ch, a.volume * gains_[static_cast<int>(kind)]);
  }
}

// The volume in effect, with the gain of its kind included; an idle channel gives 0.
float AudioSystem::channelVolume(int ch) const {
  if (!open_ || ch < 0 || ch >= mixer_->channels()) return 0;
  if (waiting(ch)) return waiting_[static_cast<size_t>(ch)].volume;
  return mixer_->volume(ch);
}

void AudioSystem::pause(int ch) {
  if (!open_ || ch < 0) return;
  // A waiting sound has no voice yet, so the pause is noted for update to apply.
  if (waiting(ch)) waiting_[static_cast<size_t>(ch)].paused = true;
  else if (mixer_->active(ch)) setPaused(ch, true);
}
void AudioSystem::resume(int ch) {
  if (!open_ || ch < 0) return;
  if (waiting(ch)) waiting_[static_cast<size_t>(ch)].paused = false;
  else if (mixer_->active(ch)) setPaused(ch, false);
}
void AudioSystem::setVolume(int ch, float volume) {
  if (!open_ || ch < 0 || ch >= mixer_->channels()) return;
  Asked& a = asked_[static_cast<size_t>(ch)];
  a.volume = volume;
  const float v = volume * gains_[static_cast<int>(a.kind)];
  if (waiting(ch)) {
    waiting_[static_cast<size_t>(ch)].volume = v;
  } else if (mixer_->active(ch)) {
    DeviceLock lock(device_);
    mixer_->setVolume(ch, v);
  }
}
void AudioSystem::stop(int ch) {
  if (!open_ || ch < 0) return;
  // Only the wait ends; a decode under way continues and its samples stay with the clip.
  if (waiting(ch)) waiting_[static_cast<size_t>(ch)].clip.reset();
  if (mixer_->active(ch)) {
    DeviceLock lock(device_);
    mixer_->halt(ch);
  }
}
// A paused or waiting channel counts as playing.
bool AudioSystem::playing(int ch) const { return open_ && ch >= 0 && (waiting(ch) || mixer_->active(ch)); }
bool AudioSystem::paused(int ch) const {
  if (!open_ || ch < 0) return false;
  return waiting(ch) ? waiting_[static_cast<size_t>(ch)].paused : mixer_->paused(ch);
}
const AudioChunk* AudioSystem::channelChunk(int ch) const {
  return open_ && !waiting(ch) ? mixer_->chunk(ch) : nullptr;
}

void AudioSystem::suspend() {
  // A second call must not get through: it would clear the list and find those channels already
  // paused, so resume would wake none of them.
  if (!open_ || suspended_) return;
  suspended_ = true;
  suspendedChannels_.clear();
  for (int ch = 0; ch < mixer_->channels(); ++ch)
    if (playing(ch) && !paused(ch)) {
      pause(ch);
      suspendedChannels_.push_back(ch);
    }
}

void AudioSystem::resume() {
  if (!suspended_) return;
  suspended_ = false;
  // A channel stopped in the meantime is neither waiting nor active, so resuming it does nothing.
  for (int ch : suspendedChannels_) resume(ch);
  suspendedChannels_.clear();
}

void SoundSource::play() {
  // Frees the old channel first, so a source never plays twice at once and the channel can be used
  // again right away.
  stop();
  if (!clip) return;
  channel_ = app().audio().play(*clip, loop, volume, kind);
  // Set even when no channel was given; the later calls then pass -1, which the audio system
  // ignores.
  state_ = State::Playing;
}

void SoundSource::setVolume(float v) {
  // Kept for the next play as well, even when nothing is playing now.
  volume = v;
  if (state_ != State::Stopped) app().audio().setVolume(channel_, v);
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
