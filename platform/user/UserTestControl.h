// Test and shut-down control of the window system.
#pragma once

#include <cstdint>

// Destroys every window, forgets the registered classes, empties the queue and puts input,
// activation, the kept frame, the display mode and the screen's device contexts back to their
// start.
void ResetWindowSystem();

// Screen device contexts GetDC has handed out since the last reset, and those of them not
// given back yet.
uint32_t TestUserScreenDCsTaken();
uint32_t TestUserScreenDCsOut();
