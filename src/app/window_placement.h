#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window of outer size `frame` goes when opened from the window
// whose outer rectangle is `anchor`: beside it on the right, else on the
// left, else below, else above, and always within `screen`. The `index`-th
// window of a kind already open is moved a step further down and right, so
// that none hides another exactly.
QPoint PlaceBeside(const QRect& anchor, const QSize& frame, const QRect& screen, int index);

// Moves a window not yet shown beside `anchor` (see PlaceBeside); a modal
// dialog's exec() then shows it there.
void MoveBeside(QWidget& window, const QWidget& anchor, int index);
// Moves `window` beside `anchor`, shows it and gives it the focus, with or
// without a window manager.
void ShowBeside(QWidget& window, const QWidget& anchor, int index);
