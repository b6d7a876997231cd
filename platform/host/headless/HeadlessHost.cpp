#include "platform/host/headless/HeadlessHost.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <thread>

#include "platform/host/CloseSignals.h"
#include "platform/host/Environment.h"
#include "platform/user/HostInput.h"

namespace {
constexpr int32_t kScreenWidth = 1920;
constexpr int32_t kScreenHeight = 1200;
}  // namespace

std::unique_ptr<Host> HeadlessHost::Create(bool named) {
  const std::optional<uint32_t> frameLimit = HeadlessFrameLimit();
  if (!frameLimit) return nullptr;
  // Taken as the last resort, the host would otherwise leave a user who started the program for a
  // window looking at nothing at all while it runs.
  if (!named)
    std::fputs("No display is named, so the program runs headless and shows nothing (DISPLAY or "
               "WAYLAND_DISPLAY names one to open a window on; ORVALIS_HEADLESS_FRAMES=N ends the "
               "program after N frames)\n",
               stderr);
  return std::unique_ptr<Host>(new HeadlessHost(*frameLimit));
}

HeadlessHost::HeadlessHost(uint32_t frameLimit) : frameLimit_(frameLimit) {
  InstallScreenSink(this);
  InstallEventSource(this);
}

HeadlessHost::~HeadlessHost() {
  InstallScreenSink(nullptr);
  InstallEventSource(nullptr);
  // Said as the run ends, after all the program reported on its way out: the count of a report
  // that came every tick follows that report, not this line.
  if (closedForShowingNothing_)
    std::fprintf(stderr,
                 "Headless host: no frame was presented in %" PRIu32
                 " ticks (ORVALIS_HEADLESS_FRAMES), so the program was closed as failed\n",
                 frameLimit_);
}

void HeadlessHost::Show(const uint32_t*, int32_t, int32_t) {
  ++framesShown_;
  ticksWithoutFrame_ = 0;
  if (frameLimit_ != 0 && framesShown_ == frameLimit_) Close();
}

void HeadlessHost::TimerTick() { CountTickWithoutFrame(); }

void HeadlessHost::CountTickWithoutFrame() {
  // A tick comes before the frame it starts, so n ticks have gone by without a frame only when
  // the one after them comes.
  ++ticksWithoutFrame_;
  if (frameLimit_ == 0 || ticksWithoutFrame_ <= frameLimit_ || closing_) return;
  closedForShowingNothing_ = true;
  Close();
}

void HeadlessHost::Close() {
  if (closing_) return;
  closing_ = true;
  HostCloseRequest();
}

void HeadlessHost::Size(int32_t* width, int32_t* height) {
  *width = kScreenWidth;
  *height = kScreenHeight;
}

// Only a signal comes from outside.
void HeadlessHost::Pump() { DeliverCloseSignal(); }

void HeadlessHost::Wait(uint32_t timeoutMs) {
  CountTickWithoutFrame();
  // Nothing arrives but a signal, which the pump after this short nap delivers; the nap keeps a
  // waiting program from spinning.
  std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < 1 ? timeoutMs : 1));
}

void HeadlessHost::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  // The deadline is at most a millisecond away, soon enough for a signal, and this is not a wait
  // of a program with nothing to do, either, so no tick.
  std::this_thread::sleep_until(deadline);
}
