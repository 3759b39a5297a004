/*
 * Exercises HeadlessWindowSystem, a window system run in memory on a virtual clock. It covers
 * windows, a posted-message queue, timers, synthesized mouse and key input, z-order, monitors,
 * foreign windows, presented frames and the cursor. Most tests use a fixture that registers a Rec
 * class, which logs the watched messages stamped with the clock at delivery and passes everything
 * on to the default procedure. Time moves only through AdvanceClock, ElapseTime or a GetMessage
 * that jumps to the next timer, so the expected tick counts are exact. Other tests build their own
 * system to observe mouse synthesis, full-screen detection or threads.
 */
#include "platform/headless/HeadlessWindowSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

using namespace platform;

namespace {

// One delivered message with the virtual time it arrived at; the defaulted comparison lets whole
// records be checked at once.
struct Seen {
  WindowId Window;
  uint32_t Msg;
  WPARAM WParam;
  LPARAM LParam;
  uint64_t Time;
  bool operator==(const Seen&) const = default;
};

class HeadlessTest : public ::testing::Test {
 protected:
  HeadlessWindowSystem ws{800, 600};
  std::vector<Seen> log;
  // Messages the recorder writes down; the rest only go to the default procedure.
  std::vector<uint32_t> watched{WM_TIMER, WM_USER, WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE,
                                WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP,
                                WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_DESTROY};

  void SetUp() override {
    // Away from the windows the tests make: a window appearing under the cursor gets a
    // mouse-move, which only the tests about the mouse are to see.
    ws.SetCursorPos(799, 599);
    // The lambda captures this, so the log belongs to the fixture. Time is the clock when the
    // procedure ran, not when the message was queued.
    ASSERT_TRUE(ws.RegisterClass(WindowClass{"Rec", [this](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) {
      if (std::find(watched.begin(), watched.end(), m) != watched.end()) {
        log.push_back(Seen{w, m, wp, lp, ws.TickCount()});
      }
      return ws.DefWindowProc(w, m, wp, lp);
    }}));
  }

  // Windows with a parent are made as children and the others as popups; both are shown unless
  // asked otherwise.
  WindowId Make(WindowId parent, TRect bounds, bool visible = true) {
    CreateParams p;
    p.ClassName = "Rec";
    p.Parent = parent;
    p.Bounds = bounds;
    p.Style = (parent ? WS_CHILD : WS_POPUP) | (visible ? WS_VISIBLE : 0);
    const WindowId id = ws.CreateWindow(p);
    EXPECT_NE(id, 0u);
    return id;
  }

  // Keeps the log's delivery order, which the timing and ordering checks rely on.
  std::vector<Seen> Only(uint32_t msg) const {
    std::vector<Seen> out;
    for (const Seen& s : log) {
      if (s.Msg == msg) out.push_back(s);
    }
    return out;
  }
};

// Trace: a, every 30, fires at 30, 60, 90, 120 and 150; b, every 50, fires at 50, 100 and 150. At
// 150 both are due, and a, set first, goes first.
TEST_F(HeadlessTest, TimersFireInOrderOfDueTimeOnTheVirtualClock) {
  const WindowId a = Make(0, {0, 0, 10, 10});
  const WindowId b = Make(0, {0, 0, 10, 10});
  ASSERT_TRUE(ws.SetTimer(a, 7, 30));
  ASSERT_TRUE(ws.SetTimer(b, 9, 50));
  EXPECT_TRUE(ws.AdvanceClock(150));

  std::vector<std::tuple<uint64_t, WindowId, WPARAM>> fired;
  for (const Seen& s : Only(WM_TIMER)) fired.emplace_back(s.Time, s.Window, s.WParam);
  const std::vector<std::tuple<uint64_t, WindowId, WPARAM>> expected{
      {30, a, 7}, {50, b, 9}, {60, a, 7}, {90, a, 7}, {100, b, 9}, {120, a, 7},
      {150, a, 7}, {150, b, 9}};  // same moment: the timer set first comes first
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(ws.TickCount(), 150u);
}

TEST_F(HeadlessTest, ResettingATimerRestartsItsIntervalAndKillStopsIt) {
  const WindowId a = Make(0, {0, 0, 10, 10});
  ws.SetTimer(a, 1, 100);
  ws.AdvanceClock(60);
  // Setting an existing timer again counts its interval from now: 60 + 100 = 160.
  ws.SetTimer(a, 1, 100);  // due again at 160, not 100
  ws.AdvanceClock(99);
  EXPECT_TRUE(Only(WM_TIMER).empty());
  ws.AdvanceClock(1);
  ASSERT_EQ(Only(WM_TIMER).size(), 1u);
  EXPECT_EQ(Only(WM_TIMER)[0].Time, 160u);
  // The second kill finds no timer and fails.
  EXPECT_TRUE(ws.KillTimer(a, 1));
  EXPECT_FALSE(ws.KillTimer(a, 1));
  ws.AdvanceClock(1000);
  EXPECT_EQ(Only(WM_TIMER).size(), 1u);
}

TEST_F(HeadlessTest, ALateTimerQueuesOneMessageAndKeepsItsPhase) {
  const WindowId a = Make(0, {0, 0, 10, 10});
  ws.SetTimer(a, 1, 40);
  // ElapseTime moves the clock without running the loop, so afterwards only one WM_TIMER stands
  // queued, not 25.
  ws.ElapseTime(1000);  // 25 periods pass while nobody reads the queue
  EXPECT_TRUE(ws.ProcessMessages());
  EXPECT_EQ(Only(WM_TIMER).size(), 1u);
  // The phase stays on multiples of 40 from the start, so after 1000 the next firing is at 1040.
  ws.AdvanceClock(40);
  EXPECT_EQ(Only(WM_TIMER).size(), 2u);
  EXPECT_EQ(Only(WM_TIMER)[1].Time, 1040u);
}

TEST_F(HeadlessTest, SendRunsAtOncePostWaitsForTheLoopInOrder) {
  const WindowId a = Make(0, {0, 0, 10, 10});
  // This procedure replaces Rec's, so it logs user messages itself. WM_USER answers twice its
  // wParam: 21 gives 42.
  ws.SetWindowProc(a, [&](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m >= WM_USER) log.push_back(Seen{w, m, wp, lp, 0});
    return m == WM_USER ? LRESULT(wp * 2) : 0;
  });
  EXPECT_TRUE(ws.PostMessage(a, WM_USER + 1, 1, 0));
  // Sent between two posts, it runs at once, ahead of the post made before it.
  EXPECT_EQ(ws.SendMessage(a, WM_USER, 21, 0), 42);
  EXPECT_TRUE(ws.PostMessage(a, WM_USER + 2, 2, 0));
  ASSERT_EQ(log.size(), 1u);  // only the sent one so far
  EXPECT_TRUE(ws.ProcessMessages());
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].Msg, WM_USER + 1);
  EXPECT_EQ(log[2].Msg, WM_USER + 2);
  // Posting to an unknown window fails.
  EXPECT_FALSE(ws.PostMessage(0x7777, WM_USER, 0, 0));  // no such window
}

// The timer message is queued before the posted one, yet comes after it. The quit, posted later
// still, also comes before it: GetMessage returns false for the quit, with wParam 3 as its code.
// The timer message is still delivered after the quit.
TEST_F(HeadlessTest, PostedMessagesComeBeforeTimersAndTheQuitMessageBeforeTimers) {
  const WindowId a = Make(0, {0, 0, 10, 10});
  ws.SetTimer(a, 1, 10);
  ws.ElapseTime(10);  // the timer message is queued first
  ws.PostMessage(a, WM_USER, 0, 0);
  Message m;
  ASSERT_TRUE(ws.GetMessage(m));
  EXPECT_EQ(m.Id, WM_USER);
  ws.PostQuitMessage(3);
  EXPECT_FALSE(ws.GetMessage(m));
  EXPECT_EQ(m.Id, WM_QUIT);
  EXPECT_EQ(m.WParam, 3u);
  EXPECT_TRUE(ws.QuitReceived());
  ASSERT_TRUE(ws.GetMessage(m));
  EXPECT_EQ(m.Id, WM_TIMER);
}

TEST_F(HeadlessTest, GetMessageMovesTheClockToTheNextTimerAndEndsWhenNothingCanCome) {
  const WindowId a = Make(0, {0, 0, 10, 10});
  ws.SetTimer(a, 1, 250);
  Message m;
  // With an empty queue, GetMessage moves the clock straight to the next timer at 250 instead of
  // waiting.
  ASSERT_TRUE(ws.GetMessage(m));
  EXPECT_EQ(m.Id, WM_TIMER);
  EXPECT_EQ(ws.TickCount(), 250u);
  ws.KillTimer(a, 1);
  // With no queued message and no timer, GetMessage gives up and returns false.
  EXPECT_FALSE(ws.GetMessage(m));
  EXPECT_FALSE(ws.QuitReceived());  // ended for want of messages, not by a quit
}

// The queue holds a's and b's timer messages, then posts to a and b. Peeking a's timer with
// PM_NOREMOVE leaves it there; PM_REMOVE then takes it, and nothing else matches that filter. The
// unfiltered drain gives the posts first and b's timer last, so posted messages are served before
// timer messages.
TEST_F(HeadlessTest, PeekRemovesOnlyWhatTheFilterNames) {
  const WindowId a = Make(0, {0, 0, 10, 10});
  const WindowId b = Make(0, {0, 0, 10, 10});
  ws.SetTimer(a, 1, 10);
  ws.SetTimer(b, 1, 10);
  ws.ElapseTime(10);
  ws.PostMessage(a, WM_USER, 0, 0);
  ws.PostMessage(b, WM_USER, 0, 0);

  Message m;
  // Peek without removing leaves the message.
  ASSERT_TRUE(ws.PeekMessage(m, a, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  ASSERT_TRUE(ws.PeekMessage(m, a, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.Window, a);
  EXPECT_FALSE(ws.PeekMessage(m, a, WM_TIMER, WM_TIMER, PM_REMOVE));
  // The other window's timer message and both posted messages are still there, in order.
  std::vector<std::pair<WindowId, uint32_t>> rest;
  while (ws.PeekMessage(m, 0, 0, 0, PM_REMOVE)) rest.emplace_back(m.Window, m.Id);
  const std::vector<std::pair<WindowId, uint32_t>> expected{
      {a, WM_USER}, {b, WM_USER}, {b, WM_TIMER}};
  EXPECT_EQ(rest, expected);
}

// KillTimer only stops future firings: the WM_TIMER already queued at 40 stays and is removed
// once.
TEST_F(HeadlessTest, KillTimerLeavesAQueuedTimerMessageInPlace) {
  const WindowId a = Make(0, {0, 0, 10, 10});
  ws.SetTimer(a, 1, 40);
  ws.ElapseTime(40);
  ws.KillTimer(a, 1);
  Message m;
  EXPECT_TRUE(ws.PeekMessage(m, a, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(ws.PeekMessage(m, a, WM_TIMER, WM_TIMER, PM_REMOVE));
}

// top's client starts at screen (100, 50), and child's spans (110, 70) to (210, 170). Trace: (115,
// 75) is child's (5, 5), since its hidden child is skipped. (109, 69) misses child and is top's
// (9, 19). (210, 170) is on child's exclusive edge, so it is top's (110, 120). (700, 500) hits
// nothing and gives no message.
TEST_F(HeadlessTest, MouseGoesToTheDeepestVisibleWindowInClientCoordinates) {
  const WindowId top = Make(0, {100, 50, 500, 450});
  const WindowId child = Make(top, {10, 20, 110, 120});
  const WindowId hidden = Make(child, {0, 0, 50, 50}, false);
  struct Case {
    TPoint Screen;
    WindowId Target;
    TPoint Client;
  };
  const Case cases[] = {
      {{115, 75}, child, {5, 5}},     // inside the child, not in its hidden child
      {{109, 69}, top, {9, 19}},      // just outside the child
      {{210, 170}, top, {110, 120}},  // the child's right/bottom edge is exclusive
      {{700, 500}, 0, {}},            // nothing there
  };
  for (const Case& c : cases) {
    log.clear();
    ws.MoveCursor(c.Screen.X, c.Screen.Y);
    ws.ProcessMessages();
    EXPECT_EQ(ws.GetCursorPos(), c.Screen);
    const auto moves = Only(WM_MOUSEMOVE);
    if (c.Target == 0) {
      EXPECT_TRUE(moves.empty());
      continue;
    }
    ASSERT_EQ(moves.size(), 1u) << c.Screen.X << "," << c.Screen.Y;
    EXPECT_EQ(moves[0].Window, c.Target);
    EXPECT_EQ(PointFromLParam(moves[0].LParam), c.Client);
  }
  (void)hidden;
  // Buttons go the same way and carry the button state.
  log.clear();
  ws.MoveCursor(115, 75);
  // The press goes where the cursor is, to child, with MK_LBUTTON in wParam.
  ws.ButtonDown(HeadlessWindowSystem::MouseButton::Left);
  ws.ProcessMessages();
  const auto downs = Only(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].Window, child);
  EXPECT_EQ(downs[0].WParam & MK_LBUTTON, MK_LBUTTON);
}

// A window appearing, moving or changing under the still cursor gets one mouse-move at the
// cursor, once the loop runs: the user's first real movement is then not the first one seen.
TEST(HeadlessMouseSynthesisTest, ChangesUnderTheStillCursorSendOneMouseMove) {
  // A desk with one window (low) under the cursor at (150, 100), its own move delivered.
  struct Desk {
    // Each case gets a fresh Desk, so no case sees another's windows.
    HeadlessWindowSystem ws{800, 600};
    std::vector<std::pair<WindowId, TPoint>> moves;
    WindowId low = 0;
    Desk() {
      ws.RegisterClass(WindowClass{"Rec", [this](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) {
        if (m == WM_MOUSEMOVE) moves.emplace_back(w, PointFromLParam(lp));
        return ws.DefWindowProc(w, m, wp, lp);
      }});
      // The cursor is placed before low is made. low's client starts at (100, 50), so the cursor
      // is at low's (50, 50).
      ws.SetCursorPos(150, 100);
      low = Make(0, {100, 50, 500, 450});
      // Drains the move that low's appearance causes, so each case sees only its own moves.
      Settle();
    }
    WindowId Make(WindowId parent, TRect bounds, bool visible = true) {
      return ws.CreateWindow(CreateParams{"Rec", "", (parent ? WS_CHILD : WS_POPUP) | (visible ? WS_VISIBLE : 0u),
                                          0, bounds, parent});
    }
    void Settle() {
      ws.ProcessMessages();
      moves.clear();
    }
  };
  using Moves = std::vector<std::pair<WindowId, TPoint>>;
  struct Case {
    const char* Name;
    // Makes the change; returns the moves expected once the loop runs.
    std::function<Moves(Desk&)> Change;
  };
  // Worked points: a window at (120, 60) under the cursor (150, 100) gets (30, 40). A child at
  // low's (40, 40) sits at screen (140, 90) and gets (10, 10). low moved to (90, 40) gets (60,
  // 60). When low is resized in place, its point stays (50, 50), but it still gets a move.
  const Case cases[] = {
      {"a window shown under the cursor",
       [](Desk& d) { return Moves{{d.Make(0, {120, 60, 220, 160}), {30, 40}}}; }},
      {"a window shown elsewhere", [](Desk& d) { d.Make(0, {600, 0, 700, 100}); return Moves{}; }},
      {"a hidden window made", [](Desk& d) { d.Make(0, {120, 60, 220, 160}, false); return Moves{}; }},
      {"a hidden window moves under the cursor",
       [](Desk& d) {
         // A hidden window gets nothing, wherever it is moved.
         const WindowId hidden = d.Make(0, {600, 0, 700, 100}, false);
         d.ws.MoveWindow(hidden, {120, 60, 220, 160});
         return Moves{};
       }},
      {"a child shown under the cursor",
       [](Desk& d) { return Moves{{d.Make(d.low, {40, 40, 60, 60}), {10, 10}}}; }},
      {"the window under the cursor moves",
       [](Desk& d) { d.ws.MoveWindow(d.low, {90, 40, 490, 440}); return Moves{{d.low, {60, 60}}}; }},
      {"the window under the cursor is resized in place",
       [](Desk& d) { d.ws.MoveWindow(d.low, {100, 50, 300, 300}); return Moves{{d.low, {50, 50}}}; }},
      {"a window elsewhere moves",
       [](Desk& d) {
         const WindowId other = d.Make(0, {600, 0, 700, 100});
         // Settling first drains any move from the creation, leaving only the move of a window
         // away from the cursor, which causes none.
         d.Settle();
         d.ws.MoveWindow(other, {650, 0, 750, 100});
         return Moves{};
       }},
      {"the window on top hides and uncovers the one below",
       [](Desk& d) {
         const WindowId top = d.Make(0, {120, 60, 220, 160});
         d.Settle();
         d.ws.ShowWindow(top, false);
         return Moves{{d.low, {50, 50}}};
       }},
      {"the window on top goes away",
       [](Desk& d) {
         const WindowId top = d.Make(0, {120, 60, 220, 160});
         d.Settle();
         d.ws.DestroyWindow(top);
         return Moves{{d.low, {50, 50}}};
       }},
      {"nothing is left under the cursor", [](Desk& d) { d.ws.ShowWindow(d.low, false); return Moves{}; }},
      {"several changes before the loop runs: one move, to where they ended",
       [](Desk& d) {
         // Only the final layout counts: top at (140, 80) lies over the moved low, giving top (10,
         // 20).
         const WindowId top = d.Make(0, {120, 60, 220, 160});
         d.ws.MoveWindow(top, {140, 80, 240, 180});
         d.ws.MoveWindow(d.low, {0, 0, 400, 400});
         return Moves{{top, {10, 20}}};
       }},
      {"the user moved after the change: the real move tells it",
       [](Desk& d) {
         const WindowId top = d.Make(0, {120, 60, 220, 160});
         // The real move to (155, 105) stands in for the synthesized one: top gets (35, 45) and
         // nothing more.
         d.ws.MoveCursor(155, 105);
         return Moves{{top, {35, 45}}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Desk desk;
    const Moves expected = c.Change(desk);
    desk.ws.ProcessMessages();
    EXPECT_EQ(desk.moves, expected);
    desk.moves.clear();
    // A second run of the loop must not repeat the synthesized move.
    desk.ws.ProcessMessages();  // and only once
    EXPECT_TRUE(desk.moves.empty());
  }
}

// Full screen means a top-level WS_POPUP without WS_CAPTION whose bounds equal one monitor's
// rectangle exactly. Being one row short, spanning both monitors, having a caption, having an
// overlapped style or having a parent each rules it out.
TEST(HeadlessFullScreenTest, ATopLevelPopupWithoutCaptionCoveringAMonitorIsFullScreen) {
  HeadlessWindowSystem ws{800, 600};
  ws.SetMonitors({{{0, 0, 800, 600}, true}, {{800, 0, 1824, 768}, false}});
  ASSERT_TRUE(ws.RegisterClass(WindowClass{"Rec", nullptr}));
  // Made without WS_VISIBLE, only to be the parent in the child case.
  const WindowId top = ws.CreateWindow(CreateParams{"Rec", "", WS_POPUP, 0, {0, 0, 800, 600}, 0});
  struct Case {
    const char* Name;
    uint32_t Style;
    TRect Bounds;
    WindowId Parent;
    bool FullScreen;
  };
  const Case cases[] = {
      {"a popup on the primary monitor", WS_POPUP, {0, 0, 800, 600}, 0, true},
      {"a popup on the other monitor", WS_POPUP, {800, 0, 1824, 768}, 0, true},
      {"a popup a row short", WS_POPUP, {0, 0, 800, 599}, 0, false},
      {"a popup across both monitors", WS_POPUP, {0, 0, 1824, 768}, 0, false},
      {"a popup with a caption", WS_POPUP | WS_CAPTION, {0, 0, 800, 600}, 0, false},
      {"an overlapped window", WS_CAPTION | WS_THICKFRAME, {0, 0, 800, 600}, 0, false},
      {"a child covering its parent", WS_CHILD, {0, 0, 800, 600}, top, false},
  };
  for (const Case& c : cases) {
    const WindowId window = ws.CreateWindow(CreateParams{"Rec", "", c.Style | WS_VISIBLE, 0, c.Bounds, c.Parent});
    EXPECT_EQ(ws.IsFullScreen(window), c.FullScreen) << c.Name;
  }
  // The rule follows the window's place.
  const WindowId moved = ws.CreateWindow(CreateParams{"Rec", "", WS_POPUP, 0, {10, 10, 100, 100}, 0});
  EXPECT_FALSE(ws.IsFullScreen(moved));
  // The check uses the current bounds. Moved from (10, 10) onto the 1024 × 768 second monitor, the
  // same window turns full screen, though it was never shown.
  ws.MoveWindow(moved, {800, 0, 1824, 768});
  EXPECT_TRUE(ws.IsFullScreen(moved));
}

// Three windows lie over the same spot, and high is topmost, so it wins over later, which was made
// after it. Once high loses topmost, later, the most recently made, is on top.
TEST_F(HeadlessTest, TopmostWindowsLieAboveTheOthers) {
  const WindowId low = Make(0, {0, 0, 100, 100});
  CreateParams p;
  p.ClassName = "Rec";
  p.Style = WS_POPUP | WS_VISIBLE;
  p.ExStyle = WS_EX_TOPMOST;
  p.Bounds = {0, 0, 100, 100};
  const WindowId high = ws.CreateWindow(p);
  const WindowId later = Make(0, {0, 0, 100, 100});
  EXPECT_EQ(ws.WindowAt({5, 5}), high);
  ws.SetTopmost(high, false);
  EXPECT_EQ(ws.WindowAt({5, 5}), later);
  (void)low;
}

TEST_F(HeadlessTest, KeysGoToTheFocusOrElseTheForegroundWindowAltMakesSystemKeys) {
  const WindowId top = Make(0, {0, 0, 100, 100});
  const WindowId child = Make(top, {0, 0, 10, 10});
  // Making a visible top-level window activates it.
  EXPECT_EQ(ws.GetForegroundWindow(), top);  // a visible top-level window is activated
  // No focus is set yet, so 'A' goes to the foreground window.
  ws.PressKey('A');
  ws.SetFocus(child);
  // With Alt held, keys become WM_SYSKEYDOWN, both Alt and Return, and Return carries the Alt flag
  // in lParam. Alt is never released, so GetKeyState still reports it.
  ws.KeyDown(VK_MENU);
  ws.KeyDown(VK_RETURN);
  ws.ProcessMessages();
  const auto downs = Only(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].Window, top);
  EXPECT_EQ(downs[0].WParam, WPARAM('A'));
  const auto sys = Only(WM_SYSKEYDOWN);
  ASSERT_EQ(sys.size(), 2u);
  EXPECT_EQ(sys[1].Window, child);
  EXPECT_EQ(sys[1].WParam, VK_RETURN);
  EXPECT_NE(sys[1].LParam & KF_ALTDOWN_LPARAM, 0);
  EXPECT_TRUE(ws.GetKeyState(VK_MENU));
}

// Four workers post 250 calls each, and GetMessage must run all 1000 on this thread.
TEST_F(HeadlessTest, PostCallFromOtherThreadsRunsEveryCallOnceOnTheMainThread) {
  const auto mainThread = std::this_thread::get_id();
  constexpr int kThreads = 4;
  constexpr int kCalls = 250;
  std::atomic<int> ran{0};
  std::atomic<bool> offMain{false};
  // While the clock is held, an empty queue makes GetMessage wait rather than end, and the clock
  // stays at 0.
  ws.HoldClock();  // the loop waits for the workers instead of ending
  std::vector<std::thread> workers;
  std::atomic<int> finished{0};
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        ws.PostCall([&] {
          if (std::this_thread::get_id() != mainThread) offMain = true;
          ++ran;
        });
      }
      // The last worker to finish posts the quit only after every worker has posted all its calls.
      // The count check expects those calls to run before the quit.
      if (++finished == kThreads) {
        ws.PostCall([&] { ws.PostQuitMessage(0); });
      }
    });
  }
  Message m;
  while (ws.GetMessage(m)) ws.DispatchMessage(m);
  // Joined only after the loop ends, since the loop runs their calls.
  for (auto& w : workers) w.join();
  ws.ReleaseClock();
  EXPECT_EQ(ran.load(), kThreads * kCalls);
  EXPECT_FALSE(offMain.load());
  EXPECT_EQ(ws.TickCount(), 0u);  // the clock did not move while held
}

TEST_F(HeadlessTest, ReleasingTheClockFromAThreadWakesAWaitingLoop) {
  ws.HoldClock();
  // The loop below waits on the held clock; releasing it from another thread wakes it.
  std::thread worker([&] { ws.ReleaseClock(); });
  Message m;
  EXPECT_FALSE(ws.GetMessage(m));  // woken, nothing queued, no timers: ends
  worker.join();
}

// WM_DESTROY reaches the parent while the child still exists, then the child. Destruction also
// removes the child's timer.
TEST_F(HeadlessTest, DestroyTellsTheParentFirstWhileChildrenStillExist) {
  const WindowId top = Make(0, {0, 0, 100, 100});
  const WindowId child = Make(top, {0, 0, 10, 10});
  bool childAliveDuringParentDestroy = false;
  ws.SetWindowProc(top, [&](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_DESTROY) {
      log.push_back(Seen{w, m, 0, 0, 0});
      childAliveDuringParentDestroy = ws.IsWindow(child);
    }
    return ws.DefWindowProc(w, m, wp, lp);
  });
  ws.SetTimer(child, 1, 10);
  ws.DestroyWindow(top);
  const auto destroys = Only(WM_DESTROY);
  ASSERT_EQ(destroys.size(), 2u);
  EXPECT_EQ(destroys[0].Window, top);
  EXPECT_EQ(destroys[1].Window, child);
  EXPECT_TRUE(childAliveDuringParentDestroy);
  EXPECT_FALSE(ws.IsWindow(top));
  EXPECT_FALSE(ws.IsWindow(child));
  log.clear();
  ws.AdvanceClock(100);
  EXPECT_TRUE(Only(WM_TIMER).empty());  // its timer went with it
}

TEST_F(HeadlessTest, CreationRefusedByTheProcedureGivesNoWindow) {
  // Returning -1 from WM_CREATE refuses creation.
  ws.RegisterClass(WindowClass{"Refuse", [](WindowId, uint32_t m, WPARAM, LPARAM) -> LRESULT {
    return m == WM_CREATE ? -1 : 0;
  }});
  CreateParams p;
  p.ClassName = "Refuse";
  EXPECT_EQ(ws.CreateWindow(p), 0u);
  p.ClassName = "NoSuchClass";
  EXPECT_EQ(ws.CreateWindow(p), 0u);
  // Class names ignore case, so rec clashes with the fixture's Rec.
  EXPECT_FALSE(ws.RegisterClass(WindowClass{"rec", nullptr}));  // names ignore case
}

TEST_F(HeadlessTest, AWindowThatRefusesDeactivationKeepsTheForeground) {
  const WindowId first = Make(0, {0, 0, 100, 100});
  ASSERT_EQ(ws.GetForegroundWindow(), first);
  ws.SetWindowProc(first, [&](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
    // Answering 0 to a deactivating WM_NCACTIVATE refuses to give up the foreground.
    if (m == WM_NCACTIVATE && wp == 0) return 0;
    return ws.DefWindowProc(w, m, wp, lp);
  });
  const WindowId second = Make(0, {0, 0, 100, 100}, false);
  ws.ShowWindow(second, true);
  // UserActivate reports the refusal, and the foreground stays with first.
  EXPECT_FALSE(ws.UserActivate(second));
  EXPECT_EQ(ws.GetForegroundWindow(), first);
}

TEST_F(HeadlessTest, AltF4ClosesTheTopWindowThroughTheDefaultProcedure) {
  const WindowId top = Make(0, {0, 0, 100, 100});
  // Alt+F4 reaches Rec's procedure, which passes it on to the default procedure, and that destroys
  // the window.
  ws.KeyDown(VK_MENU);
  ws.KeyDown(VK_F4);
  ws.ProcessMessages();
  EXPECT_FALSE(ws.IsWindow(top));
}

TEST_F(HeadlessTest, ForeignParentGivesItsSizeAndTakesOurWindowWithIt) {
  // A foreign window at screen (300, 200), 152 × 112, which the system tracks as a parent but has
  // no procedure for.
  ws.AddForeignWindow(4242, TRect{300, 200, 452, 312});
  EXPECT_TRUE(ws.IsWindow(4242));
  EXPECT_EQ(ws.GetClientRect(4242), (TRect{0, 0, 152, 112}));
  const WindowId inside = Make(4242, ws.GetClientRect(4242));
  // inside fills the foreign client from (0, 0), so its (1, 2) is screen (301, 202).
  EXPECT_EQ(ws.ClientToScreen(inside, {1, 2}), (TPoint{301, 202}));
  ws.MoveCursor(310, 210);
  ws.ProcessMessages();
  ASSERT_EQ(Only(WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(Only(WM_MOUSEMOVE)[0].Window, inside);
  // Destroying the foreign window destroys inside. Only inside is a Rec, so one WM_DESTROY is
  // logged. Afterwards 4242 is no window, and no child of it can be made.
  ws.DestroyForeignWindow(4242);
  EXPECT_FALSE(ws.IsWindow(inside));
  EXPECT_EQ(Only(WM_DESTROY).size(), 1u);
  EXPECT_EQ(ws.CreateWindow(CreateParams{"Rec", "", WS_CHILD, 0, {}, 4242}), 0u);
}

TEST_F(HeadlessTest, FindWindowMatchesClassAndTitleOfTopLevelWindows) {
  const WindowId top = ws.CreateWindow(CreateParams{"Rec", "Screen Saver", WS_POPUP, 0, {}, 0});
  ws.CreateWindow(CreateParams{"Rec", "Preview", WS_CHILD, 0, {}, top});
  EXPECT_EQ(ws.FindWindow("Rec", "Screen Saver"), top);
  // FindWindow looks only at top-level windows, foreign ones included, and ignores case in both
  // class and title.
  EXPECT_EQ(ws.FindWindow("Rec", "Preview"), 0u);  // children are not looked at
  ws.AddForeignTopLevel(777, "Other", "Screen Saver");
  EXPECT_EQ(ws.FindWindow("Other", "Screen Saver"), 777u);
  EXPECT_EQ(ws.FindWindow("OTHER", "screen saver"), 777u);  // as for our own: case is ignored
  EXPECT_EQ(ws.FindWindow("Other", "Preview"), 0u);
}

TEST_F(HeadlessTest, PresentKeepsACopyOfTheFrameScaledIntoTheTarget) {
  const WindowId top = Make(0, {0, 0, 4, 2});
  // A 2 x 1 source, bottom-up 24-bit rows: red then blue.
  uint8_t pixels[8] = {0, 0, 255, 255, 0, 0, 0, 0};
  // Stride 8, width 2, height 1: 6 bytes of pixels and 2 of padding. In BGR order the first pixel
  // is red, 0xFF0000, and the second blue. Into a target 4 wide and 1 high on a 4 × 2 window, each
  // pixel is drawn twice across, and the second row stays 0.
  PixelView view{pixels, 8, 2, 1, PixelFormat::Bgr24};
  ws.Present(top, view, TRect{0, 0, 4, 1});
  // Changed after Present; the kept frame must not show it.
  pixels[2] = 0;  // the window keeps its copy
  const auto* frame = ws.LastFrame(top);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->Width, 4);
  ASSERT_EQ(frame->Height, 2);
  const std::vector<uint32_t> expected{0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0, 0, 0, 0};
  EXPECT_EQ(frame->Pixels, expected);
  EXPECT_EQ(ws.PresentCount(top), 1);
}

TEST_F(HeadlessTest, CursorCounterAndShapeDecideVisibility) {
  EXPECT_TRUE(ws.CursorVisible());
  // The counter starts at 0, and each call returns its new value. The cursor shows while the
  // counter is 0 or more, here dropping to -1 and back.
  EXPECT_EQ(ws.ShowCursor(false), -1);
  EXPECT_FALSE(ws.CursorVisible());
  EXPECT_EQ(ws.ShowCursor(true), 0);
  // The None shape hides the cursor even with the counter at 0.
  ws.SetCursor(CursorShape::None);
  EXPECT_FALSE(ws.CursorVisible());
}

}  // namespace
