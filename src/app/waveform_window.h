#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "output/stream_output.h"

// The 256 x 128 picture of the ring's first 256 samples: a green dot per
// column on black, row 64 (from the bottom) the zero line, 256 sample units
// a row; samples beyond -16384..16383 are not drawn.
QImage DrawWaveform(const StreamOutput::RingSamples& ring);
// The row, counted from the bottom, that sample `s` is drawn in (-1: none).
int WaveformRow(int s);

// Window 112: the output waveform, 20 times a second, stretched over the
// window, which can be resized. While any is open the stream fills its ring;
// `openWindows` counts them for the whole program.
class WaveformWindow final : public QWidget {
    Q_OBJECT

public:
    WaveformWindow(StreamOutput& stream, int& openWindows, QWidget* parent);
    ~WaveformWindow() override;

    QImage Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Draw();

    StreamOutput& stream_;
    int& openWindows_;
    QImage picture_;
    QTimer timer_;
};
