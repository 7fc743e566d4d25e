#pragma once

#include <cstddef>
#include <vector>

// Power spectra for tests that measure what a listener hears.

// The power of each frequency bin 0 to size / 2 of `samples` (at most `size`
// of them, the rest zeros), through a 4-term Blackman-Harris window whose
// leakage lies over 90 dB down. `size` is a power of two. Bin k is k * rate / size Hz.
std::vector<double> PowerSpectrum(const std::vector<double>& samples, std::size_t size);

// The frequency in Hz of the strongest bin at or above `lowestHz`,
// interpolated between its neighbours; 0 for silence.
double StrongestHz(const std::vector<double>& power, std::size_t size, int rate, double lowestHz);
