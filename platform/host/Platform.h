// Starting and ending the platform: chooses and starts the host, offers the built-in modules
// (DirectDraw, DirectInput, ...) to LoadLibraryA and catches SIGINT and SIGTERM as requests to
// close (CloseSignals.h).
#pragma once

class Host;

// False, with the reason in one line on standard error, when no host starts: the one ORVALIS_HOST
// names is unknown or cannot run here, or the one chosen fails (a display is named that cannot be
// reached, say). Calling it again while started does nothing and answers True.
bool PlatformStartup();
// Stops the host; the program's windows stay as the program left them.
void PlatformShutdown();
// The running host, null before start-up.
Host* PlatformHost();
