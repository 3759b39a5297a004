// The scene inside the saver window, as the program's start and stop routines make and close
// it, on the headless window system.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include "host/Lumenmere.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "scene/UMerrow.h"
#include "settings/Settings.h"
#include "tests/ProcessFixture.h"
#include "tests/host/HostState.h"
#include "tests/scene/SceneState.h"

using namespace platform;

namespace {

constexpr WindowId kPreviewParent = 5150;
// The program hands the host no tick routine; these tests hand it one that drives the run.
constexpr int32_t kTestTickMs = 40;

class SaverSceneTest : public testing::Test {
 protected:
  void SetUp() override {
    Process.Restart(800, 600);
    Ws = Process.Windows;
    Ws->AddForeignWindow(kPreviewParent, TRect{100, 50, 260, 170});
  }
  void TearDown() override {
    delete FMerrow;  // the process would end here
  }

  // Runs the saver with the program's routines; `during` runs on the first tick and ends the
  // run itself (or the test's limit does). Returns the mode.
  RunMode Run(std::vector<std::string> args, const std::function<void(WindowId saver)>& during) {
    args.insert(args.begin(), "lumenmere");
    SetCommandLine(args);
    bool ran = false;
    auto tick = [&](WindowId window, RunMode mode) {
      if (ran) {
        // A run the test did not end: end it as the user would.
        EndedByTest = true;
        if (mode == RunMode::Saver) Ws->PressKey('Q');
        else Ws->DestroyForeignWindow(kPreviewParent);
        return;
      }
      ran = true;
      during(window);
    };
    auto stop = [&](WindowId window, RunMode mode) {
      Stopped = true;
      FrameIndexAtStop = FMerrow != nullptr ? FMerrow->FrameIndex : -1;
      SaverStop(window, mode);
      VisibleAfterStop = FMerrow != nullptr && FMerrow->Visible();
    };
    return RunScreenSaver(SaverStart, tick, stop, SaverConfigure, kTestTickMs);
  }

  ProcessFixture<HostState, SceneState> Process;
  HeadlessWindowSystem* Ws = nullptr;
  bool Stopped = false;
  bool VisibleAfterStop = true;
  bool EndedByTest = false;
  int32_t FrameIndexAtStop = -1;
};

TEST_F(SaverSceneTest, SceneFillsTheSaverWindowInEveryWindowRole) {
  struct Role {
    std::vector<std::string> Args;
    TRect Client;
  };
  const Role roles[] = {{{"/s"}, {0, 0, 800, 600}},
                        {{"/p", "5150"}, {0, 0, 160, 120}},
                        {{"--window-id", "5150"}, {0, 0, 160, 120}}};
  for (const Role& role : roles) {
    SCOPED_TRACE(role.Args.front());
    SetUp();
    Stopped = false;
    VisibleAfterStop = true;
    bool checked = false;
    Run(role.Args, [&](WindowId saver) {
      checked = true;
      ASSERT_NE(FMerrow, nullptr);
      EXPECT_EQ(FMerrow->ParentWindow(), saver);
      EXPECT_EQ(Ws->GetParent(FMerrow->Handle()), saver);
      EXPECT_TRUE(FMerrow->Visible());
      EXPECT_EQ(FMerrow->BoundsRect(), role.Client);
      EXPECT_EQ(FMerrow->DXDraw->BoundsRect(), role.Client);
      EXPECT_TRUE(FMerrow->DXDraw->CanDraw());
      EXPECT_EQ(FMerrow->WaterLine, role.Client.Bottom * 40 / 100);
      if (role.Args.front() == "/p") {
        EXPECT_EQ(FMerrow->CycleFrames, 8);  // the preview's overrides reach the scene
      } else {
        EXPECT_EQ(FMerrow->CycleFrames, 12);  // the stored settings
      }
    });
    EXPECT_GT(FrameIndexAtStop, 0);  // frames were drawn
    EXPECT_TRUE(checked);
    EXPECT_TRUE(Stopped);
    EXPECT_FALSE(VisibleAfterStop);  // the stop routine closed the scene
    TearDown();
  }
}

// The scene covers the saver window, so the saver window hears the mouse only through it.
// The user's first movement already counts: the scene saw its first mouse-move when it
// appeared under the still cursor.
TEST_F(SaverSceneTest, MouseOverTheSceneEndsTheSaver) {
  struct Case {
    const char* Name;
    std::function<void()> Input;
    bool Ends;
  };
  const Case cases[] = {
      {"a move of 5 pixels on both axes", [&] { Ws->MoveCursorBy(5, 5); }, false},
      {"a move of 6 pixels", [&] { Ws->MoveCursorBy(6, 0); }, true},
      {"a jump of 10 pixels on both axes", [&] { Ws->MoveCursorBy(10, 10); }, true},
      {"a left button", [&] { Ws->Click(HeadlessWindowSystem::MouseButton::Left); }, true},
      {"a right button", [&] { Ws->Click(HeadlessWindowSystem::MouseButton::Right); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Ws->SetCursorPos(400, 300);
    EndedByTest = false;
    Run({"/s"}, [&](WindowId) { c.Input(); });
    const bool endedByInput = !EndedByTest;
    EXPECT_EQ(endedByInput, c.Ends);
    EXPECT_TRUE(Stopped);
    TearDown();
  }
}

// The host owns the screen and the input: nothing the user does ends the host role, and the
// scene takes the host window's new size, water line and surfaces included.
TEST_F(SaverSceneTest, HostRoleIgnoresInputAndFollowsTheHostWindowsSize) {
  Ws->SetCursorPos(150, 100);
  EndedByTest = false;
  const RunMode mode = Run({"--window-id", "5150"}, [&](WindowId saver) {
    Ws->MoveCursorBy(0, 0);
    Ws->ProcessMessages();
    Ws->MoveCursorBy(40, 40);
    Ws->Click(HeadlessWindowSystem::MouseButton::Left);
    Ws->SetFocus(saver);
    Ws->PressKey('K');
    Ws->ProcessMessages();
    EXPECT_TRUE(Ws->IsWindow(saver));
    EXPECT_FALSE(Ws->IsTopmost(saver));
    EXPECT_TRUE(Ws->CursorVisible());

    Ws->ResizeForeignWindow(kPreviewParent, TRect{0, 0, 400, 300});
    EXPECT_EQ(Ws->GetClientRect(saver), (TRect{0, 0, 400, 300}));
    EXPECT_EQ(SceneRect, (TRect{0, 0, 400, 300}));
    EXPECT_EQ(FMerrow->BoundsRect(), (TRect{0, 0, 400, 300}));
    EXPECT_EQ(FMerrow->DXDraw->BoundsRect(), (TRect{0, 0, 400, 300}));
    EXPECT_EQ(FMerrow->WaterLine, 300 * 40 / 100);
    ASSERT_NE(FMerrow->WaterSurface, nullptr);
    EXPECT_EQ(FMerrow->WaterSurface->Width(), 400);
    EXPECT_EQ(FMerrow->WaterSurface->Height(), 300);
    EXPECT_EQ(FMerrow->DXDraw->SurfaceWidth(), 400);
  });
  EXPECT_EQ(mode, RunMode::Host);
  EXPECT_TRUE(EndedByTest);  // the input did not end it; the host window's end did
  EXPECT_TRUE(Stopped);
}

// The hosts' signals reach the run through its message loop, in every window role: the ending
// signals end it the normal way, SIGUSR1 only starts the ripple cycle again.
TEST_F(SaverSceneTest, SignalsEndTheRunOrRestartTheRipples) {
  struct Case {
    std::vector<std::string> Args;
    std::vector<int> Signals;
    RunMode Mode;
  };
  const Case cases[] = {
      {{"--window-id", "5150"}, {SIGTERM}, RunMode::Host},
      {{"-root"}, {SIGINT}, RunMode::Host},
      {{"/p", "5150"}, {SIGHUP}, RunMode::Preview},
      {{"/s"}, {SIGTERM}, RunMode::Saver},
      {{"--window-id", "5150"}, {SIGUSR1, SIGTERM}, RunMode::Host},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.front() + " with " + std::to_string(c.Signals.size()) + " signals, the first " +
                 std::to_string(c.Signals.front()));
    SetUp();
    EndedByTest = false;
    int ticks = 0;
    const RunMode mode = Run(c.Args, [&](WindowId) {
      FMerrow->FrameIndex = 3;  // somewhere in the cycle, so that a restart shows
      for (int signal : c.Signals) std::raise(signal);
      // No timer runs from here: only what the signals post can end the run.
      Ws->HoldClock();
      ++ticks;
    });
    Ws->ReleaseClock();
    EXPECT_EQ(mode, c.Mode);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(EndedByTest);
    EXPECT_TRUE(Stopped);
    const bool restarts = c.Signals.front() == SIGUSR1;
    EXPECT_EQ(FrameIndexAtStop, restarts ? 0 : 3);
    TearDown();
  }
}

// "Desktop as background": the picture of the desktop where the role can have one, taking
// the stored picture's path (stretched to the scene, mirrored, rippled); the stored picture
// everywhere else.
TEST_F(SaverSceneTest, DesktopAsBackgroundShowsThePictureOfTheDesktopWhereThereIsOne) {
  // Left half red, right half green, at the size of the screen and of the host window.
  auto pattern = [](int32_t width, int32_t height) {
    PixelBuffer picture = PixelBuffer::Make(width, height, PixelFormat::Bgrx32);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = picture.Row(y) + size_t(x) * 4;
        p[x < width / 2 ? 2 : 1] = 0xFF;
      }
    }
    return picture;
  };
  struct Case {
    std::vector<std::string> Args;
    int32_t BackType;
    bool ScreenPicture;  // the screen can be read
    bool HostPicture;    // the host saved a picture on its window
    bool Desktop;        // the scene shows the desktop
  };
  const Case cases[] = {
      {{"/s"}, 2, true, false, true},
      {{"/s"}, 1, true, false, false},
      {{"/s"}, 2, false, false, false},
      {{"--window-id", "5150"}, 2, true, true, true},
      {{"--window-id", "5150"}, 2, true, false, false},  // not the screen: the host covers it
      {{"--window-id", "5150", "--background", "desktop"}, 1, false, true, true},
      {{"/p", "5150"}, 2, true, true, false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.Args) name += a + " ";
    SCOPED_TRACE(name + "BackType " + std::to_string(c.BackType) + (c.ScreenPicture ? ", screen" : "") +
                 (c.HostPicture ? ", host's picture" : ""));
    SetUp();
    InstallRegistry(MemoryRegistry::FromText(
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
        "\"BackType\"=dword:0000000" + std::to_string(c.BackType) + "\n"));
    if (c.ScreenPicture) Ws->SetDesktopPicture(0, pattern(800, 600));
    if (c.HostPicture) Ws->SetDesktopPicture(kPreviewParent, pattern(160, 120));
    std::optional<uint32_t> left, right, leftWater, rightWater;
    Run(c.Args, [&](WindowId) {
      FMerrow->RenderFrame();
      const auto* frame = Ws->LastFrame(FMerrow->DXDraw->Handle());
      ASSERT_NE(frame, nullptr);
      const int32_t band = FMerrow->WaterLine / 2;
      const int32_t water = (FMerrow->WaterLine + frame->Height) / 2;
      left = frame->Pixel(frame->Width / 8, band);
      right = frame->Pixel(frame->Width * 7 / 8, band);
      leftWater = frame->Pixel(frame->Width / 8, water);
      rightWater = frame->Pixel(frame->Width * 7 / 8, water);
    });
    const bool red = left == 0xFF0000u && leftWater == 0xFF0000u;
    const bool green = right == 0x00FF00u && rightWater == 0x00FF00u;
    EXPECT_EQ(red && green, c.Desktop) << std::hex << *left << " " << *right << " " << *leftWater << " "
                                       << *rightWater;
    TearDown();
  }
}

}  // namespace
