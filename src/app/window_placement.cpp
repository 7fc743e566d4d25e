#include "app/window_placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

constexpr int kCascade = 24;

bool Fits(const QRect& where, const QRect& screen) {
    return screen.contains(where);
}

}  // namespace

QPoint PlaceBeside(const QRect& anchor, const QSize& frame, const QRect& screen, int index) {
    const QPoint step(kCascade * index, kCascade * index);
    const QPoint candidates[] = {
        QPoint(anchor.right() + 1, anchor.top()),
        QPoint(anchor.left() - frame.width(), anchor.top()),
        QPoint(anchor.left(), anchor.bottom() + 1),
        QPoint(anchor.left(), anchor.top() - frame.height()),
    };
    QPoint chosen = candidates[0];
    for (const QPoint& candidate : candidates) {
        if (Fits(QRect(candidate + step, frame), screen)) {
            chosen = candidate;
            break;
        }
    }
    chosen += step;
    // Within the screen, its top-left corner first when it is larger.
    chosen.setX(std::max(screen.left(), std::min(chosen.x(), screen.right() + 1 - frame.width())));
    chosen.setY(std::max(screen.top(), std::min(chosen.y(), screen.bottom() + 1 - frame.height())));
    return chosen;
}

void MoveBeside(QWidget& window, const QWidget& anchor, int index) {
    // A window not yet shown has no frame of its own: take the anchor's.
    const QRect outer = anchor.frameGeometry();
    const QSize frameExtra = outer.size() - anchor.geometry().size();
    const QScreen* screen = anchor.screen();
    const QRect available =
        screen != nullptr ? screen->availableGeometry() : QRect(outer.topLeft(), outer.size());
    window.move(PlaceBeside(outer, window.size() + frameExtra, available, index));
}

void ShowBeside(QWidget& window, const QWidget& anchor, int index) {
    MoveBeside(window, anchor, index);
    window.show();
    window.raise();
    window.activateWindow();
}
