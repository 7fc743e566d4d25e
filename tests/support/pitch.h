#pragma once

#include <cstddef>
#include <vector>

// Fundamental frequency in hertz from the rising crossings of the signal's
// mean, with the crossing instants interpolated between samples; 0 when the
// signal crosses fewer than twice.
inline double MeasureHz(const std::vector<int>& s, int rate = 44100) {
    if (s.empty()) return 0;
    double mean = 0;
    for (int v : s) mean += v;
    mean /= static_cast<double>(s.size());
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const double a = s[i - 1] - mean;
        const double b = s[i] - mean;
        if (a < 0 && b >= 0) {
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * static_cast<double>(rate) / (last - first);
}
