#pragma once

// Ctrl-C, SIGTERM and SIGHUP ask the running command to stop, so that it
// ends the normal way and cleans up after itself (extracted archives,
// unfinished recordings). A second signal ends the program at once.
void InstallInterruptHandlers();
// Whether such a signal has arrived.
bool InterruptRequested();
// The exit code that tells the shell which signal stopped the command: 128 + its number.
int InterruptExitCode();
