#pragma once

#include <array>
#include <climits>

// The DPCM levels the triangle hears through a stretch of the clean output
// (its loudness follows them): the level at the start, then each change and
// the sample of the stretch it is heard from. The DPCM notes the level it
// ends each sample at; the triangle, which runs after it, reads them in order.
class ApuDpcmLevels {
public:
    // The most samples a stretch has.
    static constexpr int kMostSamples = 1024;

    void Start(int level) {
        count_ = cursor_ = 0;
        noted_ = heard_ = level;
        changes_[0].sample = INT_MAX;
    }

    // The DPCM ended sample `sample` at `level`: heard from the next one on.
    // Each sample at most once, in order.
    void Ended(int sample, int level) {
        if (level == noted_) return;
        changes_[static_cast<std::size_t>(count_++)] = {sample + 1, level};
        changes_[static_cast<std::size_t>(count_)].sample = INT_MAX;
        noted_ = level;
    }

private:
    struct Change {
        int sample;
        int level;
    };

public:
    // Ended for a loop over many samples, with the count and the level
    // last noted held in registers: Write() starts it, Wrote(writer) ends
    // it, and nothing else notes in between.
    class Writer {
    public:
        void Ended(int sample, int level) {
            if (level == noted_) return;
            *next_++ = {sample + 1, level};
            noted_ = level;
        }

    private:
        friend class ApuDpcmLevels;
        Writer(Change* next, int noted) : next_(next), noted_(noted) {}
        Change* next_;
        int noted_;
    };
    Writer Write() { return {changes_.data() + count_, noted_}; }
    void Wrote(const Writer& writer) {
        count_ = static_cast<int>(writer.next_ - changes_.data());
        changes_[static_cast<std::size_t>(count_)].sample = INT_MAX;
        noted_ = writer.noted_;
    }

    // TakeNext and NextChange for a loop over many changes, with the place
    // held in registers: Read() starts it, Took(reader) ends it, and nothing
    // else reads in between.
    class Reader {
    public:
        // (The changes end in one at INT_MAX, never taken.)
        int NextChange() const { return next_->sample; }
        int TakeNext() { return (next_++)->level; }

    private:
        friend class ApuDpcmLevels;
        explicit Reader(const Change* next) : next_(next) {}
        const Change* next_;
    };
    Reader Read() const { return Reader(changes_.data() + cursor_); }
    void Took(const Reader& reader) {
        const int cursor = static_cast<int>(reader.next_ - changes_.data());
        if (cursor > cursor_) heard_ = changes_[static_cast<std::size_t>(cursor - 1)].level;
        cursor_ = cursor;
    }

    // The level heard at `sample`; `sample` never falls from one call to the next.
    int At(int sample) {
        while (cursor_ < count_ && changes_[static_cast<std::size_t>(cursor_)].sample <= sample) {
            heard_ = changes_[static_cast<std::size_t>(cursor_++)].level;
        }
        return heard_;
    }

    // The level of the next change (there is one), which is heard from then on.
    int TakeNext() {
        heard_ = changes_[static_cast<std::size_t>(cursor_++)].level;
        return heard_;
    }

    // The first sample after the last one asked for where the level changes; INT_MAX for none.
    int NextChange() const {
        return cursor_ < count_ ? changes_[static_cast<std::size_t>(cursor_)].sample : INT_MAX;
    }

private:
    // A change for every sample, and after the last an end at INT_MAX.
    std::array<Change, kMostSamples + 2> changes_{Change{INT_MAX, 0}};
    int count_ = 0;
    int cursor_ = 0;
    int noted_ = 0;  // the level last noted
    int heard_ = 0;  // the level At last gave
};
