// Device contexts the window system hands out. Only the screen has one here: windows show what
// DirectDraw presents, not GDI drawing of their own. What the screen's context is good for is
// what every context of the screen shares, the system palette.
#pragma once

#include <cstdint>

#include "platform/kernel/WinTypes.h"

// The screen's device context for window nil; nil for a window, which has none of its own.
// Each one taken is given back with ReleaseDC.
HDC GetDC(HWND window);
// 1 when dc was handed out by GetDC for this window and is now given back, else 0.
int32_t ReleaseDC(HWND window, HDC dc);
