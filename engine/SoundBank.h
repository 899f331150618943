#pragma once
// The built-in sounds ship as one sound bank: sounds/bank.ogg, one Ogg Vorbis stream holding
// them one after another with silence between, and its index sounds/bank.txt: a line with the
// number of sounds and the stream's length in samples, then a line per sound,
//   NAME FIRST COUNT     e.g. "pop.ogg 40123 4410": sounds/pop.ogg, COUNT samples from FIRST
// A sound in the bank decodes only its own samples (a seek to FIRST, then COUNT samples), so a
// scene decodes only the sounds it names.
//
// A damaged index or bank never stops the game: the sounds it cannot give decode to nothing,
// and their decode errors (logged by the audio system) say why. While the index is damaged,
// every sounds/ name with no file of its own is taken for one of the bank's, so it fails with
// that reason rather than as a missing file.
#include <memory>
#include <string>
#include <vector>

#include "engine/Assets.h"

struct OggVorbis_File;

namespace engine {

// Opens the Ogg Vorbis stream read through `rw`, which stays the caller's to close (after
// ov_clear); ov_open_callbacks' result, 0 when it opened.
int openVorbis(SDL_RWops* rw, OggVorbis_File* vf);

// Interleaved 16-bit samples in the machine's byte order.
struct DecodedSound {
  std::string pcm;
  int channels = 0;
  int rate = 0;
};

// The bank is an asset source over the assets it was found in: the same files, plus decode()
// for the sounds it holds, so a clip made from it decodes from the bank.
class SoundBank : public AssetSource {
 public:
  static constexpr const char* kBank = "sounds/bank.ogg";
  static constexpr const char* kIndex = "sounds/bank.txt";

  // Reads the index (a few hundred bytes, on the calling thread). nullptr when the assets hold
  // neither bank nor index: a package's or a data folder's sounds are files of their own.
  static std::shared_ptr<const SoundBank> find(AssetSourcePtr assets);

  // Whether `relative` is a sound of this bank (see above for a damaged index).
  bool holds(const std::string& relative) const;
  // Whether the index lists `relative`.
  bool lists(const std::string& relative) const { return entry(relative) != nullptr; }
  // Decodes the sound's samples at the stream's own rate and channels. Safe on any thread.
  bool decode(const std::string& relative, DecodedSound& out, std::string& error) const;
  // Why the index is damaged; empty when it is whole.
  const std::string& damage() const { return damage_; }

  SDL_RWops* open(const std::string& relative) const override { return assets_->open(relative); }
  // A sound of the bank is named as the bank and the sound: "assets/sounds/bank.ogg (pop.ogg)".
  std::string describe(const std::string& relative) const override;

 private:
  struct Entry {
    std::string name;  // as the game asks for it: sounds/pop.ogg
    long long first = 0;
    long long count = 0;
  };
  SoundBank(AssetSourcePtr assets, const std::string& index);
  const Entry* entry(const std::string& relative) const;
  AssetSourcePtr assets_;
  std::vector<Entry> entries_;  // a few dozen at most: looked through in turn
  long long samples_ = 0;       // the stream's length, as the index gives it
  std::string damage_;
};

}  // namespace engine
