/*
 * Drives the form layer on the headless window system that ProcessFixture provides. Components,
 * controls and forms are made against it, input is fed through it, and its clock, focus and error
 * boxes are read back. The fixture registers a Host class whose windows serve as the outside
 * parent a form is put into with SetParentWindow. The tests cover ownership and freeing, windows
 * made on the first Handle call, alignment, maximizing, mouse and key routing, closing, timers,
 * creation order, and the error box that takes exceptions from handlers.
 */
#include "platform/Forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "tests/ProcessFixture.h"

using namespace platform;

namespace {

class FormsTest : public ::testing::Test {
 protected:
  // Declared before ws, whose initializer reads Process.Windows: members are built in declaration
  // order.
  ProcessFixture<> Process;
  HeadlessWindowSystem* ws = Process.Windows;
  void SetUp() override {
    // Host windows hand every message to the default procedure, so they act only as plain parents.
    ASSERT_TRUE(ws->RegisterClass(WindowClass{"Host", [](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) {
      return Windows().DefWindowProc(w, m, wp, lp);
    }}));
  }
  WindowId MakeHost(TRect bounds) {
    return ws->CreateWindow(CreateParams{"Host", "host", WS_POPUP | WS_VISIBLE, 0, bounds, 0});
  }
};

// Logs its Loaded call and its destruction under its name, so the log must outlive every probe.
class Probe : public TComponent {
 public:
  Probe(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TComponent(owner), Log(log) {
    Name = std::move(name);
  }
  ~Probe() override { Log.push_back("free " + Name); }
  void Loaded() override { Log.push_back("loaded " + Name); }
  std::vector<std::string>& Log;
};

// A control that writes down the keys that reach its own handler.
class KeyControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::vector<uint16_t> Keys;

 protected:
  void KeyDown(uint16_t& key, uint32_t) override { Keys.push_back(key); }
};

// Trace: a, b and c join the owner, and deleting b logs first and leaves two components. Resetting
// the owner runs its own destructor body first, logging free owner. It then frees c before a, the
// last made first.
TEST_F(FormsTest, OwnerFreesItsComponentsLastFirstAndAFreedComponentLeavesItsOwner) {
  std::vector<std::string> log;
  auto owner = std::make_unique<Probe>(nullptr, "owner", log);
  new Probe(owner.get(), "a", log);
  auto* b = new Probe(owner.get(), "b", log);
  new Probe(owner.get(), "c", log);
  delete b;
  ASSERT_EQ(owner->Components().size(), 2u);
  owner.reset();
  const std::vector<std::string> expected{"free b", "free owner", "free c", "free a"};
  EXPECT_EQ(log, expected);
}

// Neither window exists until Handle is first asked for. The form's window then brings the child's
// with it, and a second call returns the same window.
TEST_F(FormsTest, WindowsAreMadeOnFirstUseAndChildrenGetTheirsWithTheParent) {
  TCustomForm form(nullptr);
  auto* control = new TWinControl(&form);
  control->SetParent(&form);
  EXPECT_FALSE(form.HandleAllocated());
  EXPECT_FALSE(control->HandleAllocated());
  const WindowId window = form.Handle();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(form.Handle(), window);
  ASSERT_TRUE(control->HandleAllocated());
  EXPECT_EQ(ws->GetParent(control->Handle()), window);
  EXPECT_EQ(ws->ClassNameOf(window), "TForm");
  // A control without a parent cannot have a window.
  TWinControl orphan(nullptr);
  orphan.Name = "orphan";
  EXPECT_THROW(orphan.Handle(), Exception);
}

// The child fills the form's 300 × 200 before any window exists. After the form becomes 400 × 300,
// both the child's bounds and its window's client area follow.
TEST_F(FormsTest, ClientAlignedChildFillsTheParentAndFollowsItsSize) {
  TCustomForm form(nullptr);
  form.SetBounds({0, 0, 300, 200});
  auto* control = new TWinControl(&form);
  control->SetParent(&form);
  control->SetAlign(TAlign::Client);
  EXPECT_EQ(control->BoundsRect(), (TRect{0, 0, 300, 200}));
  form.Handle();
  form.SetBounds({10, 10, 410, 310});
  EXPECT_EQ(control->BoundsRect(), (TRect{0, 0, 400, 300}));
  EXPECT_EQ(ws->GetClientRect(control->Handle()), (TRect{0, 0, 400, 300}));
}

// Maximized inside a host means filling the host's client area, 320 × 240, with a child-style
// window.
TEST_F(FormsTest, ChildFormWithParentWindowShowsMaximizedInsideTheHost) {
  const WindowId host = MakeHost({0, 0, 320, 240});
  TCustomForm form(nullptr);
  form.SetWindowState(TWindowState::Maximized);
  form.SetParentWindow(host);
  form.Show();
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(ws->GetParent(form.Handle()), host);
  EXPECT_NE(ws->StyleOf(form.Handle()) & WS_CHILD, 0u);
  EXPECT_EQ(form.BoundsRect(), (TRect{0, 0, 320, 240}));
  EXPECT_EQ(ws->GetForegroundWindow(), host);  // a child form takes no activation
}

// The second monitor is flagged as primary, so it is chosen although it is listed second.
TEST_F(FormsTest, TopLevelFormShowsMaximizedOnThePrimaryMonitor) {
  ws->SetMonitors({{{0, 0, 640, 480}, false}, {{640, 40, 1440, 640}, true}});
  TCustomForm form(nullptr);
  form.SetWindowState(TWindowState::Maximized);
  form.Show();
  EXPECT_EQ(ws->GetWindowRect(form.Handle()), (TRect{640, 40, 1440, 640}));
}

// The host's client starts at screen (100, 100) and the form and control fill it from (0, 0), so
// the cursor at (130, 140) is (30, 40). The button press itself adds no move, and the second move
// carries ssLeft.
TEST_F(FormsTest, MouseMoveReachesOnMouseMoveInClientCoordinatesWithButtons) {
  const WindowId host = MakeHost({100, 100, 300, 300});
  TCustomForm form(nullptr);
  form.SetParentWindow(host);
  form.SetBounds({0, 0, 200, 200});
  auto* control = new TWinControl(&form);
  control->SetParent(&form);
  control->SetAlign(TAlign::Client);
  std::vector<std::tuple<uint32_t, int32_t, int32_t>> moves;
  control->OnMouseMove = [&](TComponent* sender, uint32_t shift, int32_t x, int32_t y) {
    EXPECT_EQ(sender, control);
    moves.emplace_back(shift, x, y);
  };
  form.Show();
  ws->MoveCursor(130, 140);
  ws->ButtonDown(HeadlessWindowSystem::MouseButton::Left);
  ws->MoveCursor(131, 140);
  ws->ProcessMessages();
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0], std::make_tuple(uint32_t(ssNone), 30, 40));
  EXPECT_EQ(moves[1], std::make_tuple(uint32_t(ssLeft), 31, 40));
}

TEST_F(FormsTest, KeyPreviewGivesTheFormTheKeyFirst) {
  struct Case {
    bool Preview;
    bool FormConsumes;
    std::vector<uint16_t> FormKeys;
    std::vector<uint16_t> ControlKeys;
  };
  // Each case gives whether the form previews keys, whether its handler clears the key, and which
  // keys the form and the control must then have seen.
  const Case cases[] = {
      {true, false, {'Q'}, {'Q'}},
      {true, true, {'Q'}, {}},  // the form set the key to 0: the control never sees it
      {false, false, {}, {'Q'}},
  };
  for (const Case& c : cases) {
    // Each case has its own host, destroyed at its end together with the form's windows, so the
    // next case's focus and keys meet only its own windows.
    const WindowId host = MakeHost({0, 0, 100, 100});
    TCustomForm form(nullptr);
    form.KeyPreview = c.Preview;
    form.SetParentWindow(host);
    auto* control = new KeyControl(&form);
    control->SetParent(&form);
    std::vector<uint16_t> formKeys;
    form.OnKeyDown = [&](TComponent* sender, uint16_t& key, uint32_t) {
      EXPECT_EQ(sender, &form);
      formKeys.push_back(key);
      if (c.FormConsumes) key = 0;
    };
    form.Show();
    // The key goes to the focused control. With KeyPreview, the form's OnKeyDown runs first and
    // can clear it.
    ws->SetFocus(control->Handle());
    ws->PressKey('Q');
    ws->ProcessMessages();
    EXPECT_EQ(formKeys, c.FormKeys) << c.Preview << c.FormConsumes;
    EXPECT_EQ(control->Keys, c.ControlKeys) << c.Preview << c.FormConsumes;
    ws->DestroyWindow(host);
  }
}

TEST_F(FormsTest, ShiftStateOfKeysComesFromTheHeldModifiers) {
  const WindowId host = MakeHost({0, 0, 100, 100});
  TCustomForm form(nullptr);
  form.SetParentWindow(host);
  std::vector<std::pair<uint16_t, uint32_t>> keys;
  form.OnKeyDown = [&](TComponent*, uint16_t& key, uint32_t shift) { keys.emplace_back(key, shift); };
  form.Show();
  ws->SetFocus(form.Handle());
  // The headless key state is the current one, not the one of the queued message: each
  // key is handled before the next one changes it.
  for (auto step : {+VK_MENU, +VK_RETURN, -VK_MENU, +VK_SHIFT, +VK_ESCAPE}) {
    if (step > 0) {
      ws->KeyDown(uint16_t(step));
    } else {
      ws->KeyUp(uint16_t(-step));
    }
    ws->ProcessMessages();
  }
  // Alt down and Return are reported with ssAlt. Releasing Alt gives no key-down and clears the
  // flag, so Shift and Escape carry ssShift only.
  const std::vector<std::pair<uint16_t, uint32_t>> expected{
      {VK_MENU, ssAlt}, {VK_RETURN, ssAlt}, {VK_SHIFT, ssShift}, {VK_ESCAPE, ssShift}};
  EXPECT_EQ(keys, expected);
}

// Close and WM_CLOSE only hide the form: the window survives and no quit is posted.
TEST_F(FormsTest, CloseHidesTheFormAndWmCloseDoesTheSame) {
  const WindowId host = MakeHost({0, 0, 100, 100});
  TCustomForm form(nullptr);
  form.SetParentWindow(host);
  form.Show();
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(ws->IsWindow(form.Handle()));
  form.Show();
  ws->SendMessage(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(ws->IsWindow(form.Handle()));
  EXPECT_FALSE(ws->QuitReceived());
}

TEST_F(FormsTest, ASubclassHookSeesTheShownFlagOnceAfterTheFormHandledIt) {
  const WindowId host = MakeHost({0, 0, 100, 100});
  TCustomForm form(nullptr);
  form.SetParentWindow(host);
  const WindowId window = form.Handle();
  int shown = 0;
  bool visibleWhenSeen = false;
  WindowProc previous;
  // previous is captured by reference because it is assigned only when SetWindowProc returns, and
  // the hook first runs on the Show below. Calling it first means the form has handled the message
  // before Visible is read.
  previous = ws->SetWindowProc(window, [&](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) {
    const LRESULT result = previous(w, m, wp, lp);
    if (m == WM_WINDOWPOSCHANGED && (reinterpret_cast<const WINDOWPOS*>(lp)->Flags & SWP_SHOWWINDOW)) {
      ++shown;
      visibleWhenSeen = form.Visible();
    }
    return result;
  });
  form.Show();
  form.Show();  // already shown: no second notice
  form.SetBounds({0, 0, 50, 50});
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(visibleWhenSeen);
}

// Trace: an interval of 50 from creation gives ticks at 50, 100 and 150 within 160. The second
// tick throws, its message goes to the error box, and the timer goes on. Disabled from 160 to 660
// it stays quiet; set to 200 and enabled at 660, it next ticks at 860.
TEST_F(FormsTest, TimerTicksFromCreationWhileEnabledAndSurvivesAFailingHandler) {
  TComponent owner(nullptr);
  auto* timer = new TTimer(&owner);
  timer->SetInterval(50);
  std::vector<uint64_t> ticks;
  timer->OnTimer = [&](TComponent* sender) {
    EXPECT_EQ(sender, timer);
    ticks.push_back(ws->TickCount());
    if (ticks.size() == 2) throw Exception("tick failed");
  };
  ws->AdvanceClock(160);
  EXPECT_EQ(ticks, (std::vector<uint64_t>{50, 100, 150}));
  EXPECT_EQ(ws->ErrorBoxes(), std::vector<std::string>{"tick failed"});
  timer->SetEnabled(false);
  ws->AdvanceClock(500);
  EXPECT_EQ(ticks.size(), 3u);
  timer->SetInterval(200);  // a new interval does not enable it
  timer->SetEnabled(true);
  ws->AdvanceClock(200);
  EXPECT_EQ(ticks.back(), 860u);
}

// Loaded runs on each owned component in the order they were made, then OnCreate runs. Its
// exception is shown in the error box rather than passed out of FinishCreation.
TEST_F(FormsTest, FinishCreationRunsLoadedThenOnCreateAndReportsItsError) {
  std::vector<std::string> log;
  TCustomForm form(nullptr);
  new Probe(&form, "one", log);
  new Probe(&form, "two", log);
  form.OnCreate = [&](TComponent*) {
    log.push_back("create");
    throw std::runtime_error("creation failed");
  };
  form.FinishCreation();
  const std::vector<std::string> expected{"loaded one", "loaded two", "create"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(ws->ErrorBoxes(), std::vector<std::string>{"creation failed"});
}

// ProcessMessages still reports success, and the handler's exception ends in the error box.
TEST_F(FormsTest, ErrorsInAControlsHandlerGoToTheErrorBox) {
  const WindowId host = MakeHost({0, 0, 100, 100});
  TCustomForm form(nullptr);
  form.SetParentWindow(host);
  form.SetBounds({0, 0, 100, 100});
  form.OnMouseMove = [](TComponent*, uint32_t, int32_t, int32_t) { throw Exception("bad move"); };
  form.Show();
  ws->MoveCursor(5, 5);
  EXPECT_TRUE(ws->ProcessMessages());
  EXPECT_EQ(ws->ErrorBoxes(), std::vector<std::string>{"bad move"});
}

// Destroying the host takes the form's and the control's windows with it. Handle then returns 0
// rather than making a new window, and the form counts as hidden.
TEST_F(FormsTest, AFormWhoseHostWindowWasDestroyedIsNotMadeAgain) {
  const WindowId host = MakeHost({0, 0, 100, 100});
  auto form = std::make_unique<TCustomForm>(nullptr);
  form->SetParentWindow(host);
  auto* control = new TWinControl(form.get());
  control->SetParent(form.get());
  form->Show();
  ws->DestroyWindow(host);
  EXPECT_TRUE(form->HandleDestroyed());
  EXPECT_TRUE(control->HandleDestroyed());
  EXPECT_EQ(form->Handle(), 0u);
  EXPECT_FALSE(form->Visible());
  form.reset();  // no window is touched on the way out
}

TEST_F(FormsTest, ShowExceptionPutsTheMessageInTheErrorBox) {
  Application::ShowException(Exception("Surface cannot be made"));
  try {
    throw std::runtime_error("from a catch block");
  } catch (...) {
    // HandleException reports the exception being handled, so it is called inside the catch block.
    Application::HandleException();
  }
  const std::vector<std::string> expected{"Surface cannot be made", "from a catch block"};
  EXPECT_EQ(ws->ErrorBoxes(), expected);
}

}  // namespace
