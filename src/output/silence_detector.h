#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Tells when a stream of samples has been silent for long enough: every
// sample of the last `samples` within a few steps of one level. The level
// need not be zero, since a song can stop with its output at a constant offset.
class SilenceDetector {
public:
    // The widest swing, in sample steps, that still counts as silence.
    static constexpr int kTolerance = 8;

    explicit SilenceDetector(std::int64_t samples) : needed_(std::max<std::int64_t>(samples, 1)) {}

    // Takes the next samples; true once the stream has been silent for long enough.
    bool Feed(const std::int16_t* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const int s = samples[i];
            const int low = std::min(low_, s);
            const int high = std::max(high_, s);
            if (run_ == 0 || high - low > kTolerance) {
                low_ = high_ = s;
                run_ = 1;
            } else {
                low_ = low;
                high_ = high;
                ++run_;
            }
        }
        return Silent();
    }
    bool Silent() const { return run_ >= needed_; }
    // Forgets what it has seen: a new song starts.
    void Reset() { run_ = 0; }

private:
    std::int64_t needed_;
    std::int64_t run_ = 0;
    int low_ = 0;
    int high_ = 0;
};
