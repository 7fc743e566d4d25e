#pragma once

#include <QString>

#include "playlist/open_error.h"

// The reasons the program gives in its message boxes, in Japanese.
QString OpenErrorText(OpenError error);
// A system error number as a reason; the common ones in Japanese, the rest
// as the system words them.
QString SystemErrorText(int error);
// The message for a file that could not be opened: its name and the reason.
QString OpenFailureMessage(const QString& path, OpenError error);
