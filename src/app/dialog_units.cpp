#include "app/dialog_units.h"

#include <QFontMetrics>

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded, as Windows takes a
    // dialog font's; the font's own average (6 px for IPAPGothic at 9 pt
    // against 7) leaves the four-kanji labels a character short.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    width_ = (letters / 26 + 1) / 2;
    height_ = metrics.height();
}
