#pragma once

#include <QString>
#include <QStringList>

// The file named on the command line: the arguments after the program name
// as one line (at most 255 characters), without the enclosing double quotes
// when it starts with one. Empty when there is none.
QString CommandLineFile(const QStringList& arguments);
