#pragma once

#include <QObject>
#include <functional>

// Accelerator table 101 and held Space, for the whole program: each key
// press reaching any of its windows (but not a modal dialog) is looked up
// and its command run; the key still goes on to its window.
class KeyFilter final : public QObject {
public:
    using CommandHandler = std::function<void(int command)>;
    using FastPlayHandler = std::function<void(bool held)>;

    KeyFilter(CommandHandler onCommand, FastPlayHandler onFastPlay, QObject* parent = nullptr);

    // The command for a key and its modifiers, or 0.
    static int CommandFor(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CommandHandler onCommand_;
    FastPlayHandler onFastPlay_;
};
