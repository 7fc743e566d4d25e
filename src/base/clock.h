#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, and a sleep; the player paces
// frames with it. Tests use FakeClock so nothing really sleeps.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

class SteadyClock final : public Clock {
public:
    SteadyClock();
    std::uint32_t NowMs() override;
    void SleepMs(int ms) override;

private:
    std::int64_t startNs_;
};

// Time moves only when told to, or when someone sleeps.
class FakeClock final : public Clock {
public:
    explicit FakeClock(std::uint32_t startMs = 0) : now_(startMs) {}
    std::uint32_t NowMs() override { return now_; }
    void SleepMs(int ms) override {
        if (ms > 0) {
            now_ += static_cast<std::uint32_t>(ms);
            slept_ += static_cast<std::uint32_t>(ms);
        }
    }
    void Advance(std::uint32_t ms) { now_ += ms; }
    std::uint32_t TotalSlept() const { return slept_; }

private:
    std::uint32_t now_;
    std::uint32_t slept_ = 0;
};
