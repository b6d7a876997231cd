// The program's one message queue: posted messages in order, then the quit request, then what
// the host delivers (input, activation, close), then paint requests.
#pragma once

#include <chrono>

#include "platform/kernel/WinTypes.h"
#include "platform/user/Messages.h"

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Calls the window's procedure at once and returns its answer; 0 for a window that is gone.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message. A null window makes a thread message that DispatchMessage ignores.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int32_t exitCode);

// Filters: a window (null for all) and a message range (0, 0 for all).
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits for a message; returns 0 for WM_QUIT, 1 otherwise, -1 for an invalid window filter.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
// Returns when a message is waiting.
BOOL WaitMessage();
// Returns when a message is waiting or GetTickCount has moved on from its reading at the call:
// a program whose idle work goes by that clock finds nothing new to do before either. Returns at
// once while the clock is manual, since it moves only when a test says so.
BOOL WaitMessageOrNextTick();
// Posts WM_CHAR for a key message of a printable key.
BOOL TranslateMessage(const MSG* message);
// Hands the message to its window's procedure and returns the answer.
LRESULT DispatchMessageA(const MSG* message);

// Where messages from outside the program come from. The host installs one; it turns its own
// events into calls of the functions in HostInput.h.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Delivers whatever has arrived, without waiting.
  virtual void Pump() = 0;
  // Waits at most this long for something to arrive.
  virtual void Wait(uint32_t timeoutMs) = 0;
  // Waits for something to arrive until the deadline at the latest, which is near: the program
  // has looked for messages just before and will look again when this returns.
  virtual void WaitUntil(std::chrono::steady_clock::time_point deadline) = 0;
};

// nullptr uninstalls. The source stays owned by the caller.
void InstallEventSource(EventSource* source);

// Empties the queue and forgets a pending quit request (for tests and for shut-down).
void ClearMessageQueue();
