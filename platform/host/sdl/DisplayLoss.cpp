#include "platform/host/sdl/DisplayLoss.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/TerminalText.h"
#include "platform/host/Environment.h"

namespace {

// The handlers run on whichever thread met the trouble while the others go on drawing, so they
// tear nothing down, and they make their line on the stack: the display's name, which comes from
// the environment and is made fit for a terminal, is made when they are put in.
char displayShown[kLongestShownMessage + 64];

// Writes the line and ends the process. Xlib exits the process itself should a handler return.
[[noreturn]] __attribute__((format(printf, 1, 2))) void EndSaying(const char* format, ...) {
  char line[sizeof displayShown + 512];
  va_list values;
  va_start(values, format);
  const int length = std::vsnprintf(line, sizeof line, format, values);
  va_end(values);
  if (length > 0) {
    const size_t size = std::min(static_cast<size_t>(length), sizeof line - 1);
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, size);
  }
  _exit(EXIT_FAILURE);
}

[[noreturn]] int DisplayLost(Display*) {
  EndSaying("SDL host: the connection to display \"%s\" was lost, so the program ends\n",
            displayShown);
}

// The error may be met on any thread, long after the request that caused it, so it is named with
// that request's codes. XGetErrorText sends nothing to the server: it reads the error database and
// the extensions' own tables.
[[noreturn]] int ErrorReported(Display* display, XErrorEvent* error) {
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  EndSaying("SDL host: display \"%s\" reported X error %s for request %d.%d, so the program ends\n",
            displayShown, text, error->request_code, error->minor_code);
}

}  // namespace

void EndAtOnceWhenTheDisplayFails() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  const char* name = EnvironmentValue("DISPLAY");
  std::snprintf(displayShown, sizeof displayShown, "%s", TerminalText(name ? name : "").c_str());
  XSetIOErrorHandler(&DisplayLost);
  XSetErrorHandler(&ErrorReported);
}
