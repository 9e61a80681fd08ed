#include "shellhost.h"

namespace {
IShellHost *gHost = nullptr;
}

IShellHost *ShellHost() { return gHost; }

IShellHost *SetShellHost(IShellHost *host) {
  IShellHost *previous = gHost;
  gHost = host;
  return previous;
}
