#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

// Where a window of outer size `frame` goes when opened from the window
// whose outer rectangle is `anchor`: beside it on the right, else on the
// left, else below, else above, and always within `screen`, clear of the
// windows already open (`occupied`): on a side that holds one, after it.
// Where no such place is left, the `index`-th window is moved a step further
// down and right from the first side that fits, so that none hides another
// exactly.
QPoint PlaceBeside(const QRect& anchor, const QSize& frame, const QRect& screen, int index,
                   const std::vector<QRect>& occupied = {});

// Moves a window not yet shown beside `anchor` (see PlaceBeside); a modal
// dialog's exec() then shows it there.
void MoveBeside(QWidget& window, const QWidget& anchor, int index, const std::vector<QRect>& occupied = {});
// Moves `window` beside `anchor`, shows it and gives it the focus, with or
// without a window manager.
void ShowBeside(QWidget& window, const QWidget& anchor, int index, const std::vector<QRect>& occupied = {});
