#include "cli/interrupt.h"

#include <csignal>

namespace {

// A signal handler can reach nothing but a flag of this type: the signal that came, or 0.
volatile std::sig_atomic_t interrupted = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int signal) {
    if (interrupted != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    interrupted = signal;
}

}  // namespace

void InstallInterruptHandlers() {
    for (const int signal : kSignals) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

bool InterruptRequested() {
    return interrupted != 0;
}

int InterruptExitCode() {
    return 128 + (interrupted != 0 ? static_cast<int>(interrupted) : SIGINT);
}
