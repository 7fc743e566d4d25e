// Writes Sorvel's icon into an icon theme folder: hicolor/scalable/apps/sorvel.svg
// and hicolor/NxN/apps/sorvel.png in the sizes desktops use.
#include <QDir>
#include <QFile>
#include <cstdio>

#include "app/app_icon.h"

// Creates the folders it needs under the theme folder, writes the SVG, then one PNG per size,
// stopping at the first failure with 1 and leaving earlier icons in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons THEME_FOLDER\n");
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[1]);
    const QString scalable = theme + QStringLiteral("/scalable/apps");
    QFile svg(scalable + QStringLiteral("/sorvel.svg"));
    // The folder has to come first, since opening a file for writing does not create its parents;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly) ||
        svg.write(SorvelIconSvg().toUtf8()) < 0) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // One arg() fills both %1 markers, so 16 gives /16x16/apps.
        const QString folder = theme + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = folder + QStringLiteral("/sorvel.png");
        if (!QDir().mkpath(folder) || !SorvelIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
