#pragma once

#include <QWidget>

// A channel level meter: a pure green bar on black, 0 to 255.
class LevelMeter final : public QWidget {
public:
    static constexpr int kMaximum = 255;

    explicit LevelMeter(QWidget* parent = nullptr);
    void SetValue(int value);
    int Value() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_ = 0;
};
