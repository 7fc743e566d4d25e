#pragma once

// Shared by the FM tests: a synth on the VRC7's clock, notes, and ways to
// measure what comes out.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fm/fm_instruments.h"
#include "fm/fm_synth.h"
#include "support/pitch.h"

namespace fmtest {

constexpr std::uint32_t kClock = 3579545;
constexpr int kRate = 44100;
constexpr double kNativeRate = kClock / 72.0;

inline std::shared_ptr<const FmTables> Tables() {
    static const std::shared_ptr<const FmTables> tables = FmBuildTables(kClock, kRate);
    return tables;
}

// A reset synth with the built-in VRC7 instruments.
inline FmSynthPtr MakeSynth() {
    FmSynthPtr synth = FmCreate(Tables());
    FmLoadInstrumentSet(*synth, {});
    return synth;
}

// Registers $00-$07 at once.
inline void SetUserInstrument(FmSynth& synth, const std::array<std::uint8_t, 8>& bytes) {
    for (int reg = 0; reg < 8; ++reg) FmWrite(synth, reg, bytes[reg]);
}

// A plain sine: a silent modulator (ar 0, tl 63) and a carrier that jumps to
// full level and holds there (ar 15, dr 0, sl 0, sustained, multiple 1).
constexpr std::array<std::uint8_t, 8> kPureSine = {0x00, 0x21, 0x3F, 0x00, 0x00, 0xF0, 0x00, 0x0F};

struct Note {
    int instrument = 0;
    int volume = 0;  // 0 loudest, 15 softest
    int fnum = 288;
    int block = 4;
    bool sustain = false;
};

inline int KeyByte(const Note& note, bool key) {
    return (note.sustain ? 0x20 : 0) | (key ? 0x10 : 0) | (note.block << 1) | (note.fnum >> 8);
}

inline void KeyOn(FmSynth& synth, int channel, const Note& note) {
    FmWrite(synth, 0x30 + channel, (note.instrument << 4) | note.volume);
    FmWrite(synth, 0x10 + channel, note.fnum & 0xFF);
    FmWrite(synth, 0x20 + channel, KeyByte(note, true));
}

inline void KeyOff(FmSynth& synth, int channel) {
    FmWrite(synth, 0x20 + channel, synth.regs[0x20 + channel] & ~0x10);
}

inline std::vector<int> Render(FmSynth& synth, int count) {
    std::vector<int> out(static_cast<std::size_t>(count));
    for (int& sample : out) sample = FmNextSample(synth);
    return out;
}

inline int Peak(const std::vector<int>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    int peak = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// The period in samples of a periodic but rich wave: the first
// autocorrelation peak that comes close to the highest one, refined with a
// parabola through its neighbours.
inline double Period(const std::vector<int>& samples, int minLag, int maxLag) {
    const std::size_t span = samples.size() - static_cast<std::size_t>(maxLag) - 1;
    std::vector<double> r(static_cast<std::size_t>(maxLag) + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i < span; ++i) {
            const double x = samples[i];
            const double y = samples[i + static_cast<std::size_t>(lag)];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        r[static_cast<std::size_t>(lag)] = xy / std::sqrt(xx * yy + 1e-9);
    }
    double best = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) best = std::max(best, r[static_cast<std::size_t>(lag)]);
    for (int lag = minLag; lag <= maxLag; ++lag) {
        const auto l = static_cast<std::size_t>(lag);
        if (r[l] >= 0.9 * best && r[l] >= r[l - 1] && r[l] >= r[l + 1]) {
            const double denominator = r[l - 1] - 2 * r[l] + r[l + 1];
            return lag + (denominator == 0 ? 0 : 0.5 * (r[l - 1] - r[l + 1]) / denominator);
        }
    }
    return 0;
}

// A fresh temporary folder, removed with its contents at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sorvel-fm-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Attenuation of `level` below `reference`, in dB.
inline double DecibelsBelow(int reference, int level) {
    return 20 * std::log10(static_cast<double>(reference) / std::max(level, 1));
}

}  // namespace fmtest
