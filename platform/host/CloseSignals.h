// SIGINT (Ctrl+C) and SIGTERM ask the program to close, on every host, as closing its main window
// does: the program then says on its way out what it still had to say (the count of a report
// that kept coming, say) and ends with its own status, where the signals' default action would
// kill it on the spot.
//
// The handler only notes the signal, on whichever thread it lands; the host's pump turns it into
// the close request once there is a main window to close, so a signal that comes while the
// program loads is not lost. A signal ignored when the program started stays ignored: a job
// started with & from a script without job control ignores SIGINT, and must not be ended by the
// Ctrl+C meant for the script's foreground. Once the close request is made, both signals have
// their former action back, so a second Ctrl+C ends a program that does not close.
#pragma once

// Catches SIGINT and SIGTERM until ReleaseCloseSignals; forgets a signal caught before.
void CatchCloseSignals();
// Gives SIGINT and SIGTERM back the action they had before CatchCloseSignals.
void ReleaseCloseSignals();
// True while a caught signal waits for the next pump to deliver it: a waiting host returns then.
bool CloseSignalWaiting();
// Turns a waiting signal into the main window's close request (HostCloseRequest).
void DeliverCloseSignal();
