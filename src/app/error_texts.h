#pragma once

#include <QString>
#include <string>

#include "playlist/open_error.h"
#include "session/recording.h"

// The reasons the program gives in its message boxes, in Japanese.
QString OpenErrorText(OpenError error);
// A system error number as a reason; the common ones in Japanese, the rest
// as the system words them.
QString SystemErrorText(int error);
// Why the sound device could not be opened, from the audio system's own
// words: the reasons a user meets (no device, a device in use, no
// permission) in Japanese, followed by those words as the detail.
QString AudioDeviceErrorText(const std::string& reason);
// The message for a file that could not be opened: its name and the reason.
QString OpenFailureMessage(const QString& path, OpenError error);
// Why a recording failed: refusing to overwrite the playing file and the common
// system errors in Japanese, with the recorder's own words as the detail.
QString RecordFailureText(const RecordResult& result);
