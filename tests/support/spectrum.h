#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Power spectra for tests that measure what a listener hears.

// The power of each frequency bin 0 to size / 2 of `samples` (at most `size`
// of them, the rest zeros), through a 4-term Blackman-Harris window whose
// leakage lies over 90 dB down. `size` is a power of two. Bin k is k * rate / size Hz.
std::vector<double> PowerSpectrum(const std::vector<double>& samples, std::size_t size);

// The frequency in Hz of the strongest bin at or above `lowestHz`,
// interpolated between its neighbours; 0 for silence.
double StrongestHz(const std::vector<double>& power, std::size_t size, int rate, double lowestHz);

// The level of the `frame` samples from `at`, their mean left out.
double FrameRms(const std::vector<std::int16_t>& samples, std::size_t at, std::size_t frame);

// The strongest partial in a 2048-sample window (about 46 ms at 44100 Hz)
// centred on the `frame` samples from `at`, through a first-order high-pass
// at 60 Hz: below it the window tells nothing apart, and an exact output's
// offset moves with every volume change.
double StrongestPartialHz(const std::vector<std::int16_t>& samples, std::size_t at, std::size_t frame,
                          int rate);

// The power spectrum StrongestPartialHz looks at (kFramePowerSize points).
inline constexpr std::size_t kFramePowerSize = 8192;
std::vector<double> FramePower(const std::vector<std::int16_t>& samples, std::size_t at, std::size_t frame,
                               int rate);
// The strongest bin within 50 cents of `hz` in such a spectrum, in dB
// against its strongest bin at or above 60 Hz; -1000 where nothing sounds.
double PartialLevelDb(const std::vector<double>& power, int rate, double hz);
