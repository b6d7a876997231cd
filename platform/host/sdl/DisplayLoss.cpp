#include "platform/host/sdl/DisplayLoss.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs on whichever thread found the connection gone while the others go on drawing, so it
// tears nothing down; and Xlib exits the process itself should a handler return.
[[noreturn]] int DisplayLost(Display* display) {
  char line[512];
  const int length = std::snprintf(line, sizeof line,
                                   "SDL host: the connection to display \"%s\" was lost, so the "
                                   "program ends\n",
                                   XDisplayString(display));
  if (length > 0) {
    const size_t size = std::min(static_cast<size_t>(length), sizeof line - 1);
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, size);
  }
  _exit(EXIT_FAILURE);
}

}  // namespace

void EndAtOnceWhenTheDisplayIsLost() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(&DisplayLost);
}
