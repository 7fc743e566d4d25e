#include "app/key_filter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include "app/texts.h"

namespace {

// A modal dialog runs its own loop, an open menu and the menu bar in
// keyboard mode (an item lit, after Alt or after leaving a menu sideways)
// take the arrows and Esc for themselves.
bool KeysTakenElsewhere() {
    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr)
        return true;
    const auto* bar = qobject_cast<const QMenuBar*>(QApplication::focusWidget());
    return bar != nullptr && bar->activeAction() != nullptr;
}

// Shift, Space and the arrows are part of typing there.
bool TypingInTextField() {
    const QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return false;
    if (const auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable();
    return qobject_cast<const QLineEdit*>(focus) != nullptr ||
           qobject_cast<const QTextEdit*>(focus) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(focus) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

}  // namespace

KeyFilter::KeyFilter(const QWidget* mainWindow, CommandHandler onCommand, FastPlayHandler onFastPlay,
                     QObject* parent)
    : QObject(parent),
      mainWindow_(mainWindow),
      onCommand_(std::move(onCommand)),
      onFastPlay_(std::move(onFastPlay)) {}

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
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Shift)) return false;
    // Letting go of Space always ends fast play, wherever the key went meanwhile.
    if (type == QEvent::KeyRelease) {
        if (key->key() == Qt::Key_Space) onFastPlay_(false);
        return false;
    }
    if (KeysTakenElsewhere()) return false;
    if (key->key() == Qt::Key_Space) {
        if (!TypingInTextField()) onFastPlay_(true);
        return false;
    }
    const int command = CommandFor(key->key(), key->modifiers());
    if (command == 0) return false;
    if (command != cmd::kOpen && TypingInTextField()) return false;  // Alt+L is no typing
    if (command == cmd::kExit && (mainWindow_ == nullptr || watched != mainWindow_->windowHandle()))
        return false;
    onCommand_(command);
    return false;
}
