// The host without a screen, for tests, CI and benchmarks: frames are only kept (readable through
// ScreenLastFrame), input comes from the test controls, and the screen is 1920x1200. With
// ORVALIS_HEADLESS_FRAMES=n it asks the program to close once n frames have been presented, or,
// as a failed run, once n ticks have passed without a frame: a tick of the program's frame
// timer, or a wait of a program with nothing to do, since nothing ever comes from outside to
// wake it. SIGINT and SIGTERM close the program as well (CloseSignals.h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/Host.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Screen.h"

class HeadlessHost : public Host, public ScreenSink, public EventSource {
 public:
  // Null, with the reason on standard error, when ORVALIS_HEADLESS_FRAMES is set to anything
  // but a whole number of frames (0, or empty, for no limit). Unless ORVALIS_HOST `named` it, the
  // host says as it starts that it runs for want of a display.
  static std::unique_ptr<Host> Create(bool named);
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  const char* Name() const override { return "headless"; }
  bool ClosedForShowingNothing() const override { return closedForShowingNothing_; }

  void Show(const uint32_t* pixels, int32_t width, int32_t height) override;
  void Size(int32_t* width, int32_t* height) override;
  void TimerTick() override;
  void Pump() override;
  void Wait(uint32_t timeoutMs) override;
  void WaitUntil(std::chrono::steady_clock::time_point deadline) override;

 private:
  explicit HeadlessHost(uint32_t frameLimit);
  void CountTickWithoutFrame();
  void Close();

  const uint32_t frameLimit_;  // 0: never close
  uint32_t framesShown_ = 0;
  uint32_t ticksWithoutFrame_ = 0;
  bool closing_ = false;
  bool closedForShowingNothing_ = false;
};
