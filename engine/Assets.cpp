/*
 * Reads the game's assets from a folder or a zip archive and keeps one shared texture or sound for
 * each name. Both kinds of source answer open() with an SDL stream, and the existence check,
 * whole-file reads and brotli decompression are built on that one call. Assets sits on top: it
 * looks in its cache, then checks the source and stores the new object. Sounds try the sound bank
 * before a file of their own. Decoded data can be dropped while the cached objects stay, so
 * pointers handed out earlier remain good.
 */
#include "engine/Assets.h"

#include <SDL.h>
#include <brotli/decode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "engine/SoundBank.h"
#include "engine/Zip.h"

namespace engine {

namespace {

// 64 MiB. An entry is unpacked whole into memory, so this bounds what one open() can allocate; a
// larger entry does not open.
constexpr zip_uint64_t kMaxEntryBytes = 64u << 20;

// A read-only stream over bytes it owns, freed when the stream is closed.
struct OwnedBytes {
  std::string bytes;
  // Read position, kept between 0 and the size by seek; read subtracts it from the size without
  // checking.
  Sint64 at = 0;
};

// Valid just for streams made by streamOwning, which put an OwnedBytes in this field.
OwnedBytes* owned(SDL_RWops* rw) { return static_cast<OwnedBytes*>(rw->hidden.unknown.data1); }

// SDL takes plain function pointers, so the lambdas capture nothing and reach their state through
// the stream. Closing the stream frees both the bytes and the SDL_RWops; without SDL_RWclose they
// leak.
SDL_RWops* streamOwning(std::string bytes) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = new OwnedBytes{std::move(bytes)};
  rw->size = [](SDL_RWops* c) -> Sint64 { return static_cast<Sint64>(owned(c)->bytes.size()); };
  rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
    OwnedBytes* o = owned(c);
    const Sint64 size = static_cast<Sint64>(o->bytes.size());
    Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? o->at : size;
    if (whence != RW_SEEK_SET && whence != RW_SEEK_CUR && whence != RW_SEEK_END) return SDL_SetError("bad seek");
    // In a 10-byte stream, seeking -3 from the end lands on 7, and seeking to 50 stops at 10
    // rather than failing.
    o->at = std::clamp<Sint64>(base + offset, 0, size);
    return o->at;
  };
  rw->read = [](SDL_RWops* c, void* ptr, size_t size, size_t maxnum) -> size_t {
    OwnedBytes* o = owned(c);
    // Guards the division below.
    if (size == 0) return 0;
    const size_t left = o->bytes.size() - static_cast<size_t>(o->at);
    // Whole items only: with 10 bytes left, a request for five items of 4 gets two, and 2 bytes
    // remain unread.
    const size_t n = std::min(maxnum, left / size);
    std::memcpy(ptr, o->bytes.data() + o->at, n * size);
    o->at += static_cast<Sint64>(n * size);
    return n;
  };
  rw->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t {
    SDL_SetError("asset streams are read-only");
    return 0;
  };
  rw->close = [](SDL_RWops* c) -> int {
    delete owned(c);
    SDL_FreeRW(c);
    return 0;
  };
  return rw;
}

class FolderSource : public AssetSource {
 public:
  // Trailing slashes go because describe() adds its own: "/a//" becomes "/a". A lone "/" is kept,
  // since an empty root means relative names.
  explicit FolderSource(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  }
  SDL_RWops* open(const std::string& relative) const override {
    const std::string p = describe(relative);
    // A file system folder: only regular files (fopen would open a folder, then fail to read).
    // Relative names go straight to SDL, which resolves them on the platform (APK assets).
    if (!root_.empty()) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(p, ec)) return nullptr;
    }
    return SDL_RWFromFile(p.c_str(), "rb");
  }
  std::string describe(const std::string& relative) const override {
    return root_.empty() ? relative : root_ + "/" + relative;
  }

 private:
  std::string root_;
};

class ArchiveSource : public AssetSource {
 public:
  // Loads libzip on this thread (the main one, before the first screen, which needs the archive).
  explicit ArchiveSource(std::string path) : path_(std::move(path)), z_(zipLibrary()) {
    // Both failures throw, so a constructed source has an open archive for its whole life.
    if (!z_.ok) throw MissingAsset("cannot open the asset archive " + path_ + ": " + z_.error);
    int err = 0;
    zip_ = z_.open(path_.c_str(), ZIP_RDONLY, &err);
    if (!zip_) throw MissingAsset("cannot open the asset archive " + path_ + ": " + z_.errorText(err));
  }
  ~ArchiveSource() override { z_.discard(zip_); }

  // Unpacks the whole entry under the lock. The stream returned owns its bytes, so reading it
  // needs neither the lock nor the archive.
  SDL_RWops* open(const std::string& relative) const override {
    std::string bytes;
    {
      // One libzip handle serves every thread in turn.
      std::lock_guard<std::mutex> lock(mutex_);
      const zip_int64_t index = z_.nameLocate(zip_, relative.c_str(), 0);
      if (index < 0) return nullptr;
      zip_stat_t st;
      z_.statInit(&st);
      // The size field means something only when its valid flag is set, and the buffer below is
      // sized from it.
      if (z_.statIndex(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
          st.size > kMaxEntryBytes)
        return nullptr;
      zip_file_t* f = z_.fopenIndex(zip_, static_cast<zip_uint64_t>(index), 0);
      if (!f) return nullptr;
      bytes.resize(static_cast<size_t>(st.size));
      // An empty entry skips the read and becomes an empty stream, not a failure.
      const zip_int64_t got = bytes.empty() ? 0 : z_.fread(f, bytes.data(), bytes.size());
      z_.fclose(f);
      // A short or failed read yields no stream, so callers do not get half a file.
      if (got != static_cast<zip_int64_t>(bytes.size())) return nullptr;
    }
    return streamOwning(std::move(bytes));
  }
  std::string describe(const std::string& relative) const override { return path_ + ":" + relative; }

 private:
  std::string path_;
  const ZipApi& z_;
  zip_t* zip_ = nullptr;
  mutable std::mutex mutex_;
};

}  // namespace

// Opens the asset to find out, which for an archive means unpacking the entry: not a cheap test.
bool AssetSource::exists(const std::string& relative) const {
  SDL_RWops* rw = open(relative);
  if (!rw) return false;
  SDL_RWclose(rw);
  return true;
}

std::optional<std::string> AssetSource::read(const std::string& relative, size_t maxBytes) const {
  return readStream(open(relative), maxBytes);
}

// Takes over the stream and closes it on success and failure alike; a null stream gives nullopt,
// which lets read() pass open()'s result straight in.
std::optional<std::string> readStream(SDL_RWops* rw, size_t maxBytes) {
  if (!rw) return std::nullopt;
  std::string out;
  // The reported size merely saves regrowth. It may be unknown (negative), so the loop below
  // counts the bytes itself.
  if (const Sint64 size = SDL_RWsize(rw); size > 0 && static_cast<uint64_t>(size) <= maxBytes)
    out.reserve(static_cast<size_t>(size));
  char buf[16384];
  bool ok = true;
  for (;;) {
    const size_t n = SDL_RWread(rw, buf, 1, sizeof buf);
    if (n == 0) break;
    // Exactly maxBytes is accepted; one byte more fails the whole read instead of cutting it
    // short.
    if (out.size() + n > maxBytes) {
      ok = false;
      break;
    }
    out.append(buf, n);
  }
  SDL_RWclose(rw);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> AssetSource::readCompressed(const std::string& relative, std::string* why,
                                                       size_t maxBytes) const {
  // The limit applies twice, to the packed bytes here and to the unpacked ones below.
  auto packed = read(relative, maxBytes);
  if (!packed) {
    // An asset that exists but is over the limit is reported as "cannot be read".
    if (why) *why = exists(relative) ? "cannot be read" : "no such asset";
    return std::nullopt;
  }
  auto bytes = brotliDecompress(*packed, maxBytes);
  if (!bytes && why) *why = "not a whole brotli stream";
  return bytes;
}

std::optional<std::string> brotliDecompress(std::string_view packed, size_t maxBytes) {
  BrotliDecoderState* d = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!d) return std::nullopt;
  std::string out;
  size_t inLeft = packed.size();
  const auto* in = reinterpret_cast<const uint8_t*>(packed.data());
  // This starting value lets the loop be entered; the decoder sets it from then on.
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Grows the output by the input's size times four at a step (about what fonts compress by).
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() < maxBytes) {
    const size_t at = out.size();
    // A 10,000-byte input adds room for 40,000 bytes a turn, a 1,000-byte one the minimum of
    // 4,096, and neither goes past maxBytes.
    out.resize(std::min(maxBytes, at + std::max<size_t>(packed.size() * 4, 4096)));
    size_t outLeft = out.size() - at;
    auto* next = reinterpret_cast<uint8_t*>(out.data() + at);
    r = BrotliDecoderDecompressStream(d, &inLeft, &in, &outLeft, &next, nullptr);
    // Cuts off the part the decoder left unfilled, so the next turn appends right after the real
    // data.
    out.resize(out.size() - outLeft);
  }
  BrotliDecoderDestroyInstance(d);
  // Bytes after the stream's end count as damage too.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || inLeft != 0) return std::nullopt;
  return out;
}

AssetSourcePtr folderAssets(std::string root) { return std::make_shared<FolderSource>(std::move(root)); }

AssetSourcePtr archiveAssets(const std::string& zipPath) { return std::make_shared<ArchiveSource>(zipPath); }

// A path ending in ".zip" that is not a regular file is treated as a folder, so a missing archive
// does not throw here but shows up when an asset is first needed.
AssetSourcePtr openAssets(const std::string& location) {
  const bool zip = location.size() > 4 && location.compare(location.size() - 4, 4, ".zip") == 0;
  std::error_code ec;
  if (zip && std::filesystem::is_regular_file(location, ec)) return archiveAssets(location);
  return folderAssets(location);
}

std::string defaultAssetsLocation() {
  const char* env = std::getenv("POUNCEO_ASSETS_DIR");
  // A non-empty environment variable wins over the path built into the program.
  return env && *env ? env : POUNCEO_ASSETS_DIR;
}

// Throws at the first request, before an object is cached, rather than at a later decode. If
// cat.svg is missing but cat.webp exists, the message says so.
void Assets::require(const std::string& relative) const {
  if (!source_->exists(relative)) {
    // Art ships rasterized to WebP and sounds encoded to Ogg: a name with the extension of a
    // source (SVG, WAV) or of the art's earlier format (PNG) may mean the shipped file.
    const size_t dot = relative.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : relative.substr(dot);
    const std::string stem = relative.substr(0, dot);
    std::string hint;
    if ((ext == ".svg" || ext == ".png") && source_->exists(stem + ".webp"))
      hint = " (art ships as lossless WebP: name it .webp)";
    else if (ext == ".wav" && (source_->exists(stem + ".ogg") || (bank_ && bank_->lists(stem + ".ogg"))))
      hint = " (sounds ship as Ogg Vorbis: name it .ogg)";
    throw MissingAsset("missing asset file: " + source_->describe(relative) + hint);
  }
}

std::string Assets::read(const std::string& relative) const {
  auto bytes = source_->read(relative);
  if (!bytes) throw MissingAsset("missing asset file: " + source_->describe(relative));
  return std::move(*bytes);
}

TexturePtr Assets::texture(const std::string& relative) {
  auto it = textures_.find(relative);
  if (it != textures_.end()) return it->second;
  require(relative);
  // Stored after creation, so a name that throws leaves no entry behind and is tried afresh next
  // time.
  auto t = Texture::fromAsset(source_, relative);
  textures_[relative] = t;
  return t;
}

SoundClipPtr Assets::sound(const std::string& relative) {
  auto it = sounds_.find(relative);
  if (it != sounds_.end()) {
    if (audio_) audio_->prepare(it->second);  // decodes again if released under low memory
    return it->second;
  }
  // The flag is separate from the pointer so that a source without a bank is searched once, not at
  // each new sound.
  if (!bankLooked_) {
    bank_ = SoundBank::find(source_);
    bankLooked_ = true;
  }
  SoundClipPtr s;
  if (bank_ && bank_->holds(relative)) {
    s = SoundClip::fromAsset(bank_, relative);
  } else {
    require(relative);
    s = SoundClip::fromAsset(source_, relative);
  }
  sounds_[relative] = s;
  if (audio_) audio_->prepare(s);
  return s;
}

// The entries stay in the cache; sound() asks for decoding again when a name is next requested.
void Assets::releaseDecodedSounds() {
  for (auto& [name, s] : sounds_) s->releaseDecoded();
}

void Assets::releaseDecodedImages() {
  for (auto& [name, t] : textures_) t->releaseDecoded();
}

// A count of 1 means the cache holds the last reference. A texture also held by one sprite counts
// 2 and keeps its decoded image.
void Assets::releaseUnused() {
  for (auto& [name, t] : textures_)
    if (t.use_count() == 1) t->releaseDecoded();
  for (auto& [name, s] : sounds_)
    if (s.use_count() == 1) s->releaseDecoded();
}

}  // namespace engine
