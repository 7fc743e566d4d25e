#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// Sorvel's icon: a pulse wave over level bars on a dark rounded square. One
// description gives both the scalable SVG that is installed and the pixels
// of every size (the installed PNGs and the window's icon), so they agree.
QImage SorvelIconImage(int size);
QString SorvelIconSvg();
// The window icon, in the sizes window managers ask for.
QIcon SorvelIcon();
