#include "platform/host/CloseSignals.h"

#include <signal.h>

#include <atomic>
#include <utility>

#include "platform/user/HostInput.h"

namespace {

// Set by the handler, read and cleared by the program's thread.
std::atomic<bool> caught{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a handler may only touch lock-free atomics");

struct CloseSignal {
  int number;
  bool ours;  // its handler is NoteCloseSignal
  struct sigaction before;
};

CloseSignal closeSignals[] = {{SIGINT, false, {}}, {SIGTERM, false, {}}};

void NoteCloseSignal(int) { caught.store(true); }

}  // namespace

void CatchCloseSignals() {
  caught.store(false);
  struct sigaction note{};
  note.sa_handler = &NoteCloseSignal;
  sigemptyset(&note.sa_mask);
  // A signal must not make the program's reads and waits fail half-way.
  note.sa_flags = SA_RESTART;
  for (CloseSignal& closeSignal : closeSignals) {
    sigaction(closeSignal.number, nullptr, &closeSignal.before);
    closeSignal.ours = closeSignal.before.sa_handler != SIG_IGN;
    if (closeSignal.ours) sigaction(closeSignal.number, &note, nullptr);
  }
}

void ReleaseCloseSignals() {
  for (CloseSignal& closeSignal : closeSignals)
    if (std::exchange(closeSignal.ours, false))
      sigaction(closeSignal.number, &closeSignal.before, nullptr);
}

bool CloseSignalWaiting() { return caught.load() && MainWindow(); }

void DeliverCloseSignal() {
  if (!CloseSignalWaiting()) return;
  caught.store(false);
  // Released only now, not by the handler itself: a signal sent twice at once (as timeout sends
  // it, to the program and to its process group) is still one request.
  ReleaseCloseSignals();
  HostCloseRequest();
}
