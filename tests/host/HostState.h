#pragma once
// The host layer's part of a test's process reset (tests/ProcessFixture.h): the host table,
// the input watch and the password provider.
#include "host/ScreenSaver.h"

struct HostState {
  static void Reset() { ResetHostState(); }
};
