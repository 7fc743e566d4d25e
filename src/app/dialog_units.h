#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Dialog units of a font: x = units * average width / 4, y = units * height / 8.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int charWidth, int charHeight) : width_(charWidth), height_(charHeight) {}

    int X(int units) const { return units * width_ / 4; }
    int Y(int units) const { return units * height_ / 8; }
    QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
    QSize Size(int w, int h) const { return QSize(X(w), Y(h)); }

private:
    int width_;
    int height_;
};
