// The process guard every test stands on: each piece of process state a test may change is
// back to what a fresh process has, both when the guard is made and when it goes.
#include "tests/ProcessFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "host/ScreenSaver.h"
#include "platform/Device2D.h"
#include "platform/Registry.h"
#include "platform/SoundDevice.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "platform/WindowSystem.h"
#include "scene/UMerrow.h"
#include "settings/Settings.h"
#include "tests/host/HostState.h"
#include "tests/scene/SceneState.h"

using namespace platform;

namespace {

using Guard = ProcessFixture<HostState, SceneState>;

struct Piece {
  std::string Name;
  std::function<void()> Change;
  std::function<bool()> Fresh;  // as a new process has it
  bool GuardInstallsOne = false;  // the guard puts its own in its place
};

// Whether a store or kernel services are installed, without making the defaults: installing
// none hands back what was there, which goes back in.
bool NoStoreInstalled() {
  std::unique_ptr<Registry> installed = InstallRegistry(nullptr);
  const bool none = installed == nullptr;
  InstallRegistry(std::move(installed));
  return none;
}
bool NoServicesInstalled() {
  std::unique_ptr<SystemServices> installed = InstallSystemServices(nullptr);
  const bool none = installed == nullptr;
  InstallSystemServices(std::move(installed));
  return none;
}

bool NoSoundSystem() {
  try {
    Sounds();
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

class Nineties : public HostSystemServices {
 public:
  uint32_t PlatformId() override { return VER_PLATFORM_WIN32_WINDOWS; }
};

const Piece kPieces[] = {
    {"window system", [] { InstallWindowSystem(std::make_unique<HeadlessWindowSystem>(320, 200)); },
     [] { return !WindowSystemInstalled(); }, true},
    {"window system factory",
     [] { InstallWindowSystemFactory([] { return std::make_unique<HeadlessWindowSystem>(); }); },
     [] {
       try {
         Windows();
         return false;
       } catch (const std::exception&) {
         return true;
       }
     },
     true},
    {"sound system", [] { InstallSoundSystem(std::make_unique<HeadlessSoundSystem>()); }, NoSoundSystem, true},
    {"user store", [] { InstallRegistry(std::make_unique<MemoryRegistry>()); }, NoStoreInstalled, true},
    {"kernel services", [] { InstallSystemServices(std::make_unique<Nineties>()); }, NoServicesInstalled},
    {"command line", [] { SetCommandLine({"lumenmere", "/p", "4242"}); }, [] { return ParamCount() == 0; }},
    {"display device refuses", [] { Device2DSettings().RefuseDevice = true; },
     [] { return !Device2DSettings().RefuseDevice; }},
    {"display device refuses surfaces",
     [] { Device2DSettings().RefuseSurface = [](const SurfaceDesc&) { return DDERR_GENERIC; }; },
     [] { return !Device2DSettings().RefuseSurface; }},
    {"display device offers hardware",
     [] {
       Device2DSettings().VideoMemory = true;
       Device2DSettings().Hardware3D = true;
     },
     [] { return !Device2DSettings().VideoMemory && !Device2DSettings().Hardware3D; }},
    {"settings", [] { Settings.FrameCount = 99; Settings.BackPicList = {"a.jpg"}; },
     [] { return Settings.FrameCount == TSettings{}.FrameCount && Settings.BackPicList.empty(); }},
    {"scene rectangle", [] { SceneRect = TRect{0, 0, 152, 112}; }, [] { return SceneRect == TRect{}; }},
    {"host table", [] { HostTable.TickInterval = 40; HostTable.Mode = RunMode::Preview; },
     [] { return HostTable.TickInterval == 0 && HostTable.Mode == RunMode::Saver; }},
    {"input watch",
     [] {
       LastCursorPos = TPoint{7, 9};
       InPasswordDialog = true;
       TimerRunning = true;
     },
     [] { return LastCursorPos == TPoint{} && !InPasswordDialog && !TimerRunning; }},
};

TEST(ProcessFixtureTest, WhatATestChangedIsFreshForTheNextOne) {
  for (const Piece& piece : kPieces) {
    SCOPED_TRACE(piece.Name);
    {
      Guard process;
      piece.Change();
      ASSERT_FALSE(piece.Fresh());  // the change took
    }
    EXPECT_TRUE(piece.Fresh());
  }
}

TEST(ProcessFixtureTest, WhatWasLeftBeforeItIsFreshWhenItStarts) {
  for (const Piece& piece : kPieces) {
    if (piece.GuardInstallsOne) continue;  // InstallsTheHeadlessBackends looks at those
    SCOPED_TRACE(piece.Name);
    piece.Change();
    Guard process;
    EXPECT_TRUE(piece.Fresh());
  }
}

// What the guard installs is what the tests run on: a headless screen with the sound on its
// clock, and an empty store.
TEST(ProcessFixtureTest, InstallsTheHeadlessBackends) {
  Guard process(800, 600);
  EXPECT_EQ(&Windows(), process.Windows);
  EXPECT_EQ(Windows().ScreenWidth(), 800);
  EXPECT_EQ(&Sounds(), process.Sound);
  EXPECT_EQ(&CurrentUserRegistry(), process.Registry);
  EXPECT_FALSE(CurrentUserRegistry().KeyExists("software"));
  process.Windows->AdvanceClock(1234);
  EXPECT_EQ(process.Sound->Now(), process.Windows->TickCount());
}

}  // namespace
