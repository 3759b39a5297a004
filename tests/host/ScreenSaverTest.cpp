/*
 * Drives the screen saver host on a headless window system and a fake set of system services. Each
 * test fills the host table with routines that record their calls, makes the saver window in the
 * saver or preview role, and feeds it input, timer time or system commands. It then checks which
 * routines ran, whether the window and the quit message went, and what the fake logged. SetUp
 * restarts the process guard at 1024 x 768, adds a foreign window that the preview uses as its
 * parent, and hands over a fresh FakeSystem. Table tests call SetUp and TearDown per case
 * themselves, so every case starts from a fresh process. The password tests switch the fake to the
 * 9x family and compare its log of registry reads, library loads and system parameter calls.
 */
#include "host/ScreenSaver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "tests/ProcessFixture.h"
#include "tests/host/FakeSystem.h"
#include "tests/host/HostState.h"

using namespace platform;
using Button = HeadlessWindowSystem::MouseButton;

namespace {

// Id of the foreign window SetUp places at (500, 400)-(652, 512), which is 152 x 112, the size the
// preview case expects for the saver window.
constexpr WindowId kPreviewParent = 4242;

class ScreenSaverTest : public ::testing::Test {
 protected:
  // Made at 1024 x 768 with the fixture; every SetUp, including the per-case calls in table tests,
  // restarts it.
  ProcessFixture<HostState> Process{1024, 768};
  // Reassigned from the guard by every SetUp, so it always points at the current process's window
  // system.
  HeadlessWindowSystem* ws = nullptr;
  // Ownership of the fake moves to the installed services in SetUp; only this raw pointer is kept,
  // to arrange the fake and read its log.
  FakeSystem* sys = nullptr;
  // Each entry is the routine's name and the mode as an integer; the saver role shows up as 3 in
  // the expectations.
  std::vector<std::string> calls;  // the routines, as the host called them

  void SetUp() override {
    Process.Restart(1024, 768);
    ws = Process.Windows;
    ws->AddForeignWindow(kPreviewParent, TRect{500, 400, 652, 512});
    // The cursor starts at the screen's centre, so the activation in the saver role takes (512,
    // 384) as its reference.
    ws->SetCursorPos(512, 384);
    // The raw pointer is taken before the unique_ptr is moved into the install call.
    auto fake = std::make_unique<FakeSystem>();
    sys = fake.get();
    InstallSystemServices(std::move(fake));
  }

  // The routine captures this, so it must not outlive the fixture.
  SaverRoutine Recorder(const std::string& name) {
    return [this, name](WindowId, RunMode mode) {
      calls.push_back(name + " " + std::to_string(int(mode)));
    };
  }

  // The host table as RunScreenSaver fills it, with recording routines.
  void UseTable(RunMode mode, int32_t interval = 40, bool withTick = true) {
    // The order is mode, start, tick, stop, interval; without withTick the tick routine is null,
    // which StartTickTimer refuses.
    HostTable = THostTable{mode, Recorder("start"), withTick ? Recorder("tick") : nullptr,
                           Recorder("stop"), interval};
  }

  // Creates the window as the host does: the start routine runs inside CreateSaverWindow, the
  // timer starts next, and only the full-screen role becomes the foreground window, which gives it
  // the activation that sets the cursor reference.
  WindowId MakeSaver(RunMode mode) {
    UseTable(mode);
    const WindowId window = CreateSaverWindow(mode == RunMode::Preview ? kPreviewParent : 0);
    EXPECT_NE(window, 0u);
    StartTickTimer(window);
    if (mode != RunMode::Preview) ws->SetForegroundWindow(window);
    return window;
  }

  int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

  // nullopt makes the fake lack the desktop setting altogether; a value is what the fake reports
  // for it.
  void Use9x(std::optional<uint32_t> usePassword) {
    sys->Platform = VER_PLATFORM_WIN32_WINDOWS;
    sys->UsePassword = usePassword;
  }
};

TEST_F(ScreenSaverTest, CreateSaverWindowMakesTheFullScreenOrThePreviewForm) {
  struct Case {
    const char* Name;
    WindowId Parent;
    TRect Bounds;
    uint32_t Style;
    uint32_t ExStyle;
    const char* Title;
    std::vector<Monitor> Monitors;  // the desktop's, when not the one of 1024 x 768
  };
  const uint32_t fullScreen = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // In the second and third cases the monitor flagged true lies away from the origin, even at
  // negative coordinates; the window takes that monitor's rectangle, not the first one listed.
  const Case cases[] = {
      {"full screen", 0, {0, 0, 1024, 768}, fullScreen, WS_EX_TOPMOST, "Screen Saver"},
      {"full screen on the primary monitor, right of another one", 0, {1024, 100, 2944, 1180}, fullScreen,
       WS_EX_TOPMOST, "Screen Saver", {{{0, 0, 1024, 768}, false}, {{1024, 100, 2944, 1180}, true}}},
      {"full screen on the primary monitor, left of the origin", 0, {-800, 0, 0, 600}, fullScreen,
       WS_EX_TOPMOST, "Screen Saver", {{{0, 0, 1024, 768}, false}, {{-800, 0, 0, 600}, true}}},
      {"preview", kPreviewParent, {0, 0, 152, 112}, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, "Preview"},
  };
  for (const Case& c : cases) {
    SetUp();  // a fresh process: the class is registered once per process
    if (!c.Monitors.empty()) ws->SetMonitors(c.Monitors);
    UseTable(c.Parent ? RunMode::Preview : RunMode::Saver);
    const WindowId window = CreateSaverWindow(c.Parent);
    ASSERT_NE(window, 0u) << c.Name;
    EXPECT_EQ(ws->ClassNameOf(window), "WindowsScreenSaverClass") << c.Name;
    EXPECT_EQ(ws->TitleOf(window), c.Title) << c.Name;
    EXPECT_EQ(ws->GetWindowRect(window), c.Bounds) << c.Name;
    // The client area is the window's size from the origin, e.g. 1920 x 1080 for the second case.
    EXPECT_EQ(ws->GetClientRect(window), (TRect{0, 0, c.Bounds.Width(), c.Bounds.Height()})) << c.Name;
    EXPECT_EQ(ws->StyleOf(window), c.Style) << c.Name;
    EXPECT_EQ(ws->ExStyleOf(window), c.ExStyle) << c.Name;
    EXPECT_EQ(ws->GetParent(window), c.Parent) << c.Name;
    EXPECT_EQ(ws->IsFullScreen(window), c.Parent == 0) << c.Name;  // the window manager is asked
    // Creation alone calls the start routine exactly once with the table's mode; no tick or stop
    // routine has run yet.
    EXPECT_EQ(calls, std::vector<std::string>{"start " + std::to_string(int(HostTable.Mode))}) << c.Name;
    // Ending each case with TearDown and an empty record list keeps this case's window and calls
    // out of the next one.
    TearDown();
    calls.clear();
  }
}

TEST_F(ScreenSaverTest, CreateSaverWindowGivesNoneWhenItCannotOrAnotherSaverRuns) {
  struct Case {
    const char* Name;
    std::function<void(HeadlessWindowSystem&)> Arrange;
    bool ClassLeftFree;  // no class was registered on the way
  };
  // ClassLeftFree tells where creation stopped: the running-saver check and a failed registration
  // come before the class is registered, while a failed window creation comes after it.
  const Case cases[] = {
      {"another process shows a saver",
       [](HeadlessWindowSystem& w) { w.AddForeignTopLevel(77, "WindowsScreenSaverClass", "Screen Saver"); },
       true},
      {"the class cannot be registered", [](HeadlessWindowSystem& w) { w.FailRegisterClass(true); }, true},
      {"the window cannot be made", [](HeadlessWindowSystem& w) { w.FailCreateWindow(true); }, false},
  };
  for (const Case& c : cases) {
    SetUp();
    UseTable(RunMode::Saver);
    c.Arrange(*ws);
    EXPECT_EQ(CreateSaverWindow(0), 0u) << c.Name;
    // No failure ever calls the start routine.
    EXPECT_TRUE(calls.empty()) << c.Name;
    // Lifts the injected failure, so the registration below tells only whether the class is
    // already taken.
    ws->FailRegisterClass(false);
    EXPECT_EQ(ws->RegisterClass(WindowClass{"WindowsScreenSaverClass", nullptr}), c.ClassLeftFree) << c.Name;
    TearDown();
  }
  // The preview never looks for a running saver.
  SetUp();
  UseTable(RunMode::Preview);
  // A foreign saver window does not stop the preview from being made.
  ws->AddForeignTopLevel(77, "WindowsScreenSaverClass", "Screen Saver");
  EXPECT_NE(CreateSaverWindow(kPreviewParent), 0u);
}

// The saver window can be found from its creation on: a second saver that looks while the
// first one's start routine still runs finds it and makes no window.
TEST_F(ScreenSaverTest, ASecondSaverLookingDuringTheStartRoutineFindsTheFirst) {
  WindowId found = 0;
  // Optional, so a start routine that never ran is told apart from a nested call that gave 0.
  std::optional<WindowId> second;
  HostTable = THostTable{RunMode::Saver, [&](WindowId, RunMode) {
                           found = ws->FindWindow("WindowsScreenSaverClass", "Screen Saver");
                           // A nested creation from inside the start routine must see the first
                           // window and refuse.
                           second = CreateSaverWindow(0);
                         }, nullptr, nullptr, 40};
  const WindowId first = CreateSaverWindow(0);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(found, first);
  EXPECT_EQ(second, WindowId(0));
  // Only the first window exists; the nested call made none.
  EXPECT_EQ(ws->AllWindows(), std::vector<WindowId>{first});
}

// The input watch: what ends the saver window in each role.
TEST_F(ScreenSaverTest, InputWatchTable) {
  using Script = std::function<void(HeadlessWindowSystem&, WindowId)>;
  auto move = [](int dx, int dy) { return [=](HeadlessWindowSystem& w, WindowId) { w.MoveCursorBy(dx, dy); }; };
  // Messages are processed after each step, so every move reaches the watch on its own and the
  // total is measured from the reference. Three steps of 2 px make 6 and end the saver; two make 4
  // and do not.
  auto moves = [](int count, int dx, int dy) {
    return [=](HeadlessWindowSystem& w, WindowId) {
      for (int i = 0; i < count; ++i) {
        w.MoveCursorBy(dx, dy);
        w.ProcessMessages();
      }
    };
  };
  // The scene forwards moves without coordinates after the cursor went elsewhere.
  auto forwarded = [](int dx, int dy) {
    // Moves the real cursor and posts a move with zero coordinates, so the watch has to read the
    // cursor itself.
    return [=](HeadlessWindowSystem& w, WindowId window) {
      const TPoint p = w.GetCursorPos();
      w.SetCursorPos(p.X + dx, p.Y + dy);
      w.PostMessage(window, WM_MOUSEMOVE, 0, 0);
    };
  };
  auto key = [](uint16_t vk) { return [=](HeadlessWindowSystem& w, WindowId) { w.PressKey(vk); }; };
  auto click = [](Button b) { return [=](HeadlessWindowSystem& w, WindowId) { w.Click(b); }; };
  auto command = [](WPARAM sc) {
    return [=](HeadlessWindowSystem& w, WindowId window) { w.PostMessage(window, WM_SYSCOMMAND, sc, 0); };
  };
  // Holds Alt and presses F4 without releasing either; in the saver role the key watch ends on it
  // as on any other key.
  Script altF4 = [](HeadlessWindowSystem& w, WindowId) {
    w.KeyDown(VK_MENU);
    w.KeyDown(VK_F4);
  };

  struct Case {
    RunMode Mode;
    const char* Name;
    Script Do;
    bool Ends;
  };
  // In the saver role a move ends the window once either axis reaches 6 px from the reference; 5
  // px on both axes, or back by 5, does not. Keys and buttons end it, and SC_CLOSE and
  // SC_SCREENSAVE are swallowed. In the preview nothing here ends it.
  const Case cases[] = {
      {RunMode::Saver, "5 px on both axes", move(5, 5), false},
      {RunMode::Saver, "5 px back the other way", move(-5, -5), false},
      {RunMode::Saver, "6 px right", move(6, 0), true},
      {RunMode::Saver, "6 px up", move(0, -6), true},
      {RunMode::Saver, "two slow moves of 2 px", moves(2, 2, 0), false},
      {RunMode::Saver, "three slow moves of 2 px add up", moves(3, 2, 0), true},
      {RunMode::Saver, "forwarded move, cursor 5 px away", forwarded(5, -5), false},
      {RunMode::Saver, "forwarded move, cursor 6 px away", forwarded(0, 6), true},
      {RunMode::Saver, "a key", key('A'), true},
      {RunMode::Saver, "Alt+F4 through the key watch", altF4, true},
      {RunMode::Saver, "left button", click(Button::Left), true},
      {RunMode::Saver, "right button", click(Button::Right), true},
      {RunMode::Saver, "middle button", click(Button::Middle), true},
      {RunMode::Saver, "SC_CLOSE swallowed", command(SC_CLOSE), false},
      {RunMode::Saver, "SC_SCREENSAVE swallowed", command(SC_SCREENSAVE), false},
      {RunMode::Preview, "a key", key('A'), false},
      {RunMode::Preview, "Alt+F4", altF4, false},
      {RunMode::Preview, "left button", click(Button::Left), false},
      {RunMode::Preview, "right button", click(Button::Right), false},
      {RunMode::Preview, "middle button", click(Button::Middle), false},
      {RunMode::Preview, "a long move", move(40, 30), false},
      {RunMode::Preview, "forwarded move, cursor 50 px away", forwarded(50, 50), false},
      {RunMode::Preview, "SC_SCREENSAVE", command(SC_SCREENSAVE), false},
  };
  for (const Case& c : cases) {
    SetUp();
    calls.clear();
    const WindowId window = MakeSaver(c.Mode);
    if (c.Mode == RunMode::Preview) {
      ws->SetFocus(window);  // keys reach the preview window itself
      // (520, 410) lies inside the preview's parent at (500, 400)-(652, 512).
      ws->SetCursorPos(520, 410);
    }
    c.Do(*ws, window);
    ws->ProcessMessages();
    // An ending shows three ways: the window is destroyed, the stop routine ran once with the
    // role's mode, and a quit message was posted. A case that does not end must show none of them.
    EXPECT_EQ(!ws->IsWindow(window), c.Ends) << c.Name;
    EXPECT_EQ(Count("stop " + std::to_string(int(c.Mode))), c.Ends ? 1 : 0) << c.Name;
    EXPECT_EQ(ws->QuitReceived(), c.Ends) << c.Name;
    TearDown();
  }
}

TEST_F(ScreenSaverTest, LosingActivationIsRefusedInTheSaverRoleOnly) {
  for (RunMode mode : {RunMode::Saver, RunMode::Preview}) {
    SetUp();
    const WindowId saver = MakeSaver(mode);
    ws->RegisterClass(WindowClass{"Other", nullptr});
    const WindowId other = ws->CreateWindow(CreateParams{"Other", "", WS_POPUP, 0, {0, 0, 10, 10}, 0});
    // With wParam 0 the window is told it loses activation: the saver role answers 0 and keeps it,
    // while the preview answers 1 and lets it go.
    EXPECT_EQ(SaverWindowProc(saver, WM_NCACTIVATE, 0, 0), mode == RunMode::Saver ? 0 : 1);
    if (mode == RunMode::Saver) {
      // A user attempt to activate another window fails, and the saver stays in front.
      EXPECT_FALSE(ws->UserActivate(other));
      EXPECT_EQ(ws->GetForegroundWindow(), saver);
    }
    TearDown();
  }
}

TEST_F(ScreenSaverTest, ActivationTakesTheReferenceFromTheRealCursor) {
  const WindowId window = MakeSaver(RunMode::Saver);
  // Set by the activation MakeSaver causes, from the cursor SetUp placed.
  EXPECT_EQ(LastCursorPos, (TPoint{512, 384}));
  ws->SetCursorPos(100, 100);
  EXPECT_EQ(SaverWindowProc(window, WM_ACTIVATE, WA_INACTIVE, 0), 0);
  EXPECT_EQ(LastCursorPos, (TPoint{512, 384}));  // deactivation leaves it
  // Only an activation reads the cursor again, now at (100, 100).
  EXPECT_EQ(SaverWindowProc(window, WM_ACTIVATE, WA_ACTIVE, 0), 0);
  EXPECT_EQ(LastCursorPos, (TPoint{100, 100}));
}

TEST_F(ScreenSaverTest, BeforeActivationMovesAreMeasuredFromTheTopLeftCorner) {
  UseTable(RunMode::Saver);
  // A hidden saver window is never activated, so the reference stays (0, 0).
  ws->RegisterClass(WindowClass{"Plain", &SaverWindowProc});
  const WindowId window = ws->CreateWindow(CreateParams{"Plain", "", WS_POPUP, 0, {0, 0, 50, 50}, 0});
  // 5 px on each axis from (0, 0) stays below the limit, and the window remains.
  ws->SetCursorPos(5, 5);
  SaverWindowProc(window, WM_MOUSEMOVE, 0, 0);
  EXPECT_TRUE(ws->ProcessMessages());
  EXPECT_TRUE(ws->IsWindow(window));
  // (6, 0) is 6 px along x from (0, 0), so this move ends the window.
  ws->SetCursorPos(6, 0);
  SaverWindowProc(window, WM_MOUSEMOVE, 0, 0);
  ws->ProcessMessages();
  EXPECT_FALSE(ws->IsWindow(window));
}

TEST_F(ScreenSaverTest, TheCursorIsHiddenBySetCursorAndShowWindowInTheSaverRoleOnly) {
  for (RunMode mode : {RunMode::Saver, RunMode::Preview}) {
    SetUp();
    const WindowId window = MakeSaver(mode);
    ws->SetCursor(CursorShape::Arrow);
    // The saver role handles WM_SETCURSOR, answers 0 and leaves no cursor; the preview answers 1,
    // and the arrow set just before stays.
    EXPECT_EQ(SaverWindowProc(window, WM_SETCURSOR, window, 1), mode == RunMode::Saver ? 0 : 1);
    EXPECT_EQ(ws->CurrentCursor(), mode == RunMode::Saver ? CursorShape::None : CursorShape::Arrow);
    ws->SetCursor(CursorShape::Arrow);
    // In the saver role, being shown also hides the cursor, without any WM_SETCURSOR.
    SaverWindowProc(window, WM_SHOWWINDOW, 1, 0);
    EXPECT_EQ(ws->CurrentCursor(), mode == RunMode::Saver ? CursorShape::None : CursorShape::Arrow);
    TearDown();
  }
}

TEST_F(ScreenSaverTest, TheTickRoutineRunsOnTimerOneOnly) {
  const WindowId window = MakeSaver(RunMode::Saver);
  EXPECT_TRUE(TimerRunning);
  ws->AdvanceClock(200);
  // At an interval of 40, 200 ms give 5 ticks; 3 is the saver role's mode.
  EXPECT_EQ(Count("tick 3"), 5);
  // A timer with another id is answered with 0 and calls no routine.
  EXPECT_EQ(SaverWindowProc(window, WM_TIMER, 2, 0), 0);
  EXPECT_EQ(Count("tick 3"), 5);
}

TEST_F(ScreenSaverTest, StartTickTimerNeedsATickRoutineAPositiveIntervalAndATimer) {
  struct Case {
    const char* Name;
    bool Tick;
    int32_t Interval;
    bool TimerFails;
    bool Runs;
  };
  // A tick routine, an interval above 0 and a timer that can be set are all needed; lacking any
  // one leaves the timer off and makes StartTickTimer return false.
  const Case cases[] = {
      {"all there", true, 40, false, true},
      {"no tick routine", false, 40, false, false},
      {"interval 0", true, 0, false, false},
      {"negative interval", true, -40, false, false},
      {"no timer to be had", true, 40, true, false},
  };
  for (const Case& c : cases) {
    SetUp();
    UseTable(RunMode::Saver, c.Interval, c.Tick);
    const WindowId window = CreateSaverWindow(0);
    // Set after creation, so only the timer fails, not the window.
    ws->FailSetTimer(c.TimerFails);
    EXPECT_EQ(StartTickTimer(window), c.Runs) << c.Name;
    EXPECT_EQ(TimerRunning, c.Runs) << c.Name;
    ws->AdvanceClock(100);
    // 100 ms at 40 ms give 2 ticks when the timer runs.
    EXPECT_EQ(Count("tick 3"), c.Runs ? 2 : 0) << c.Name;
    EXPECT_TRUE(ws->IsWindow(window)) << c.Name;  // the saver runs on without ticks
    TearDown();
    calls.clear();
  }
}

TEST_F(ScreenSaverTest, DestructionStopsTheTickTimerAndDrainsItsQueuedTicks) {
  const WindowId window = MakeSaver(RunMode::Saver);
  ws->ElapseTime(40);  // a tick is queued and not yet delivered
  Message pending;
  // PM_NOREMOVE leaves the tick waiting in the queue.
  ASSERT_TRUE(ws->PeekMessage(pending, window, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  ws->PostMessage(window, WM_CLOSE, 0, 0);
  // The close comes first; the queued tick must never reach the routine after the stop.
  Message message;
  while (ws->GetMessage(message)) ws->DispatchMessage(message);
  // The loop above ran until GetMessage gave false, after the window's destruction.
  EXPECT_FALSE(ws->IsWindow(window));
  EXPECT_FALSE(TimerRunning);
  EXPECT_EQ(Count("tick 3"), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"start 3", "stop 3"}));
  // Nothing is left in the queue: the waiting tick was removed, not merely skipped.
  EXPECT_FALSE(ws->PeekMessage(message, 0, 0, 0, PM_NOREMOVE));
}

TEST_F(ScreenSaverTest, WhileThePasswordDialogIsUpEverythingGoesToTheDefault) {
  const WindowId window = MakeSaver(RunMode::Saver);
  // With the flag set, a key, a 50 px move and 120 ms of timer all go to default handling: the
  // window stays and no tick runs.
  InPasswordDialog = true;
  ws->PressKey('A');
  ws->MoveCursorBy(50, 50);
  ws->AdvanceClock(120);
  EXPECT_TRUE(ws->IsWindow(window));
  EXPECT_EQ(Count("tick 3"), 0);
  // Losing the activation is not refused either.
  EXPECT_EQ(SaverWindowProc(window, WM_NCACTIVATE, 0, 0), 1);
  // Clearing the flag lets the next 40 ms give one tick again.
  InPasswordDialog = false;
  ws->AdvanceClock(40);
  EXPECT_EQ(Count("tick 3"), 1);
}

TEST_F(ScreenSaverTest, RunScreenSaverRunsTheWindowRolesUntilTheWindowIsGone) {
  // /s selects the saver role.
  SetCommandLine({"saver", "/s"});
  int ticks = 0;
  const RunMode mode = RunScreenSaver(
      Recorder("start"),
      [&](WindowId, RunMode) {
        // The third tick presses space, which ends the saver; RunScreenSaver returns only once the
        // window is gone.
        if (++ticks == 3) ws->PressKey(VK_SPACE);
      },
      Recorder("stop"), nullptr, 40);
  EXPECT_EQ(mode, RunMode::Saver);
  EXPECT_EQ(ticks, 3);
  // Three ticks at 40 ms leave the clock at 120 when the loop ends.
  EXPECT_EQ(ws->TickCount(), 120u);
  EXPECT_EQ(calls, (std::vector<std::string>{"start 3", "stop 3"}));
  EXPECT_TRUE(ws->AllWindows().empty());
}

TEST_F(ScreenSaverTest, NothingIsLoadedOutsideThe9xFamily) {
  // Without Use9x the fake keeps its starting platform, so even with a password in use, neither
  // load nor unload logs anything.
  sys->UsePassword = 1;
  LoadPasswordProvider();
  UnloadPasswordProvider();
  const WindowId window = MakeSaver(RunMode::Saver);
  // -1, as when no provider is loaded.
  EXPECT_EQ(VerifyPassword(window), -1);
  EXPECT_TRUE(sys->Log.empty());
}

TEST_F(ScreenSaverTest, The9xProviderLoadsOnlyWhenAPasswordIsInUse) {
  const std::string read = "read Control Panel\\Desktop\\ScreenSaveUsePassword";
  // spiOn and spiOff differ only in the value passed.
  const std::string spiOn = "spi 97 ffffffff ptr 0";
  const std::string spiOff = "spi 97 00000000 ptr 0";
  struct Case {
    const char* Name;
    std::optional<uint32_t> UsePassword;
    bool Library;
    bool Entry;
    std::vector<std::string> Load;    // what LoadPasswordProvider does
    std::vector<std::string> Unload;  // and UnloadPasswordProvider after it
    int32_t Verify;                   // VerifyPassword without a dialog: -1
  };
  // The provider is looked for only when the setting is present and non-zero. A missing library
  // stops after the load attempt, and a missing entry frees the library and logs spiOff. Only a
  // full load logs spiOn and makes VerifyPassword return the verifier's answer, here 1.
  const Case cases[] = {
      {"desktop key missing", std::nullopt, true, true, {read}, {}, -1},
      {"no password", 0u, true, true, {read}, {}, -1},
      {"library missing", 1u, false, true, {read, "load PASSWORD.CPL"}, {}, -1},
      {"entry missing", 1u, true, false,
       {read, "load PASSWORD.CPL", "entry VerifyScreenSavePwd", "free PASSWORD.CPL", spiOff}, {}, -1},
      {"password in use", 1u, true, true,
       {read, "load PASSWORD.CPL", "entry VerifyScreenSavePwd", spiOn}, {"free PASSWORD.CPL", spiOff}, 1},
      {"any non-zero value", 0x100u, true, true,
       {read, "load PASSWORD.CPL", "entry VerifyScreenSavePwd", spiOn}, {"free PASSWORD.CPL", spiOff}, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    Use9x(c.UsePassword);
    if (!c.Library) sys->Libraries.clear();
    if (!c.Entry) sys->Entries.clear();
    LoadPasswordProvider();
    EXPECT_EQ(sys->Log, c.Load) << c.Name;
    sys->Log.clear();
    sys->VerifyResult = 1;
    UseTable(RunMode::Saver);
    // The window owns the dialog; the log entries from its creation are dropped before the verify.
    const WindowId window = CreateSaverWindow(0);
    sys->Log.clear();
    EXPECT_EQ(VerifyPassword(window), c.Verify) << c.Name;
    sys->Log.clear();
    UnloadPasswordProvider();
    // Unloading logs only when a provider was fully loaded.
    EXPECT_EQ(sys->Log, c.Unload) << c.Name;
    TearDown();
  }
}

TEST_F(ScreenSaverTest, LoadingTwiceUnloadsTheFirstProvider) {
  Use9x(1);
  LoadPasswordProvider();
  sys->Log.clear();
  // The second load first undoes the first one, with free and spiOff, then runs the whole load
  // again.
  LoadPasswordProvider();
  const std::vector<std::string> expected{
      "free PASSWORD.CPL", "spi 97 00000000 ptr 0", "read Control Panel\\Desktop\\ScreenSaveUsePassword",
      "load PASSWORD.CPL", "entry VerifyScreenSavePwd", "spi 97 ffffffff ptr 0"};
  EXPECT_EQ(sys->Log, expected);
}

TEST_F(ScreenSaverTest, TheVerifierRunsOutOfTheTopmostBandWithTheWatchOff) {
  Use9x(1);
  LoadPasswordProvider();
  const WindowId window = MakeSaver(RunMode::Saver);
  bool inDialog = false;
  bool topmost = true;
  // The fake calls this in place of the dialog, with the handle it was given. It records the state
  // during verification and delivers messages, including a key that would end the saver.
  sys->DuringVerify = [&](uintptr_t handle) {
    inDialog = InPasswordDialog;
    topmost = ws->IsTopmost(WindowId(handle));
    // The dialog's own loop delivers the saver's messages meanwhile: none may close it.
    ws->PressKey('A');
    ws->ProcessMessages();
  };
  sys->VerifyResult = 0;
  // In the saver role with a provider loaded, a close asks the verifier first; here the verifier
  // answers 0.
  ws->PostMessage(window, WM_CLOSE, 0, 0);
  ws->ProcessMessages();
  EXPECT_TRUE(inDialog);
  EXPECT_FALSE(topmost);
  // Afterwards the flag is off, and the window is back in the topmost band and still there. The
  // key pressed inside the dialog did not ask a second time.
  EXPECT_FALSE(InPasswordDialog);
  EXPECT_TRUE(ws->IsTopmost(window));
  EXPECT_TRUE(ws->IsWindow(window));
  EXPECT_EQ(std::count(sys->Log.begin(), sys->Log.end(), "verify " + std::to_string(window)), 1);
}

TEST_F(ScreenSaverTest, ARefusedPasswordResetsTheReferenceAndAnAcceptedOneEndsTheSaver) {
  Use9x(1);
  LoadPasswordProvider();
  const WindowId window = MakeSaver(RunMode::Saver);
  sys->VerifyResult = 0;
  ws->MoveCursorBy(20, 0);  // ends the watch: the verifier refuses
  ws->ProcessMessages();
  ASSERT_TRUE(ws->IsWindow(window));
  // The reference moves to where the cursor was when the verifier refused: 512 + 20 = 532.
  EXPECT_EQ(LastCursorPos, (TPoint{532, 384}));
  ws->MoveCursorBy(5, 5);  // measured from where the dialog closed
  ws->ProcessMessages();
  EXPECT_TRUE(ws->IsWindow(window));
  sys->VerifyResult = 1;
  ws->MoveCursorBy(1, 0);  // 6 px from the new reference
  ws->ProcessMessages();
  EXPECT_FALSE(ws->IsWindow(window));
  // Two verifications took place, the refused one and the accepted one; the 5 px move asked none.
  EXPECT_EQ(std::count_if(sys->Log.begin(), sys->Log.end(),
                          [](const std::string& s) { return s.rfind("verify", 0) == 0; }),
            2);
}

TEST_F(ScreenSaverTest, TheCleanUpGuardUnloadsTheProviderOnEveryWayOut) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    bool StartFails;
    bool OtherSaverRuns;
    const char* Error;  // expected error, or none
  };
  // Errors come out of RunScreenSaver as exceptions carrying their message; a running foreign
  // saver ends the run without one.
  const Case cases[] = {
      {"the saver ends normally", {"saver", "/s"}, false, false, nullptr},
      {"the start routine fails", {"saver", "/s"}, true, false, "settings broken"},
      {"the preview handle is not a number", {"saver", "/p", "x1"}, false, false, "'x1' is not a valid integer value"},
      {"another saver runs", {"saver", "/s"}, false, true, nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    Use9x(1);
    if (c.OtherSaverRuns) ws->AddForeignTopLevel(77, "WindowsScreenSaverClass", "Screen Saver");
    SetCommandLine(c.Args);
    auto start = [&](WindowId, RunMode) {
      if (c.StartFails) throw std::runtime_error("settings broken");
    };
    // The first tick presses a key, which ends any saver that got started.
    auto tick = [&](WindowId, RunMode) { ws->PressKey('A'); };
    std::string error;
    try {
      RunScreenSaver(start, tick, nullptr, nullptr, 40);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.Error ? c.Error : "") << c.Name;
    // Guards the indexing below; whatever way RunScreenSaver left, the last two entries must be
    // the free and spiOff.
    ASSERT_GE(sys->Log.size(), 2u) << c.Name;
    EXPECT_EQ(sys->Log[sys->Log.size() - 2], "free PASSWORD.CPL") << c.Name;
    EXPECT_EQ(sys->Log.back(), "spi 97 00000000 ptr 0") << c.Name;
    EXPECT_FALSE(sys->SaverRunning) << c.Name;
    TearDown();
  }
}

}  // namespace
