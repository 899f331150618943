/*
 * Parses the sound bank's text index into a table of sample ranges, then decodes single sounds out
 * of the one long Vorbis stream. The constructor does all the parsing, so the const methods
 * afterwards only read the table and the first damage message. Whether a name belongs to the bank
 * is decided from those two, and decoding looks the name up in the same table. Each decode opens
 * the bank and sets up a decoder of its own, then checks the stream against the index before it
 * reads samples.
 */
#include "engine/SoundBank.h"

#include <SDL.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace engine {

namespace {

constexpr std::string_view kFolder = "sounds/";

// vorbisfile reads through an SDL stream: the bank's asset stream, so it reads only the pages
// it needs, or a sound file's bytes in memory.
size_t streamRead(void* ptr, size_t size, size_t count, void* rw) {
  return SDL_RWread(static_cast<SDL_RWops*>(rw), ptr, size, count);
}
// SDL_RWseek returns the new offset, but vorbisfile expects 0 for success, so a seek to 4096 must
// come back as 0.
int streamSeek(void* rw, ogg_int64_t offset, int whence) {
  const int from = whence == SEEK_SET ? RW_SEEK_SET : whence == SEEK_CUR ? RW_SEEK_CUR : RW_SEEK_END;
  return SDL_RWseek(static_cast<SDL_RWops*>(rw), offset, from) < 0 ? -1 : 0;
}
long streamTell(void* rw) { return static_cast<long>(SDL_RWtell(static_cast<SDL_RWops*>(rw))); }

bool inFolder(const std::string& relative) {
  return relative.size() > kFolder.size() && relative.compare(0, kFolder.size(), kFolder) == 0;
}

}  // namespace

int openVorbis(SDL_RWops* rw, OggVorbis_File* vf) {
  // The null close callback keeps ov_clear from closing `rw`.
  return ov_open_callbacks(rw, vf, nullptr, 0, ov_callbacks{streamRead, streamSeek, nullptr, streamTell});
}

std::shared_ptr<const SoundBank> SoundBank::find(AssetSourcePtr assets) {
  auto index = assets->read(kIndex, 1u << 16);
  if (!index) {
    if (!assets->exists(kBank)) return nullptr;
    index.emplace();  // a bank without its index: every sound of it is missing
  }
  // The constructor is private, which std::make_shared could not reach.
  return std::shared_ptr<const SoundBank>(new SoundBank(std::move(assets), *index));
}

SoundBank::SoundBank(AssetSourcePtr assets, const std::string& index) : assets_(std::move(assets)) {
  // Keeps only the first reason: a rejected line also makes the final count wrong, and that
  // message would hide the cause.
  auto damaged = [&](const std::string& why) {
    if (damage_.empty()) damage_ = assets_->describe(kIndex) + " " + why;
  };
  long long sounds = -1;
  size_t lineNo = 0;
  for (size_t at = 0; at < index.size();) {
    // A last line without a newline gives npos, which min turns into the index's size.
    const size_t end = std::min(index.find('\n', at), index.size());
    const std::string line = index.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    int used = -1;  // the characters read: the whole line, or the line is damaged
    if (sounds < 0) {
      if (std::sscanf(line.c_str(), "%lld %lld %n", &sounds, &samples_, &used) != 2 || used != int(line.size()) ||
          sounds < 0 || samples_ < 0) {
        damaged("does not start with the number of sounds and of samples");
        return;
      }
      continue;
    }
    char name[64];
    Entry e;
    // The space before %n skips trailing whitespace, so a line ending in a carriage return still
    // passes. The range test subtracts because first + count could overflow: with 44533 samples
    // and a count of 4410, first may be at most 40123.
    const bool ok = std::sscanf(line.c_str(), "%63s %lld %lld %n", name, &e.first, &e.count, &used) == 3 &&
                    used == int(line.size()) && !std::strchr(name, '/') && e.first >= 0 && e.count > 0 &&
                    e.first <= samples_ - e.count;
    e.name = std::string(kFolder) + name;
    // A repeated name counts as damage and the earlier entry stays; later lines are still read.
    if (!ok || lists(e.name)) {
      damaged("is damaged at line " + std::to_string(lineNo) + ": \"" + line + "\"");
      continue;
    }
    entries_.push_back(std::move(e));
  }
  if (sounds < 0) damaged("is missing, empty or unreadable");
  else if (entries_.size() != static_cast<size_t>(sounds))
    damaged("lists " + std::to_string(entries_.size()) + " sounds, not " + std::to_string(sounds));
}

const SoundBank::Entry* SoundBank::entry(const std::string& relative) const {
  for (const Entry& e : entries_)
    if (e.name == relative) return &e;
  return nullptr;
}

bool SoundBank::holds(const std::string& relative) const {
  if (lists(relative)) return true;
  return !damage_.empty() && inFolder(relative) && relative != kBank && relative != kIndex && !assets_->exists(relative);
}

std::string SoundBank::describe(const std::string& relative) const {
  if (!inFolder(relative) || relative == kBank || relative == kIndex || (!lists(relative) && damage_.empty()))
    return assets_->describe(relative);
  return assets_->describe(kBank) + " (" + relative.substr(kFolder.size()) + ")";
}

// The early returns leave `out` untouched; a failure after the stream has opened empties it, so no
// partial sound gets out.
bool SoundBank::decode(const std::string& relative, DecodedSound& out, std::string& error) const {
  const Entry* found = entry(relative);
  if (!found) {
    error = "not in the sound bank: its index " + (damage_.empty() ? std::string("does not list it") : damage_);
    return false;
  }
  const Entry& e = *found;
  SDL_RWops* rw = assets_->open(kBank);
  if (!rw) {
    error = "cannot open " + assets_->describe(kBank);
    return false;
  }
  OggVorbis_File vf;
  if (openVorbis(rw, &vf) != 0) {
    SDL_RWclose(rw);
    error = "the sound bank is not an Ogg Vorbis stream";
    return false;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  bool ok = false;
  // FIRST and COUNT only fit the stream they were written for, so a different length rules out the
  // whole bank.
  if (total != samples_) {
    error = "the sound bank holds " + std::to_string(total) + " samples, its index " + std::to_string(samples_) +
            ": it is damaged, or they are from different builds";
  } else if (ov_pcm_seek(&vf, e.first) != 0 || ov_pcm_tell(&vf) != e.first) {
    // vorbisfile skips pages that fail their checksum: a seek into damage lands elsewhere.
    error = "cannot seek to sample " + std::to_string(e.first) + " of the sound bank: damaged Ogg Vorbis data";
  } else {
    out.channels = info->channels;
    out.rate = static_cast<int>(info->rate);
    // Two bytes per sample and channel: 4410 stereo samples need 17640 bytes.
    const size_t want = static_cast<size_t>(e.count) * static_cast<size_t>(out.channels) * 2;
    out.pcm.resize(want);
    size_t got = 0;
    int section = 0;
    while (got < want) {
      // ov_read may return less than asked, so the loop asks again for what remains.
      const int ask = static_cast<int>(std::min<size_t>(want - got, 1u << 16));
      const long n = ov_read(&vf, out.pcm.data() + got, ask, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
      if (n <= 0) break;  // the end, or a hole or damage inside the sound
      got += static_cast<size_t>(n);
    }
    // The byte count alone could be met by samples from beyond a skipped page; the end position
    // shows that.
    ok = got == want && ov_pcm_tell(&vf) == e.first + e.count;
    if (!ok) error = "damaged Ogg Vorbis data in the sound bank";
  }
  // The decoder goes first, while the stream it reads through is still open.
  ov_clear(&vf);
  SDL_RWclose(rw);
  if (!ok) out = {};
  return ok;
}

}  // namespace engine
