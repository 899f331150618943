// pounceo-synth: writes the game's sound effects as 16-bit mono 22050 Hz WAV files. Its output
// is kept in assets/sounds as the lossless sources the build encodes to Ogg Vorbis.
//
// Every sound is computed from fixed seeds, so the output is the same on every run.
// Looping sounds are built so that their last sample leads smoothly into their first:
// tones use frequencies with a whole number of cycles per loop, periodic events wrap
// around the loop end, and noise beds are cross-faded across the seam.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Buffer = std::vector<double>;

// Small deterministic generator (xorshift64*), so the output does not depend on the library.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double bipolar() { return uniform() * 2.0 - 1.0; }                                 // [-1, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    uint64_t state_;
};

int samplesFor(double seconds) { return int(std::lround(seconds * kRate)); }

// Second-order filter (the usual "cookbook" biquad), low-pass or band-pass, in direct form I.
// Stable for every cutoff below Nyquist, which matters because the swish sweeps its cutoff.
class Svf {
public:
    Svf(double cutoffHz, double q) { set(cutoffHz, q); }
    void set(double cutoffHz, double q) {
        double w = kTwoPi * std::min(cutoffHz, kRate * 0.45) / kRate;
        alpha_ = std::sin(w) / (2.0 * std::max(q, 0.3));
        cosw_ = std::cos(w);
        a0_ = 1.0 + alpha_;
    }
    double lowpass(double x) {
        double b0 = (1.0 - cosw_) / 2.0, b1 = 1.0 - cosw_;
        return step(x, b0, b1, b0);
    }
    double bandpass(double x) { return step(x, alpha_, 0.0, -alpha_); }

private:
    double step(double x, double b0, double b1, double b2) {
        double y = (b0 * x + b1 * x1_ + b2 * x2_ + 2.0 * cosw_ * y1_ - (1.0 - alpha_) * y2_) / a0_;
        x2_ = x1_; x1_ = x; y2_ = y1_; y1_ = y;
        return y;
    }
    double alpha_ = 0.0, cosw_ = 1.0, a0_ = 1.0;
    double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
};

// Attack/decay envelope on [0, len): raised-cosine attack then exponential-like decay to zero.
double envelope(double t, double len, double attack) {
    if (t < 0.0 || t >= len) return 0.0;
    if (t < attack) return 0.5 - 0.5 * std::cos(kPi * t / attack);
    double u = (t - attack) / std::max(len - attack, 1e-9);
    return std::pow(1.0 - u, 2.0);
}

// Adds `event` (a function of local time, nonzero on [0, len)) at `start`, wrapping past the end
// of `out` back to its beginning so that a loop carries no seam.
void addWrapped(Buffer& out, double start, double len, const std::function<double(double)>& event) {
    const int n = int(out.size());
    const int first = samplesFor(start);
    const int count = samplesFor(len);
    for (int i = 0; i < count; ++i) {
        int idx = ((first + i) % n + n) % n;
        out[idx] += event(double(i) / kRate);
    }
}

// Makes a loop of `loopLen` samples from a longer buffer by cross-fading its tail into its head.
Buffer crossfadeLoop(const Buffer& in, int loopLen, int fade) {
    Buffer out(in.begin(), in.begin() + loopLen);
    for (int i = 0; i < fade; ++i) {
        double w = double(i) / fade;
        // Equal-power weights: the material is noise-like, so power, not amplitude, must stay flat.
        out[i] = in[i] * std::sin(0.5 * kPi * w) + in[loopLen + i] * std::cos(0.5 * kPi * w);
    }
    return out;
}

void normalize(Buffer& b, double peak) {
    double m = 0.0;
    for (double v : b) m = std::max(m, std::fabs(v));
    if (m <= 0.0) return;
    for (double& v : b) v *= peak / m;
}

void fadeEdges(Buffer& b, double seconds) {
    int n = std::min<int>(samplesFor(seconds), int(b.size()) / 2);
    for (int i = 0; i < n; ++i) {
        double w = double(i) / n;
        b[i] *= w;
        b[b.size() - 1 - i] *= w;
    }
}

bool writeWav(const std::filesystem::path& path, const Buffer& b) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.put(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](uint16_t v) { f.put(char(v & 0xFF)); f.put(char(v >> 8)); };
    const uint32_t dataBytes = uint32_t(b.size() * 2);
    f.write("RIFF", 4); u32(36 + dataBytes); f.write("WAVE", 4);
    f.write("fmt ", 4); u32(16); u16(1); u16(1); u32(kRate); u32(kRate * 2); u16(2); u16(16);
    f.write("data", 4); u32(dataBytes);
    for (double v : b) {
        double c = std::clamp(v, -1.0, 1.0);
        u16(uint16_t(int16_t(std::lround(c * 32767.0))));
    }
    return bool(f);
}

// ---- the sounds ------------------------------------------------------------------------------

// A mouse squeak: two quick rising-falling chirps with a little vibrato.
Buffer squeak() {
    Buffer b(samplesFor(0.32), 0.0);
    auto chirp = [&b](double start, double len, double f0, double f1, double f2) {
        const int first = samplesFor(start), count = samplesFor(len);
        double phase = 0.0;
        for (int i = 0; i < count && first + i < int(b.size()); ++i) {
            double t = double(i) / kRate, u = t / len;
            // Pitch rises quickly to its peak, then falls back more slowly.
            double f = u < 0.35 ? f0 + (f1 - f0) * u / 0.35 : f1 + (f2 - f1) * (u - 0.35) / 0.65;
            f *= 1.0 + 0.03 * std::sin(kTwoPi * 38.0 * t);
            phase += kTwoPi * f / kRate;
            b[first + i] += (std::sin(phase) + 0.25 * std::sin(2.0 * phase)) * envelope(t, len, 0.012);
        }
    };
    chirp(0.00, 0.12, 2600, 3900, 3100);
    chirp(0.15, 0.15, 2900, 4300, 2800);
    normalize(b, 0.8);
    return b;
}

// Loopable rustle of something small moving in dry leaves or paper.
Buffer rustle() {
    const int loop = samplesFor(2.0), fade = samplesFor(0.25);
    Rng rng(11);
    Buffer raw(loop + fade, 0.0);
    Svf bp(2800, 0.9), lp(5200, 0.7);
    for (auto& v : raw) v = lp.lowpass(bp.bandpass(rng.bipolar()));
    Buffer out = crossfadeLoop(raw, loop, fade);
    // Scratchy bursts over a quiet bed; the burst pattern wraps around the loop end.
    Buffer gain(loop, 0.18);
    Rng ev(12);
    for (int k = 0; k < 16; ++k) {
        double start = ev.range(0.0, 2.0), len = ev.range(0.05, 0.18), amp = ev.range(0.4, 1.0);
        addWrapped(gain, start, len, [=](double t) { return amp * envelope(t, len, len * 0.3); });
    }
    for (int i = 0; i < loop; ++i) out[i] *= gain[i];
    normalize(out, 0.55);
    return out;
}

// Soft electric hum with a shimmering overtone; 2 s loop, all partials whole cycles per loop.
Buffer laserHum() {
    const double len = 2.0;
    Buffer b(samplesFor(len), 0.0);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / kRate;
        double trem = 0.85 + 0.15 * std::sin(kTwoPi * 2.0 * t);
        double shimmer = 0.5 + 0.5 * std::sin(kTwoPi * 0.5 * t);
        b[i] = trem * (0.55 * std::sin(kTwoPi * 110.0 * t) + 0.25 * std::sin(kTwoPi * 220.0 * t) +
                       0.10 * std::sin(kTwoPi * 330.5 * t)) +
               0.10 * shimmer * std::sin(kTwoPi * 880.0 * t + 0.3 * std::sin(kTwoPi * 6.0 * t));
    }
    normalize(b, 0.45);
    return b;
}

// Pond bubbles: short rising "blip" tones over a gentle water bed.
Buffer bubbles() {
    const int loop = samplesFor(2.5), fade = samplesFor(0.3);
    Rng rng(21);
    Buffer raw(loop + fade, 0.0);
    Svf lp(500, 0.7);
    for (auto& v : raw) v = lp.lowpass(rng.bipolar());
    Buffer out = crossfadeLoop(raw, loop, fade);
    normalize(out, 0.12);
    Rng ev(22);
    for (int k = 0; k < 14; ++k) {
        double start = ev.range(0.0, 2.5), f0 = ev.range(380, 900), len = ev.range(0.05, 0.11);
        double amp = ev.range(0.35, 0.8);
        addWrapped(out, start, len, [=](double t) {
            // Pitch rises linearly from f0 to 3.2 * f0 over the blip, like a bursting bubble.
            double phase = kTwoPi * (f0 * t + f0 * 1.1 * t * t / len);
            return amp * std::sin(phase) * envelope(t, len, 0.004);
        });
    }
    normalize(out, 0.6);
    return out;
}

// Butterfly wings: soft airy flaps in a lilting rhythm.
Buffer flutter() {
    const double len = 2.0;
    Buffer out(samplesFor(len), 0.0);
    Rng rng(31);
    Svf bp(1200, 0.8);
    Buffer noise(out.size() + samplesFor(0.2));
    for (auto& v : noise) v = bp.bandpass(rng.bipolar());
    // Flaps come in groups of three with pauses, 4 groups per loop.
    int n = 0;
    for (int g = 0; g < 4; ++g) {
        for (int k = 0; k < 3; ++k) {
            double start = g * 0.5 + k * 0.085;
            double flen = 0.07;
            double amp = k == 0 ? 1.0 : 0.75;
            int offset = samplesFor(0.05 * (n++ % 4));
            addWrapped(out, start, flen, [&, amp, flen, offset](double t) {
                size_t idx = size_t(offset + samplesFor(t)) % noise.size();
                return amp * noise[idx] * envelope(t, flen, flen * 0.4);
            });
        }
    }
    normalize(out, 0.5);
    return out;
}

// A soft ladybug buzz: a low hum with wing flutter and gentle pitch drift; 2 s loop.
Buffer buzz() {
    const double len = 2.0;
    Buffer b(samplesFor(len), 0.0);
    Svf lp(900, 0.7);
    const double f0 = 160.0, vibHz = 1.0, vibDepth = 8.0;
    // Warm up the filter over one loop so the stored loop begins in steady state.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < b.size(); ++i) {
            double t = double(i) / kRate;
            // Phase of a vibrato tone, in closed form so it stays periodic over the loop.
            double cycles = f0 * t - vibDepth / (kTwoPi * vibHz) * std::cos(kTwoPi * vibHz * t);
            double ph = cycles - std::floor(cycles);
            double saw = 2.0 * ph - 1.0;
            double wing = 0.75 + 0.25 * std::sin(kTwoPi * 24.0 * t);
            double swell = 0.7 + 0.3 * std::sin(kTwoPi * 0.5 * t);
            double v = lp.lowpass(saw) * wing * swell;
            if (pass == 1) b[i] = v;
        }
    }
    normalize(b, 0.4);
    return b;
}

// Feather swishes through the air: two sweeping band-passed noise gusts per loop.
Buffer swish() {
    const double len = 2.4;
    Buffer out(samplesFor(len), 0.0);
    Rng rng(41);
    Buffer noise(out.size());
    for (auto& v : noise) v = rng.bipolar();
    for (int k = 0; k < 2; ++k) {
        double start = k * 1.2 + 0.1, slen = 0.95;
        Svf bp(800, 1.2);
        int offset = samplesFor(0.6 * k);
        addWrapped(out, start, slen, [&, slen, offset](double t) mutable {
            double u = t / slen;
            bp.set(700 + 2600 * std::sin(kPi * u), 1.4);
            double x = noise[size_t(offset + samplesFor(t)) % noise.size()];
            double e = std::pow(std::sin(kPi * u), 2.0);
            return bp.bandpass(x) * e;
        });
    }
    normalize(out, 0.5);
    return out;
}

// UI click: a short knock with a bright tick on top.
Buffer click() {
    Buffer b(samplesFor(0.05), 0.0);
    Rng rng(51);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / kRate;
        double e = std::exp(-t * 140.0);
        b[i] = e * (0.7 * std::sin(kTwoPi * 1400.0 * t) + 0.3 * rng.bipolar() * std::exp(-t * 600.0));
    }
    normalize(b, 0.6);
    fadeEdges(b, 0.001);
    return b;
}

// A bell-like partial stack with exponential decay.
double bell(double f, double t, double decay) {
    return std::exp(-t * decay) * (std::sin(kTwoPi * f * t) + 0.35 * std::sin(kTwoPi * 2.0 * f * t) +
                                   0.12 * std::sin(kTwoPi * 3.01 * f * t));
}

// Reward jingle: two quick bright notes, the second held.
Buffer coin() {
    Buffer b(samplesFor(0.7), 0.0);
    addWrapped(b, 0.0, 0.1, [](double t) { return bell(987.77, t, 14.0); });      // B5
    addWrapped(b, 0.08, 0.6, [](double t) { return bell(1318.51, t, 6.0); });     // E6
    normalize(b, 0.7);
    fadeEdges(b, 0.002);
    return b;
}

// Countdown tick: a clean short beep.
Buffer countdownBeep() {
    Buffer b(samplesFor(0.16), 0.0);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / kRate;
        b[i] = (std::sin(kTwoPi * 880.0 * t) + 0.2 * std::sin(kTwoPi * 1760.0 * t)) * envelope(t, 0.16, 0.005);
    }
    normalize(b, 0.6);
    return b;
}

// End of round: a cheerful rising arpeggio ending on a held chord.
Buffer roundEnd() {
    Buffer b(samplesFor(1.4), 0.0);
    const double notes[] = {523.25, 659.25, 783.99, 1046.50};  // C5 E5 G5 C6
    for (int k = 0; k < 4; ++k) {
        double f = notes[k];
        double start = k * 0.12;
        double len = 1.4 - start - 0.01;
        addWrapped(b, start, len, [f](double t) { return bell(f, t, 3.0); });
    }
    normalize(b, 0.7);
    fadeEdges(b, 0.003);
    return b;
}


// ---- catch sounds: short, bright and distinct, one per game --------------------------------

// A pitched tone whose frequency glides from f0 to f1 (exponentially) over `len` seconds.
Buffer glide(double len, double f0, double f1, double attack, double harmonic) {
    Buffer b(samplesFor(len), 0.0);
    double phase = 0.0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / kRate, u = t / len;
        phase += kTwoPi * f0 * std::pow(f1 / f0, u) / kRate;
        b[i] = (std::sin(phase) + harmonic * std::sin(2.0 * phase)) * envelope(t, len, attack);
    }
    return b;
}

// Laser catch: a quick falling zap with a buzzy edge.
Buffer zap() {
    Buffer b = glide(0.22, 2400, 300, 0.003, 0.45);
    normalize(b, 0.7);
    return b;
}

// Fish catch: a low "plop" under a short spray of water noise.
Buffer splash() {
    Buffer b = glide(0.12, 260, 720, 0.004, 0.1);
    b.resize(samplesFor(0.4), 0.0);
    Rng rng(61);
    Svf bp(3000, 0.7);
    addWrapped(b, 0.03, 0.34, [&](double t) { return 0.6 * bp.bandpass(rng.bipolar()) * envelope(t, 0.34, 0.02); });
    normalize(b, 0.7);
    return b;
}

// Butterfly catch: two light bell notes, a fifth apart.
Buffer twinkle() {
    Buffer b(samplesFor(0.45), 0.0);
    addWrapped(b, 0.0, 0.2, [](double t) { return bell(1567.98, t, 18.0); });   // G6
    addWrapped(b, 0.09, 0.36, [](double t) { return bell(2349.32, t, 12.0); });  // D7
    normalize(b, 0.6);
    fadeEdges(b, 0.002);
    return b;
}

// Ladybug catch: a springy low boing with vibrato.
Buffer boing() {
    Buffer b(samplesFor(0.35), 0.0);
    double phase = 0.0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / kRate;
        double f = 180.0 + 260.0 * std::exp(-t * 9.0) + 25.0 * std::sin(kTwoPi * 14.0 * t);
        phase += kTwoPi * f / kRate;
        b[i] = (std::sin(phase) + 0.3 * std::sin(3.0 * phase)) * envelope(t, 0.35, 0.004);
    }
    normalize(b, 0.7);
    return b;
}

// Feather catch: an airy puff, band-passed noise rising quickly in pitch.
Buffer puff() {
    Buffer b(samplesFor(0.25), 0.0);
    Rng rng(71);
    Svf bp(1500, 1.5);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / kRate;
        bp.set(1500 + 5000 * t / 0.25, 1.5);
        b[i] = bp.bandpass(rng.bipolar()) * envelope(t, 0.25, 0.03);
    }
    normalize(b, 0.7);
    return b;
}

// Any other game's catch: a round pop.
Buffer pop() {
    Buffer b = glide(0.09, 520, 1100, 0.002, 0.2);
    normalize(b, 0.7);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pounceo-synth OUTDIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::cerr << "pounceo-synth: cannot create " << dir << ": " << ec.message() << "\n";
        return 1;
    }
    const std::pair<const char*, Buffer (*)()> sounds[] = {
        {"squeak.wav", squeak},   {"rustle.wav", rustle}, {"laser_hum.wav", laserHum},
        {"bubbles.wav", bubbles}, {"flutter.wav", flutter}, {"buzz.wav", buzz},
        {"swish.wav", swish},     {"click.wav", click},   {"coin.wav", coin},
        {"countdown_beep.wav", countdownBeep}, {"round_end.wav", roundEnd},
        {"zap.wav", zap},         {"splash.wav", splash}, {"twinkle.wav", twinkle},
        {"boing.wav", boing},     {"puff.wav", puff},     {"pop.wav", pop},
    };
    int failures = 0;
    for (const auto& [name, make] : sounds) {
        Buffer b = make();
        if (!writeWav(dir / name, b)) {
            std::cerr << "pounceo-synth: cannot write " << (dir / name) << "\n";
            ++failures;
        } else {
            std::cout << name << " " << b.size() << " samples\n";
        }
    }
    return failures ? 1 : 0;
}
