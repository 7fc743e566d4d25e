#include "app/dialog_units.h"

#include <QFontMetrics>

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    width_ = metrics.averageCharWidth();
    height_ = metrics.height();
}
