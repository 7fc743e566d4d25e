/*
 * Holds a level clamped to 0 through kMaximum and repaints only when it changes.
 */
#include "app/level_meter.h"

#include <QPainter>
#include <algorithm>

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {}

void LevelMeter::SetValue(int value) {
    value = std::clamp(value, 0, kMaximum);
    if (value == value_) return;
    value_ = value;
    update();
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Multiplying first keeps the fraction: width 100 at 128 gives 12800 / 255 = 50.
    painter.fillRect(QRect(0, 0, width() * value_ / kMaximum, height()), QColor(0, 255, 0));
}
