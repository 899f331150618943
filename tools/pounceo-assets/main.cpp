// pounceo-assets: turns the art and sound sources of assets/ into the files the game ships.
//   pounceo-assets webp IN.svg OUT.webp [WxH]
//                                        rasterizes an image at its own size, or at W by H pixels
//                                        (the largest the game draws it, when that is smaller
//                                        than the SVG, or a smaller rendition of art also drawn
//                                        small), so the game never rasterizes at start, and
//                                        stores it as lossless WebP
//   pounceo-assets bank OUT.ogg INDEX.txt IN.wav...
//                                        encodes the sounds one after another into one Ogg
//                                        Vorbis stream (VBR at kSoundQuality, the sources' rate
//                                        and channels), with silence between
//                                        them (bankGap), and writes its index: the
//                                        number of sounds and the stream's length in samples,
//                                        then a line per sound with the name it ships under
//                                        (IN's name, .ogg), its first sample in the stream and
//                                        its length in samples
//   pounceo-assets brotli IN OUT         compresses a file with brotli at its strongest (the
//                                        fonts: the game decompresses each once)
// Exit status 1 with a message naming the file when a source cannot be read or written.
#include <SDL.h>
#include <SDL_image.h>
#include <brotli/encode.h>
#include <vorbis/vorbisenc.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Quality 0.8: about 52 kbit/s of audio for the 22 kHz mono effects, plus 3.7 KB of codec
// headers, once for the whole sound bank. Decoded, every clip keeps its loudness to 0.6 dB in
// each 20 ms, and the silences between chirps and flaps stay below -60 dBFS (at 0.6 encoder
// noise reaches -52 dBFS in the butterfly's flap gaps). tests/tools/test_sounds checks what a
// change here does.
constexpr float kSoundQuality = 0.8f;

// Writes atomically: OUT.tmp, then renamed, so a failed run leaves no half file behind.
bool commit(const std::string& tmp, const std::string& out, bool ok) {
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, out, ec);
  if (!ok || ec) std::filesystem::remove(tmp, ec);
  return ok && !ec;
}

// Lossless WebP keeps every pixel of the rasterized art, the colour under transparent pixels too
// (it shows where a scaled image blends its edge). The strongest effort: about 40% of the same
// pixels as PNG at its best (zlib level 9, the best filter), and it decodes faster.
bool encodeWebp(SDL_Surface* rgba, std::FILE* f) {
  WebPConfig config;
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 9)) return false;
  config.exact = 1;
  WebPPicture pic;
  if (!WebPPictureInit(&pic)) return false;
  pic.use_argb = 1;
  pic.width = rgba->w;
  pic.height = rgba->h;
  WebPMemoryWriter out;
  WebPMemoryWriterInit(&out);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &out;
  bool ok = WebPPictureImportRGBA(&pic, static_cast<const uint8_t*>(rgba->pixels), rgba->pitch) &&
            WebPEncode(&config, &pic);
  WebPPictureFree(&pic);
  ok = ok && std::fwrite(out.mem, 1, out.size, f) == out.size;
  WebPMemoryWriterClear(&out);
  return ok;
}

int webp(const std::string& in, const std::string& out, int width, int height) {
  SDL_Surface* s = nullptr;
  if (width > 0) {
    if (SDL_RWops* rw = SDL_RWFromFile(in.c_str(), "rb")) {
      s = IMG_LoadSizedSVG_RW(rw, width, height);  // leaves the stream open
      SDL_RWclose(rw);
    }
  } else {
    s = IMG_Load(in.c_str());
  }
  if (!s) {
    std::cerr << "pounceo-assets: cannot read " << in << ": " << IMG_GetError() << "\n";
    return 1;
  }
  if (width > 0 && (s->w != width || s->h != height)) {
    std::cerr << "pounceo-assets: " << in << " rasterizes at " << s->w << "x" << s->h << ", not " << width << "x" << height << "\n";
    SDL_FreeSurface(s);
    return 1;
  }
  // The game converts every image to RGBA: these are the pixels it draws.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  const std::string tmp = out + ".tmp";
  std::FILE* f = rgba ? std::fopen(tmp.c_str(), "wb") : nullptr;
  bool ok = f && !SDL_MUSTLOCK(rgba) && encodeWebp(rgba, f);
  if (f) ok = std::fclose(f) == 0 && ok;
  SDL_FreeSurface(rgba);
  if (!commit(tmp, out, ok)) {
    std::cerr << "pounceo-assets: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}

// The WAV's samples as interleaved floats, at its own rate and channel count.
bool readWav(const std::string& in, std::vector<float>& samples, int& channels, int& rate) {
  SDL_AudioSpec wav;
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(in.c_str(), &wav, &buf, &len)) return false;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, wav.channels, wav.freq) < 0) {
    SDL_FreeWAV(buf);
    return false;
  }
  std::vector<Uint8> work(size_t(len) * size_t(cvt.len_mult));
  std::memcpy(work.data(), buf, len);
  SDL_FreeWAV(buf);
  cvt.buf = work.data();
  cvt.len = int(len);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return false;
  const size_t bytes = cvt.needed ? size_t(cvt.len_cvt) : size_t(len);
  samples.resize(bytes / sizeof(float));
  std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
  channels = wav.channels;
  rate = wav.freq;
  return true;
}

// Encodes interleaved samples into an Ogg Vorbis stream written to `f`. The serial number is
// fixed, so the same source gives the same bytes on every build.
bool encode(const std::vector<float>& samples, int channels, int rate, float quality, std::FILE* f) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x506f756e);

  bool ok = true;
  ogg_page og;
  auto writePage = [&] {
    ok = ok && std::fwrite(og.header, 1, size_t(og.header_len), f) == size_t(og.header_len) &&
         std::fwrite(og.body, 1, size_t(og.body_len), f) == size_t(og.body_len);
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // The headers end a page of their own, so audio starts on a fresh page.
  while (ogg_stream_flush(&os, &og)) writePage();

  const size_t frames = samples.size() / size_t(channels);
  constexpr size_t kStep = 1024;
  bool eos = false;
  for (size_t at = 0; !eos;) {
    const size_t n = std::min(kStep, frames - at);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = samples[(at + i) * size_t(channels) + size_t(c)];
      vorbis_analysis_wrote(&vd, int(n));
      at += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);  // end of stream
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          writePage();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    if (n == 0) {
      while (ogg_stream_flush(&os, &og)) writePage();
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return ok;
}

// Samples of silence between two sounds of a bank: two of the encoder's long blocks (1024
// samples each at 22 kHz). No block that codes a sound's samples then holds any of its
// neighbour's, and every sound decodes to the same samples as with a wider gap.
size_t bankGap(int channels, int rate) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  const bool ok = vorbis_encode_init_vbr(&vi, channels, rate, kSoundQuality) == 0;
  const size_t gap = ok ? 2 * size_t(vorbis_info_blocksize(&vi, 1)) : 0;
  vorbis_info_clear(&vi);
  return gap;
}

int bank(const std::string& out, const std::string& indexOut, const std::vector<std::string>& ins) {
  std::vector<std::vector<float>> sounds(ins.size());
  int channels = 0, rate = 0;
  for (size_t i = 0; i < ins.size(); ++i) {
    int c = 0, r = 0;
    if (!readWav(ins[i], sounds[i], c, r)) {
      std::cerr << "pounceo-assets: cannot read " << ins[i] << ": " << SDL_GetError() << "\n";
      return 1;
    }
    if (sounds[i].empty()) {
      std::cerr << "pounceo-assets: " << ins[i] << " holds no samples\n";
      return 1;
    }
    if (channels && (c != channels || r != rate)) {
      std::cerr << "pounceo-assets: " << ins[i] << " is " << c << " channel(s) at " << r << " Hz, the bank "
                << channels << " at " << rate << " Hz\n";
      return 1;
    }
    channels = c;
    rate = r;
  }
  const size_t gap = bankGap(channels, rate) * size_t(channels);
  std::vector<float> all;
  std::string entries;
  for (size_t i = 0; i < ins.size(); ++i) {
    if (i > 0) all.resize(all.size() + gap, 0.f);
    entries += std::filesystem::path(ins[i]).stem().string() + ".ogg " + std::to_string(all.size() / size_t(channels)) +
               " " + std::to_string(sounds[i].size() / size_t(channels)) + "\n";
    all.insert(all.end(), sounds[i].begin(), sounds[i].end());
  }
  const std::string index = std::to_string(ins.size()) + " " + std::to_string(all.size() / size_t(channels)) + "\n" + entries;
  const std::string tmp = out + ".tmp", indexTmp = indexOut + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && gap > 0 && encode(all, channels, rate, kSoundQuality, f);
  if (f) ok = std::fclose(f) == 0 && ok;
  std::FILE* fi = ok ? std::fopen(indexTmp.c_str(), "wb") : nullptr;
  bool indexOk = fi && std::fwrite(index.data(), 1, index.size(), fi) == index.size();
  if (fi) indexOk = std::fclose(fi) == 0 && indexOk;
  // The index only beside a whole bank.
  if (!commit(tmp, out, ok && indexOk) || !commit(indexTmp, indexOut, indexOk)) {
    std::cerr << "pounceo-assets: cannot write " << out << " and " << indexOut << "\n";
    return 1;
  }
  return 0;
}

// Quality 11 (the strongest) with a 256 KiB window, which holds either font whole: a larger one
// compresses them no smaller, and the decoder's ring buffer is sized by it.
int brotli(const std::string& in, const std::string& out) {
  std::FILE* src = std::fopen(in.c_str(), "rb");
  std::string bytes;
  if (src) {
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, src)) > 0;) bytes.append(buf, n);
    if (std::ferror(src)) bytes.clear();
    std::fclose(src);
  }
  if (!src || bytes.empty()) {
    std::cerr << "pounceo-assets: cannot read " << in << "\n";
    return 1;
  }
  std::vector<uint8_t> packed(BrotliEncoderMaxCompressedSize(bytes.size()));
  size_t packedSize = packed.size();
  bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, 18, BROTLI_MODE_GENERIC, bytes.size(),
                                  reinterpret_cast<const uint8_t*>(bytes.data()), &packedSize, packed.data()) == BROTLI_TRUE;
  const std::string tmp = out + ".tmp";
  std::FILE* f = ok ? std::fopen(tmp.c_str(), "wb") : nullptr;
  ok = f && std::fwrite(packed.data(), 1, packedSize, f) == packedSize;
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!commit(tmp, out, ok)) {
    std::cerr << "pounceo-assets: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "webp") == 0) {
    int width = 0, height = 0;
    char tail = 0;
    if (argc == 5 && (std::sscanf(argv[4], "%dx%d%c", &width, &height, &tail) != 2 || width < 1 || height < 1 ||
                      width > 8192 || height > 8192)) {
      std::cerr << "pounceo-assets: size must be WIDTHxHEIGHT in pixels, each 1 to 8192: " << argv[4] << "\n";
      return 2;
    }
    return webp(argv[2], argv[3], width, height);
  }
  if (argc >= 5 && std::strcmp(argv[1], "bank") == 0)
    return bank(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
  if (argc == 4 && std::strcmp(argv[1], "brotli") == 0) return brotli(argv[2], argv[3]);
  std::cerr << "usage: pounceo-assets webp IN.svg OUT.webp [WIDTHxHEIGHT]\n"
               "       pounceo-assets bank OUT.ogg INDEX.txt IN.wav...\n"
               "       pounceo-assets brotli IN OUT\n";
  return 2;
}
