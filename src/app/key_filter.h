#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Accelerator table 101 and held Space, for the whole program: each key
// press reaching any of its windows is looked up and its command run; the
// key still goes on to its window. Keys belong to someone else, and fire
// nothing, while a modal dialog or a menu is open and while the menu bar is
// worked from the keyboard; single keys fire nothing while a text field has
// the focus; Esc ends the program only from the main window (the other
// windows close themselves on it).
class KeyFilter final : public QObject {
public:
    using CommandHandler = std::function<void(int command)>;
    using FastPlayHandler = std::function<void(bool held)>;

    KeyFilter(const QWidget* mainWindow, CommandHandler onCommand, FastPlayHandler onFastPlay,
              QObject* parent = nullptr);

    // The command for a key and its modifiers, or 0.
    static int CommandFor(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QWidget* mainWindow_;
    CommandHandler onCommand_;
    FastPlayHandler onFastPlay_;
};
