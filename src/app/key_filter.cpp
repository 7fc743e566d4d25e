#include "app/key_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include "app/texts.h"

KeyFilter::KeyFilter(CommandHandler onCommand, FastPlayHandler onFastPlay, QObject* parent)
    : QObject(parent), onCommand_(std::move(onCommand)), onFastPlay_(std::move(onFastPlay)) {}

int KeyFilter::CommandFor(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Shift) return held == Qt::ShiftModifier ? cmd::kMute : 0;
    if (key == Qt::Key_L) return held == Qt::AltModifier ? cmd::kOpen : 0;  // Alt + "l", not "L"
    if (held != Qt::NoModifier) return 0;
    switch (key) {
        case Qt::Key_Down:
            return cmd::kTenBackKey;
        case Qt::Key_Escape:
            return cmd::kExit;
        case Qt::Key_Left:
            return cmd::kPreviousSong;
        case Qt::Key_Right:
            return cmd::kNextSong;
        case Qt::Key_Up:
            return cmd::kTenAhead;
        default:
            return 0;
    }
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // Every key reaches its top-level window first and then its widgets:
    // looking at the window alone sees each press once.
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) ||
        qobject_cast<QWindow*>(watched) == nullptr) {
        return false;
    }
    // A modal dialog runs its own loop, without the accelerators.
    if (QApplication::activeModalWidget() != nullptr) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space) {
        if (!key->isAutoRepeat()) onFastPlay_(type == QEvent::KeyPress);
        return false;
    }
    if (type != QEvent::KeyPress) return false;
    if (key->key() == Qt::Key_Shift && key->isAutoRepeat()) return false;  // one toggle per press
    if (const int command = CommandFor(key->key(), key->modifiers()); command != 0) onCommand_(command);
    return false;
}
