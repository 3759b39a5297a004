#pragma once
// The scene layer's part of a test's process reset (tests/ProcessFixture.h): what the start
// routine records for the scene, and the settings the scene reads.
#include "scene/UMerrow.h"
#include "tests/settings/SettingsState.h"

struct SceneState {
  static void Reset() {
    FMerrow = nullptr;  // the scene itself belongs to the test that made it
    SceneRect = TRect{};
    DesktopBackground.reset();
    SettingsState::Reset();
  }
};
