/*
 * Keeps the program's millisecond counter and UTC system time, both read from the real clocks or,
 * while the manual switch is on, from a count that only SetManualClockTime and AdvanceManualClock
 * move. The switch and the count are shared by every reader, and the tick counter is measured from
 * a start fixed at its first use.
 */
#include "platform/kernel/Clock.h"

#include <chrono>
#include <ctime>

namespace {

bool manual = false;
DWORD manualMilliseconds = 0;

// 2000-01-01 00:00:00 UTC, the manual clock's calendar origin.
constexpr int64_t kManualEpochSeconds = 946684800;

std::chrono::steady_clock::time_point StartTime() {
  // Fixed at the first call, so both tick readers measure from the same moment.
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

}  // namespace

DWORD GetTickCount() {
  if (manual) return manualMilliseconds;
  const auto elapsed = std::chrono::steady_clock::now() - StartTime();
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::chrono::steady_clock::time_point NextTickCountTime() {
  const auto elapsed = std::chrono::steady_clock::now() - StartTime();
  // Elapsed 12.4 ms floors to 12, so this returns start plus 13 ms, when GetTickCount first reads
  // 13.
  return StartTime() + std::chrono::floor<std::chrono::milliseconds>(elapsed) +
         std::chrono::milliseconds(1);
}

void GetSystemTime(SYSTEMTIME* time) {
  if (!time) return;
  int64_t milliseconds = 0;
  if (manual) {
    // A count of 1500 gives 2000-01-01 00:00:01.500.
    milliseconds = kManualEpochSeconds * 1000 + manualMilliseconds;
  } else {
    milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  }
  const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  time->wYear = static_cast<WORD>(parts.tm_year + 1900);
  time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  time->wDay = static_cast<WORD>(parts.tm_mday);
  time->wHour = static_cast<WORD>(parts.tm_hour);
  time->wMinute = static_cast<WORD>(parts.tm_min);
  time->wSecond = static_cast<WORD>(parts.tm_sec);
  time->wMilliseconds = static_cast<WORD>(milliseconds % 1000);
}

void SetManualClock(bool on) {
  // The count is seeded from the real clock before the switch, so turning it on makes GetTickCount
  // go on from the same reading; turning it on again keeps the count.
  if (on && !manual) manualMilliseconds = GetTickCount();
  manual = on;
}

bool ManualClock() { return manual; }

void SetManualClockTime(DWORD milliseconds) { manualMilliseconds = milliseconds; }

void AdvanceManualClock(DWORD milliseconds) { manualMilliseconds += milliseconds; }
