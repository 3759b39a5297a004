#pragma once
// The settings layer's part of a test's process reset (tests/ProcessFixture.h).
#include "settings/Settings.h"

struct SettingsState {
  static void Reset() { Settings = TSettings{}; }
};
