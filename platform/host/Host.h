// A host is where pixels, events and time really come from. Hosts are listed in a table of
// bootstraps, tried in order: the first whose probe says it can run here is started, unless
// ORVALIS_HOST names one.
#pragma once

#include <memory>

class Host {
 public:
  virtual ~Host() = default;
  virtual const char* Name() const = 0;
  // True once the host has closed the program because it showed nothing (and said so); the
  // program then ends with a failure status.
  virtual bool ClosedForShowingNothing() const { return false; }
};

struct HostBootstrap {
  const char* name;
  bool (*available)();
  // Null when the host cannot start, once it has said why in one line on standard error. `named`
  // tells a host that ORVALIS_HOST asked for it from one taken because its probe answered first.
  std::unique_ptr<Host> (*create)(bool named);
};

// The bootstraps in order of preference.
const HostBootstrap* HostBootstraps(int* count);
