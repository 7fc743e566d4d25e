#pragma once

namespace chips {

// The largest output one channel produced since the meter was last read.
// Negative outputs never raise it, so a silent channel reads 0.
class PeakMeter {
public:
    void Raise(int output) {
        if (output > peak_) peak_ = output;
    }

    // The peak scaled so that `fullScale` reads 255, truncating; then starts over.
    int Take(int fullScale) {
        const int level = peak_ * 255 / fullScale;
        peak_ = 0;
        return level;
    }

private:
    int peak_ = 0;
};

}  // namespace chips
