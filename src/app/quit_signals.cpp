/*
 * Carries termination signals out of the signal handler into the Qt event loop through a socket
 * pair. The handler writes a byte to one end, where it waits until Watch puts a notifier on the
 * other; Drain then empties the socket and calls the callback. Without a socket pair no handler is
 * installed and Watch does nothing.
 */
#include "app/quit_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may only write to a descriptor, so it has to find one here.
volatile std::sig_atomic_t signalFd = -1;

void OnSignal(int) {
    const char byte = 1;
    if (signalFd >= 0) [[maybe_unused]]
        const auto ignored = ::write(signalFd, &byte, 1);
}

}  // namespace

QuitSignals::QuitSignals() {
    // Non-blocking, so that a full socket cannot hang the handler and the read loop in Drain ends
    // once it is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) return;
    signalFd = fds_[0];
    sigset_t quitSet;
    sigemptyset(&quitSet);
    for (const int signal : kSignals) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        sigaddset(&quitSet, signal);
    }
    // Whoever started us may have held them back until we were ready.
    sigprocmask(SIG_UNBLOCK, &quitSet, nullptr);
}

QuitSignals::~QuitSignals() {
    // The handlers go before the descriptors close, so none can write to a closed or reused
    // number.
    for (const int signal : kSignals) std::signal(signal, SIG_DFL);
    signalFd = -1;
    notifier_.reset();
    for (const int fd : fds_) {
        if (fd >= 0) ::close(fd);
    }
}

void QuitSignals::Watch(std::function<void()> onQuit) {
    if (fds_[1] < 0) return;
    onQuit_ = std::move(onQuit);
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::Drain);
}

void QuitSignals::Drain() {
    char bytes[16];
    bool any = false;
    while (::read(fds_[1], bytes, sizeof bytes) > 0) any = true;
    if (any && onQuit_) onQuit_();
}
