/*
 * Builds 9-point fonts from ordered family lists: Qt prefers the first installed family and turns
 * to later ones for glyphs it lacks.
 */
#include "app/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QFont Font(const QStringList& families) {
    QFont font;
    font.setFamilies(families);
    font.setPointSize(9);
    return font;
}

}  // namespace

QFont PGothicFont() {
    return Font({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                 QStringLiteral("Noto Sans CJK JP")});
}

QFont GothicFont() {
    // IPAGothic is named, not looked for by fixedPitch(): it reports false.
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QFont font = Font({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"), fixed});
    // Steers Qt towards a typewriter face if none of the families is found.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}
