#include "app/file_dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

void PrepareFileDialog(QFileDialog& dialog) {
    QSize size(760, 480);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    dialog.resize(size);
}
