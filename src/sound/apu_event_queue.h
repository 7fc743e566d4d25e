#pragma once

#include <array>
#include <cstdint>

// One register write for one APU channel, decoded when the CPU made it and
// applied when the channel's sample clock passes its stamp.
struct ApuEvent {
    std::uint32_t stamp = 0;   // device time: CPU cycles << 8
    std::int32_t decoded = 0;  // volume, sweep, length, linear load, flag, five-step bit or step rate
    std::uint8_t kind = 0;     // which register, numbered per channel
    std::uint8_t value = 0;    // the byte written
    std::uint8_t duty = 0;     // pulse $4000/$4004 only: high steps out of 8
};

// A fixed ring of waiting events for one channel; nothing is allocated.
class ApuEventQueue {
public:
    static constexpr int kCapacity = 3000;

    // False, and the event is lost, when the ring is full.
    bool Push(const ApuEvent& event) {
        if (count_ == kCapacity) return false;
        ring_[head_] = event;
        head_ = (head_ + 1) % kCapacity;
        ++count_;
        return true;
    }

    // Removes and returns the oldest event if it is due before `clock`
    // (raw unsigned comparison, so stamps past a wrap count as due), else null.
    // The pointer stays valid until the next Push.
    const ApuEvent* PopDue(std::uint32_t clock) {
        if (count_ == 0 || ring_[tail_].stamp >= clock) return nullptr;
        const ApuEvent* event = &ring_[tail_];
        tail_ = (tail_ + 1) % kCapacity;
        --count_;
        return event;
    }

    // End of a block: whatever is still waiting becomes due at the next sample.
    void MakeAllDue() {
        for (int i = 0, slot = tail_; i < count_; ++i, slot = (slot + 1) % kCapacity) {
            ring_[slot].stamp = 0;
        }
    }

    void Clear() {
        ring_.fill(ApuEvent{});
        head_ = tail_ = count_ = 0;
    }

    int Count() const { return count_; }
    // The oldest waiting event's stamp; only meaningful when Count() > 0.
    std::uint32_t OldestStamp() const { return ring_[tail_].stamp; }

private:
    std::array<ApuEvent, kCapacity> ring_{};
    int head_ = 0;
    int tail_ = 0;
    int count_ = 0;
};
