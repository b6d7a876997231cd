/*
 * Lists the hosts in order of preference: sdl when its probe answers, otherwise headless, whose
 * probe always answers. The sdl entry ignores `named`.
 */
#include <iterator>

#include "platform/host/Host.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/host/sdl/SdlHost.h"

const HostBootstrap* HostBootstraps(int* count) {
  static const HostBootstrap bootstraps[] = {
      {"sdl", &SdlHost::Available, [](bool) { return SdlHost::Create(); }},
      {"headless", [] { return true; }, &HeadlessHost::Create},
  };
  *count = static_cast<int>(std::size(bootstraps));
  return bootstraps;
}
