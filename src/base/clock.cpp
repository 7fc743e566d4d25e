/*
 * Measures time from construction on the steady clock, which changes to the system time do not
 * affect.
 */
#include "base/clock.h"

#include <chrono>
#include <thread>

namespace {
std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

SteadyClock::SteadyClock() : startNs_(SteadyNs()) {}

std::uint32_t SteadyClock::NowMs() {
    // The cast wraps after 2^32 ms, about 49.7 days; unsigned subtraction still gives correct
    // shorter intervals across the wrap.
    return static_cast<std::uint32_t>((SteadyNs() - startNs_) / 1000000);
}

void SteadyClock::SleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
