#include "platform/host/Platform.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/d3d/D3D.h"
#include "platform/d3drm/D3DRM.h"
#include "platform/ddraw/DDraw.h"
#include "platform/dinput/DInput.h"
#include "platform/host/CloseSignals.h"
#include "platform/host/Environment.h"
#include "platform/host/Host.h"

namespace {

// Held by a plain pointer, not a static owner: a program that exits without PlatformShutdown
// (the display server went away, say) must not tear the host down from the exit handlers, where
// its windowing library may wait forever on a dead connection.
Host*& Current() {
  static Host* host = nullptr;
  return host;
}

// The host ORVALIS_HOST names, or null.
const char* ForcedHost() { return EnvironmentValue("ORVALIS_HOST"); }

const HostBootstrap* Choose() {
  int count = 0;
  const HostBootstrap* bootstraps = HostBootstraps(&count);
  const char* forced = ForcedHost();
  for (int i = 0; i < count; ++i) {
    const HostBootstrap& bootstrap = bootstraps[i];
    if (forced) {
      if (std::strcmp(forced, bootstrap.name) != 0) continue;
      if (bootstrap.available()) return &bootstrap;
      std::fprintf(stderr, "Host \"%s\" cannot run here\n", bootstrap.name);
      return nullptr;
    }
    if (bootstrap.available()) return &bootstrap;
  }
  if (forced) std::fprintf(stderr, "%s names no host\n", QuotedVariable("ORVALIS_HOST").c_str());
  return nullptr;
}

}  // namespace

bool PlatformStartup() {
  if (Current()) return true;
  const HostBootstrap* bootstrap = Choose();
  if (!bootstrap) return false;
  Current() = bootstrap->create(ForcedHost() != nullptr).release();
  if (!Current()) return false;
  // Built-in modules are offered from here, one call per module.
  RegisterDirectDrawModule();
  InstallDirect3D();
  RegisterRetainedModeModule();
  RegisterDirectInputModule();
  CatchCloseSignals();
  return true;
}

void PlatformShutdown() {
  ReleaseCloseSignals();
  delete std::exchange(Current(), nullptr);
}

Host* PlatformHost() { return Current(); }
