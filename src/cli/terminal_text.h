#pragma once

#include <cstdio>
#include <string>

// Whether the stream is a terminal (escape codes and redrawn lines are for
// terminals only; a pipe or file gets plain lines).
bool IsTerminal(std::FILE* stream);
// The terminal's width in columns; 80 when it does not say.
int TerminalColumns(std::FILE* stream);
// The columns UTF-8 text takes on screen, wide (East Asian) characters as two.
int TextColumns(const std::string& text);
// The UTF-8 text cut to at most `columns` columns on screen, counting wide
// (East Asian) characters as two.
std::string FitColumns(const std::string& text, int columns);
// "m:ss", or "h:mm:ss" from an hour on; negative values count as 0.
std::string ClockText(int milliseconds);
