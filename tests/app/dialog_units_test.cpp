/*
 * Checks the conversion from dialog units to pixels against hand-worked numbers, and the font
 * lists that the conversion depends on for Japanese text.
 */
#include "app/dialog_units.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QStringList>

#include "app/fonts.h"

namespace {

TEST(DialogUnitsTest, ConvertWithAQuarterWidthAndAnEighthHeight) {
    // With a 6 by 13 base, x is 5 * 6 / 4 = 7.5, cut to 7, and y is 20 * 13 / 8 = 32.5, cut to 32:
    // fractions are dropped, not rounded.
    const DialogUnits du(6, 13);
    EXPECT_EQ(du.Rect(5, 20, 35, 8), QRect(7, 32, 52, 13));
    EXPECT_EQ(du.Size(245, 79), QSize(367, 128));
}

TEST(DialogUnitsTest, TheFourKanjiLabelsFitTheirWidth) {
    const QFont font = PGothicFont();
    const DialogUnits du(font);
    EXPECT_GE(du.X(28), QFontMetrics(font).horizontalAdvance(QString::fromUtf8("演奏時間")));
}

TEST(Fonts, JapaneseFacesAreListedWithTheirStandIns) {
    EXPECT_EQ(PGothicFont().families(),
              QStringList({QString::fromUtf8("ＭＳ Ｐゴシック"), "IPAPGothic", "Noto Sans CJK JP"}));
    const QStringList fixed = GothicFont().families();
    ASSERT_EQ(fixed.size(), 3);
    EXPECT_EQ(fixed[0], QString::fromUtf8("ＭＳ ゴシック"));
    EXPECT_EQ(fixed[1], "IPAGothic");
    EXPECT_EQ(PGothicFont().pointSize(), 9);
}

}  // namespace
