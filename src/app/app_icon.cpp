/*
 * Draws one fixed design in two ways from the same constants: SorvelIconImage paints it with
 * QPainter at a given pixel size, and SorvelIconSvg writes it as SVG text. Both work on the
 * 256-unit grid and lay down the background, then the bars, then the wave, so later shapes cover
 * earlier ones. SorvelIcon gathers painted sizes into one QIcon. Shapes and colours change in the
 * constants, but the drawing order and the stroke's caps and joins are set in both functions and
 * have to be changed together.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <array>

namespace {

// The design on a 256-unit square.
constexpr double kGrid = 256;
// A margin of 16 units stays clear on all sides: 16 + 224 = 240, which is 16 short of the grid's
// 256.
constexpr QRectF kBackground{16, 16, 224, 224};
constexpr double kCorner = 48;
constexpr const char* kBackgroundColor = "#24283b";
constexpr const char* kWaveColor = "#f5a742";
constexpr const char* kBarColor = "#7dcfff";
constexpr double kWaveWidth = 18;
constexpr std::array<QPointF, 10> kWave = {{{44, 150},
                                            {44, 72},
                                            {100, 72},
                                            {100, 150},
                                            {128, 150},
                                            {128, 72},
                                            {156, 72},
                                            {156, 150},
                                            {212, 150},
                                            {212, 72}}};
// Level bars along the bottom: x, height.
constexpr std::array<std::pair<double, double>, 6> kBars = {
    {{52, 20}, {82, 32}, {112, 14}, {142, 26}, {172, 36}, {202, 18}}};
constexpr double kBarWidth = 18;
// The bars stand on this y and grow upward, since y runs down: a height of 20 puts the top at 212
// - 20 = 192.
constexpr double kBarBase = 212;

// The 'g' format drops trailing zeros, so 224.0 is written as "224".
QString Number(double value) {
    return QString::number(value, 'g', 6);
}

}  // namespace

QImage SorvelIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the corners outside the rounded square must be
    // cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are grid units: at size 64 the factor is 0.25 and the 18-unit wave
    // is 4.5 pixels wide.
    painter.scale(size / kGrid, size / kGrid);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kBackgroundColor));
    painter.drawRoundedRect(kBackground, kCorner, kCorner);
    painter.setBrush(QColor(kBarColor));
    for (const auto& [x, height] : kBars) painter.drawRect(QRectF(x, kBarBase - height, kBarWidth, height));
    // Square caps run half the width past the ends, so the wave starts at y 150 + 9 = 159.
    QPen wave{QColor(kWaveColor), kWaveWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin};
    painter.setPen(wave);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(kWave.data(), static_cast<int>(kWave.size()));
    return image;
}

QString SorvelIconSvg() {
    QString svg =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
            .arg(Number(kGrid));
    svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"/>\n")
               .arg(Number(kBackground.x()), Number(kBackground.y()), Number(kBackground.width()),
                    Number(kBackground.height()), Number(kCorner), QString::fromLatin1(kBackgroundColor));
    for (const auto& [x, height] : kBars) {
        svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
                   .arg(Number(x), Number(kBarBase - height), Number(kBarWidth), Number(height),
                        QString::fromLatin1(kBarColor));
    }
    QString points;
    for (const QPointF& p : kWave) points += QStringLiteral("%1,%2 ").arg(Number(p.x()), Number(p.y()));
    svg += QStringLiteral(
               "  <polyline points=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"%3\" "
               "stroke-linecap=\"square\" stroke-linejoin=\"miter\"/>\n")
               .arg(points.trimmed(), QString::fromLatin1(kWaveColor), Number(kWaveWidth));
    svg += QStringLiteral("</svg>\n");
    return svg;
}

QIcon SorvelIcon() {
    QIcon icon;
    // Each size is painted from the shapes, not shrunk from a larger image. QPixmap needs a
    // running QGuiApplication, so call this after it exists.
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(SorvelIconImage(size)));
    return icon;
}
