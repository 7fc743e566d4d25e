#pragma once

#include <QString>
#include <QStringList>

// The file named on the command line, from the arguments after the program
// name. Their whole line (at most 255 characters, without the enclosing
// double quotes when it starts with one) when it names a file, so a path
// with spaces may come unquoted; else the first argument. Empty when there
// is none.
QString CommandLineFile(const QStringList& arguments);

// What the command line asks of the program before any window opens.
enum class CommandLineRequest { Run, Help, Version };
CommandLineRequest RequestOf(int argc, char** argv);

// The texts printed for --help and --version.
QString UsageText();
QString VersionText();
