#pragma once

#include <array>

namespace chips {

// A first-in first-out ring of at most `Capacity` records inside the object,
// so that queueing never allocates.
template <class Record, int Capacity>
class FixedRing {
public:
    static_assert(Capacity > 0);
    static constexpr int kCapacity = Capacity;

    // False, and the record is lost, when the ring is full.
    bool Push(const Record& record) {
        if (count_ == Capacity) return false;
        ring_[head_] = record;
        head_ = Next(head_);
        ++count_;
        return true;
    }

    bool Empty() const { return count_ == 0; }
    int Count() const { return count_; }

    // Only valid while the ring is not empty.
    const Record& Oldest() const { return ring_[tail_]; }
    void DropOldest() {
        tail_ = Next(tail_);
        --count_;
    }

    // Empties the ring and zeroes every slot.
    void Clear() {
        ring_.fill(Record{});
        head_ = tail_ = count_ = 0;
    }

private:
    static int Next(int slot) { return slot + 1 == Capacity ? 0 : slot + 1; }

    std::array<Record, Capacity> ring_{};
    int head_ = 0;  // next free slot
    int tail_ = 0;  // oldest record
    int count_ = 0;
};

}  // namespace chips
