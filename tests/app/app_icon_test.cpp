/*
 * Renders the program's icon at several sizes and samples single pixels, then parses the SVG
 * source and checks which sizes the window icon offers.
 */
#include "app/app_icon.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

namespace {

TEST(AppIcon, EverySizeShowsTheWaveOnTheDarkSquare) {
    for (const int size : {48, 256}) {
        const QImage image = SorvelIconImage(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        // Points are given on a 256-unit grid and scaled down with truncation, so one set serves
        // both sizes: (114, 110) at size 48 reads pixel (21, 20).
        const auto at = [&](double x, double y) {
            return image.pixelColor(int(x * size / 256), int(y * size / 256));
        };
        EXPECT_EQ(at(1, 1).alpha(), 0) << size;  // outside the rounded corner
        EXPECT_EQ(at(114, 110).name(), QStringLiteral("#24283b"))
            << size;  // the square between the wave's lines
        EXPECT_EQ(at(72, 72).name(), QStringLiteral("#f5a742")) << size;    // the wave's top
        EXPECT_EQ(at(211, 206).name(), QStringLiteral("#7dcfff")) << size;  // a level bar
    }
    // At 16 pixels just two points are probed: the corner must stay transparent and the middle
    // opaque.
    EXPECT_EQ(SorvelIconImage(16).pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(SorvelIconImage(16).pixelColor(8, 8).alpha(), 255);
}

TEST(AppIcon, TheSvgIsWellFormedAndTheWindowIconHasEverySize) {
    QXmlStreamReader xml(SorvelIconSvg());
    int elements = 0;
    while (!xml.atEnd()) elements += xml.readNext() == QXmlStreamReader::StartElement ? 1 : 0;
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Start tags are counted, so adding or removing a shape in the SVG changes this sum.
    EXPECT_EQ(elements, 1 + 1 + 6 + 1);  // svg, the square, the bars, the wave
    const QList<QSize> sizes = SorvelIcon().availableSizes();
    for (const int size : {16, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

}  // namespace
