#include "app/command_line.h"

QString CommandLineFile(const QStringList& arguments) {
    QString line = arguments.mid(1).join(QLatin1Char(' ')).left(255);
    if (line.startsWith(QLatin1Char('"'))) line = line.mid(1, line.size() - 2);
    return line;
}
