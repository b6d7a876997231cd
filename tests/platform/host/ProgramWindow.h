// What the end-to-end tests look for on an X server: the window a program they started shows.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>

// The viewable top-level window the process with this id shows (SDL names its windows' owners);
// None when there is none.
inline Window WindowOf(Display* display, pid_t pid) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  if (pidAtom == None) return None;
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = None;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
      XWindowAttributes attributes{};
      if (items == 1 && format == 32 && *reinterpret_cast<unsigned long*>(data) ==
                                            static_cast<unsigned long>(pid) &&
          XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found = children[i];
      XFree(data);
    }
  }
  if (children) XFree(children);
  return found;
}

// Windows may go while they are looked at; such a request fails quietly instead of ending the
// test.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }
