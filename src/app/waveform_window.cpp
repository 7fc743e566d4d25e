/*
 * Shows the stream's recent output as a small image that a timer rebuilds and paintEvent scales to
 * the window. Repaints between ticks reuse the stored picture and do not read the ring. The caller
 * owns the window count, which must outlive the windows.
 */
#include "app/waveform_window.h"

#include <QKeyEvent>
#include <QPainter>

#include "app/fonts.h"
#include "app/texts.h"

int WaveformRow(int s) {
    if (s < -16384 || s > 16383) return -1;
    // The division truncates towards zero: -16384 gives row 0, 16383 gives row 127, and -255 to
    // 255 all give row 64.
    return 64 + (2 * s * 64) / 32768;
}

QImage DrawWaveform(const StreamOutput::RingSamples& ring) {
    QImage image(256, 128, QImage::Format_RGB888);
    image.fill(Qt::black);
    for (int x = 0; x < 256; ++x) {
        const int row = WaveformRow(ring[static_cast<std::size_t>(x)]);
        // Image rows count from the top, so row 0 goes to y = 127.
        if (row >= 0) image.setPixelColor(x, 127 - row, QColor(0, 255, 0));
    }
    return image;
}

WaveformWindow::WaveformWindow(StreamOutput& stream, int& openWindows, QWidget* parent)
    : QWidget(parent, Qt::Window), stream_(stream), openWindows_(openWindows) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt skips clearing the background, so paintEvent must keep covering the whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QString::fromUtf8(text::kWaveform));
    setFont(PGothicFont());
    ++openWindows_;
    stream_.SetRingEnabled(true);
    picture_ = DrawWaveform(stream_.Ring());
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &WaveformWindow::Draw);
    timer_.start(50);
    resize(256, 128);  // the client area; its opener places and shows it
}

WaveformWindow::~WaveformWindow() {
    if (--openWindows_ <= 0) stream_.SetRingEnabled(false);
}

void WaveformWindow::Draw() {
    picture_ = DrawWaveform(stream_.Ring());
    update();
}

void WaveformWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), picture_);
}

void WaveformWindow::keyPressEvent(QKeyEvent* event) {
    // Esc closes this window, as it does the dialogs.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
