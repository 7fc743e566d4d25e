#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl-C, a closed terminal) end the
// program through its normal shutdown, so the settings are written. Make it
// first thing in main: a signal that comes before Watch() waits for it.
class QuitSignals final : public QObject {
public:
    QuitSignals();
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Once the application exists: `onQuit` runs on the main thread for each signal.
    void Watch(std::function<void()> onQuit);

private:
    void Drain();

    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onQuit_;
};
