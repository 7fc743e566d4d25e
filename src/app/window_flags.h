#pragma once

#include <Qt>

// A dialog of fixed size: caption, system menu and close box, but no
// maximise box (its content would only sit in a corner) and no help button.
// Without CustomizeWindowHint X11 window managers get the default buttons.
inline constexpr Qt::WindowFlags kFixedDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                     Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                     Qt::WindowCloseButtonHint;
