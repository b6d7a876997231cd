/*
 * Implements the program's single message queue as module state: a deque of posted messages, a
 * one-slot pending quit, and paint requests derived on demand from each window's update flag.
 * PeekMessageA is the one retrieval path. It looks at posted messages, then the quit, then lets
 * the installed EventSource deliver host events (which may post more) and looks again, and last
 * synthesizes WM_PAINT. GetMessageA, WaitMessage and WaitMessageOrNextTick loop on PeekMessageA
 * and block in the event source or sleep between tries. Sending and dispatching bypass the queue
 * and call the window procedure directly.
 */
#include "platform/user/MessageQueue.h"

#include <chrono>
#include <deque>
#include <thread>

#include "platform/kernel/Clock.h"
#include "platform/user/Cursor.h"
#include "platform/user/Keyboard.h"
#include "platform/user/Screen.h"
#include "platform/user/WindowSystem.h"

namespace {

// Posted messages in arrival order; retrieval takes the first one that matches the filters, which
// need not be the front.
std::deque<MSG> posted;
// Quit is a flag rather than a queued message, so a second PostQuitMessage only replaces the exit
// code, and the quit is seen only when no matching posted message is waiting.
bool quitPending = false;
int32_t quitCode = 0;
EventSource* eventSource = nullptr;

// Upper bound on one wait in the event source, so GetMessageA looks at the queue again at least
// this often even when nothing arrives.
constexpr uint32_t kWaitSliceMs = 100;

// An empty range (both bounds zero) lets every message through.
bool InFilter(UINT message, UINT filterMin, UINT filterMax) {
  return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
  // With a window filter, messages for the window's descendants also match, while thread messages
  // (null hwnd) do not, since IsChild finds no record for a null handle.
  if (window && message.hwnd != window && !IsChild(window, message.hwnd)) return false;
  return InFilter(message.message, filterMin, filterMax);
}

MSG Stamped(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Each message carries the tick count and cursor position of the moment it is made, not of when
  // it is retrieved.
  MSG result{window, message, wParam, lParam, GetTickCount(), {}};
  GetCursorPos(&result.pt);
  return result;
}

bool TakePosted(MSG* out, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  for (auto it = posted.begin(); it != posted.end(); ++it) {
    if (!Matches(*it, window, filterMin, filterMax)) continue;
    *out = *it;
    // Erasing invalidates the iterator, which is why the function returns right after.
    if (removeFlags & PM_REMOVE) posted.erase(it);
    return true;
  }
  return false;
}

bool TakeQuit(MSG* out, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  // The quit has no window, so any window filter skips it; with PM_NOREMOVE it stays pending for
  // the next call.
  if (!quitPending || window || !InFilter(WM_QUIT, filterMin, filterMax)) return false;
  *out = Stamped(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0);
  if (removeFlags & PM_REMOVE) quitPending = false;
  return true;
}

// Paint requests come last and stay until the window validates itself.
HWND FindPaintWindow(HWND window) {
  // AllWindows is in handle order, which is creation order, so the earliest-created visible window
  // with an update area is painted first.
  for (HWND candidate : AllWindows()) {
    const WindowRecord* record = FindWindowRecord(candidate);
    if (!record->hasUpdate || !IsWindowVisible(candidate)) continue;
    if (window && candidate != window && !IsChild(window, candidate)) continue;
    return candidate;
  }
  return nullptr;
}

bool TakePaint(MSG* out, HWND window, UINT filterMin, UINT filterMax) {
  if (!InFilter(WM_PAINT, filterMin, filterMax)) return false;
  HWND target = FindPaintWindow(window);
  if (!target) return false;
  *out = Stamped(target, WM_PAINT, 0, 0);
  return true;
}

void WaitForEvents() {
  // Without an event source there is nothing to block on, so the waiting loops poll with a 1 ms
  // sleep.
  if (eventSource)
    eventSource->Wait(kWaitSliceMs);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const WindowRecord* record = FindWindowRecord(window);
  // An unknown handle gets 0, with the last error set by FindWindowRecord.
  if (!record) return 0;
  return CallWindowProcA(record->procedure, window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window is accepted as a thread message; a handle of a window that is gone is refused.
  if (window && !IsWindow(window)) return FALSE;
  posted.push_back(Stamped(window, message, wParam, lParam));
  return TRUE;
}

void PostQuitMessage(int32_t exitCode) {
  quitPending = true;
  quitCode = exitCode;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!message) return FALSE;
  // A frame whose pixels were still being drawn is shown as soon as they are.
  ScreenPresentIfReady();
  if (TakePosted(message, window, filterMin, filterMax, removeFlags)) return TRUE;
  if (TakeQuit(message, window, filterMin, filterMax, removeFlags)) return TRUE;
  // Host events are pumped only after the queued messages and the quit have been looked at, so
  // they cannot overtake them; Pump may post into the queue, hence the second look.
  if (eventSource) {
    eventSource->Pump();
    if (TakePosted(message, window, filterMin, filterMax, removeFlags)) return TRUE;
    if (TakeQuit(message, window, filterMin, filterMax, removeFlags)) return TRUE;
  }
  return TakePaint(message, window, filterMin, filterMax) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  // An invalid window filter returns -1 at once instead of waiting for messages that window can
  // never get.
  if (!message || (window && !IsWindow(window))) return -1;
  while (!PeekMessageA(message, window, filterMin, filterMax, PM_REMOVE)) WaitForEvents();
  return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
  MSG ignored;
  while (!PeekMessageA(&ignored, nullptr, 0, 0, PM_NOREMOVE)) WaitForEvents();
  return TRUE;
}

BOOL WaitMessageOrNextTick() {
  // Under a manual clock, waiting would never see a tick come.
  if (ManualClock()) return TRUE;
  // The tick to wait for is read once: a tick between reading the count and reading when the
  // next one falls would aim the wait at the tick after.
  const auto nextTick = NextTickCountTime();
  MSG ignored;
  // The loop stops on a waiting message or once the deadline has passed; the event source may
  // return early, so both are checked again each round.
  while (!PeekMessageA(&ignored, nullptr, 0, 0, PM_NOREMOVE) &&
         std::chrono::steady_clock::now() < nextTick) {
    if (eventSource)
      eventSource->WaitUntil(nextTick);
    else
      std::this_thread::sleep_until(nextTick);
  }
  return TRUE;
}

BOOL TranslateMessage(const MSG* message) {
  if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN))
    return FALSE;
  const auto key = static_cast<int32_t>(message->wParam);
  // GetKeyState's sign marks a held key and its low bit a toggled one, and Shift and Caps Lock
  // cancel each other: letters are upper case when exactly one is in effect. Example: 'Q' with
  // Caps Lock on and Shift held gives 'q'.
  const bool shifted = (GetKeyState(VK_SHIFT) < 0) != ((GetKeyState(VK_CAPITAL) & 1) != 0);
  char character = 0;
  // Only letters, digits, space, Enter, Backspace, Tab and Escape give a character; for the
  // non-letters the virtual-key code is used as the character as it is, so shifted digits stay
  // digits.
  if (key >= 'A' && key <= 'Z')
    character = static_cast<char>(shifted ? key : key - 'A' + 'a');
  else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_BACK ||
           key == VK_TAB || key == VK_ESCAPE)
    character = static_cast<char>(key);
  if (!character) return FALSE;
  // The character goes to the back of the queue with the key message's lParam, so it is retrieved
  // after anything already posted.
  const UINT charMessage = message->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  return PostMessageA(message->hwnd, charMessage, static_cast<WPARAM>(character), message->lParam);
}

LRESULT DispatchMessageA(const MSG* message) {
  // Thread messages (null hwnd) reach no procedure.
  if (!message || !message->hwnd) return 0;
  return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

void InstallEventSource(EventSource* source) { eventSource = source; }

// The installed event source stays installed.
void ClearMessageQueue() {
  posted.clear();
  quitPending = false;
  quitCode = 0;
}
