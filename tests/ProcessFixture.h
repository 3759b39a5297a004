#pragma once
// One guard of process state for every test: it puts the process back as a fresh one would
// be, on construction and again on destruction, so that no test sees what an earlier one
// left behind; and it installs the headless backends the tests run on.
//
// The platform's state (installed backends, command line, display behaviour) is always
// reset. The state of the layers above it (settings, scene, host) is reset by the parts a
// test names, each a type with a static Reset(), since a test links only the layers it needs:
//   ProcessFixture<SceneState> Process;   // tests/scene/SceneState.h
// Declare it as the fixture's first member, so that it is made first and goes last.
#include <cstdint>
#include <memory>

#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/headless/HeadlessSoundSystem.h"
#include "platform/headless/HeadlessWindowSystem.h"

template <typename... Parts>
class ProcessFixture {
 public:
  // A headless screen of this size, a sound system on its clock and an empty store in memory.
  explicit ProcessFixture(int32_t screenWidth = 640, int32_t screenHeight = 480) {
    Restart(screenWidth, screenHeight);
  }
  ~ProcessFixture() { Reset(); }
  ProcessFixture(const ProcessFixture&) = delete;
  ProcessFixture& operator=(const ProcessFixture&) = delete;

  // As a new process again, for tests that run several cases one after the other.
  void Restart(int32_t screenWidth, int32_t screenHeight) {
    Reset();
    auto registry = std::make_unique<platform::MemoryRegistry>();
    Registry = registry.get();
    platform::InstallRegistry(std::move(registry));
    Screen(screenWidth, screenHeight);
  }

  // A new headless screen of this size, with a new sound system on its virtual clock. The
  // two go together: the sound system reads the clock of the screen it was made with. A test
  // may name a window system of its own made on the headless one.
  template <typename WindowSystemType = platform::HeadlessWindowSystem>
  void Screen(int32_t width, int32_t height) {
    auto windows = std::make_unique<WindowSystemType>(width, height);
    WindowSystemType* ws = windows.get();
    Windows = ws;
    platform::InstallWindowSystem(std::move(windows));
    auto sound = std::make_unique<platform::HeadlessSoundSystem>(
        [ws] { return ws->TickCount(); }, [ws](uint32_t ms) { ws->ElapseTime(ms); });
    Sound = sound.get();
    platform::InstallSoundSystem(std::move(sound));
  }

  // The layers above first: their objects may still use the platform while they let go.
  static void Reset() {
    (Parts::Reset(), ...);
    platform::ResetProcess();
  }

  platform::HeadlessWindowSystem* Windows = nullptr;
  platform::HeadlessSoundSystem* Sound = nullptr;
  platform::MemoryRegistry* Registry = nullptr;
};
