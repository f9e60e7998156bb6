#pragma once

class QObject;

namespace startup {

// Ends the program through the end of its event loop on SIGTERM, SIGINT and
// SIGHUP, as a logout, `timeout` or Ctrl+C sends them: the handler only
// writes the signal's number into a pipe, and a socket notifier on the GUI
// thread reads it, logs it and leaves the loop without asking to save (no
// user may be there to answer). The pipe's notifier lives under `parent`.
// False where the platform has no such signals or the pipe cannot be made.
bool quitOnTerminationSignals(QObject* parent);

} // namespace startup
