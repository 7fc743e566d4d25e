/*
 * Picks a spot for a new window next to its anchor and moves it there. PlaceBeside works on plain
 * rectangles, while MoveBeside gathers the sizes and screen area from the live widgets. A free
 * spot that fits is taken first; failing that, a stepped position is clamped to the screen.
 */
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

QPoint PlaceBeside(const QRect& anchor, const QSize& frame, const QRect& screen, int index,
                   const std::vector<QRect>& occupied) {
    // Left and right must stay at indexes 0 and 1, since the search below tells the sides apart by
    // side < 2. QRect::right() is the last column inside: an anchor at x = 100, 200 wide, has
    // right() = 299, so the window starts at 300.
    const QPoint candidates[] = {
        QPoint(anchor.right() + 1, anchor.top()),
        QPoint(anchor.left() - frame.width(), anchor.top()),
        QPoint(anchor.left(), anchor.bottom() + 1),
        QPoint(anchor.left(), anchor.top() - frame.height()),
    };
    const auto clear = [&](const QPoint& at) {
        const QRect where(at, frame);
        if (!Fits(where, screen) || where.intersects(anchor)) return false;
        return std::none_of(occupied.begin(), occupied.end(),
                            [&](const QRect& other) { return where.intersects(other); });
    };
    // Each side first where it starts, then after each open window: below
    // it on the left and right, beside it above and below.
    for (std::size_t side = 0; side < std::size(candidates); ++side) {
        const QPoint start = candidates[side];
        if (clear(start)) return start;
        for (const QRect& other : occupied) {
            const QPoint after =
                side < 2 ? QPoint(start.x(), other.bottom() + 1) : QPoint(other.right() + 1, start.y());
            if (clear(after)) return after;
        }
    }
    const QPoint step(kCascade * index, kCascade * index);
    // If no side fits with the step added, the right side stays chosen and the clamp pulls it in.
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
    // On a screen from 0 to 1079, a frame 300 high starts at 780 at the latest; one 1200 high
    // gives -120, which max raises to 0.
    chosen.setY(std::max(screen.top(), std::min(chosen.y(), screen.bottom() + 1 - frame.height())));
    return chosen;
}

void MoveBeside(QWidget& window, const QWidget& anchor, int index, const std::vector<QRect>& occupied) {
    // A window not yet shown has no frame of its own: take the anchor's.
    const QRect outer = anchor.frameGeometry();
    // An anchor of 400 x 300 with an outer size of 410 x 330 adds 10 x 30 to the new window's
    // size.
    const QSize frameExtra = outer.size() - anchor.geometry().size();
    const QScreen* screen = anchor.screen();
    const QRect available =
        screen != nullptr ? screen->availableGeometry() : QRect(outer.topLeft(), outer.size());
    window.move(PlaceBeside(outer, window.size() + frameExtra, available, index, occupied));
}

void ShowBeside(QWidget& window, const QWidget& anchor, int index, const std::vector<QRect>& occupied) {
    // Moving comes before showing so that the window does not first appear elsewhere.
    MoveBeside(window, anchor, index, occupied);
    window.show();
    window.raise();
    window.activateWindow();
}
