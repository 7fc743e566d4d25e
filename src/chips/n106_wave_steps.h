#pragma once

#include <array>
#include <bit>
#include <cstdint>

// A Namco 106 channel's way through its wave for the clean output's walk:
// from each position, how long the phase takes to the next position whose
// sample differs, which position that is and its sample. An entry is worked
// out the first time the walk stands at its position and kept until the
// wave or the channel's increment changes, so that a walk through an
// unchanged wave costs a look-up and two additions per level change.
class N106WaveSteps {
public:
    static constexpr int kMaxLength = 32;

    // The time to the next change, in 1 / BandLimitedSteps::kPhases of a sample as a whole
    // part and a remainder of the increment.
    struct Step {
        std::int64_t whole = 0;
        std::uint32_t rest = 0;  // 0 to increment - 1
        std::uint8_t next = 0;   // the position it changes at
        std::int8_t sample = 0;  // and the sample there, -8 to 7
    };

    // A new wave of `length` samples (4 to kMaxLength) read from `wave` on,
    // which must hold them until the next Start; its level changes at the
    // set bits of `changes` (bit i: position i differs from the one before
    // it), at least one. `perPosition`: one position in BandLimitedSteps::kPhases of the phase's
    // units; Retime gives the phase increment a sample before the first From.
    void Start(const std::int8_t* wave, int length, std::uint32_t changes, std::int64_t perPosition) {
        wave_ = wave;
        length_ = length;
        // Two turns, so that the next change after any position lies within them.
        twoTurns_ = changes | (std::uint64_t{changes} << length);
        perPosition_ = perPosition;
        filled_ = 0;
        increment_ = 0;
    }

    // The phase moves by `increment` (above 0, below 2^32) a sample: the times follow it.
    void Retime(std::int64_t increment) {
        if (increment == increment_) return;
        increment_ = increment;
        filled_ = 0;
    }

    // The step from `position` (0 to length - 1) to the next change.
    const Step& From(int position) {
        if (!(filled_ & (1u << position))) [[unlikely]] {
            Fill(position);
        }
        return steps_[static_cast<std::size_t>(position)];
    }

private:
    void Fill(int position) {
        constexpr std::uint64_t kStop = std::uint64_t{1} << 63;  // keeps the count of zeros finite
        const int ahead = std::countr_zero((twoTurns_ >> (position + 1)) | kStop) + 1;
        int next = position + ahead;
        if (next >= length_) next -= length_;
        const std::int64_t phase = ahead * perPosition_;
        steps_[static_cast<std::size_t>(position)] = {phase / increment_,
                                                      static_cast<std::uint32_t>(phase % increment_),
                                                      static_cast<std::uint8_t>(next), wave_[next]};
        filled_ |= 1u << position;
    }

    const std::int8_t* wave_ = nullptr;
    int length_ = 0;
    std::uint64_t twoTurns_ = 0;
    std::int64_t perPosition_ = 0;
    std::int64_t increment_ = 0;
    std::uint32_t filled_ = 0;  // bit i: steps_[i] is worked out
    std::array<Step, kMaxLength> steps_{};
};
