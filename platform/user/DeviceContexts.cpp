/*
 * Hands out screen device contexts made by CreateCompatibleDC(nullptr). It keeps each one not yet
 * given back in a list, and a running count of all taken. Contexts are deleted by ReleaseDC or by
 * ResetScreenDCs.
 */
#include "platform/user/DeviceContexts.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/UserTestControl.h"
#include "platform/user/WindowSystem.h"

namespace {

std::vector<HDC> screenDCsOut;
uint32_t screenDCsTaken = 0;

}  // namespace

HDC GetDC(HWND window) {
  if (window) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  screenDCsOut.push_back(dc);
  ++screenDCsTaken;
  return dc;
}

int32_t ReleaseDC(HWND window, HDC dc) {
  const auto out = std::find(screenDCsOut.begin(), screenDCsOut.end(), dc);
  // A context not in the list is neither deleted nor counted as given back, whether it was never
  // handed out or was released already.
  if (window || out == screenDCsOut.end()) return 0;
  screenDCsOut.erase(out);
  DeleteDC(dc);
  return 1;
}

uint32_t TestUserScreenDCsTaken() { return screenDCsTaken; }

uint32_t TestUserScreenDCsOut() { return static_cast<uint32_t>(screenDCsOut.size()); }

void ResetScreenDCs() {
  for (HDC dc : screenDCsOut) DeleteDC(dc);
  screenDCsOut.clear();
  screenDCsTaken = 0;
}
