// When the X server goes away under a running program (the user logs out, the server crashes, an
// ssh -X session drops), or refuses one of its requests (another client destroyed the program's
// window: a window manager's kill, xdotool windowclose), Xlib's own answer is exit() on whichever
// thread found out: the program's static objects are then destroyed while its other threads still
// draw with them.
#pragma once

// Makes the loss of the X display, and any error it reports, end the program at once instead:
// one line on standard error, a failure status, and no destructor run. For SDL's X11 video driver
// only, after its start: it puts in handlers of its own that would end in exit() all the same,
// and SDL and the GL driver restore whatever handler they found after the calls whose errors they
// expect, which is then this one.
void EndAtOnceWhenTheDisplayFails();
