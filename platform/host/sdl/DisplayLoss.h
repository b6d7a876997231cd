// When the X server goes away under a running program (the user logs out, the server crashes, an
// ssh -X session drops), Xlib's own answer is exit() on whichever thread found out: the program's
// static objects are then destroyed while its other threads still draw with them.
#pragma once

// Makes the loss of the X display end the program at once instead: one line on standard error,
// a failure status, and no destructor run. For SDL's X11 video driver only, after its start,
// which puts in a handler of its own that would end in exit() all the same.
void EndAtOnceWhenTheDisplayIsLost();
