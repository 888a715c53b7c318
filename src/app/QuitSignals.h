#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into a normal quit of the application's event loop, so that
// aboutToQuit runs (and with it the store's termination path). The handler only writes one byte
// to a pipe; a socket notifier on the main thread reads it and calls QCoreApplication::exit(0),
// which, unlike quit(), never asks the windows to close (nobody could answer).
namespace QuitSignals {

// Installs the handlers once; later calls do nothing. Needs a QCoreApplication.
// Returns false when the pipe or a handler could not be set up.
bool install();

} // namespace QuitSignals
