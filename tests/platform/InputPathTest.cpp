// One input script through both window backends, the Qt one on Qt's offscreen platform:
// native events of either kind must come out as the same messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/OffscreenQtTest.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "platform/qt/QtWindowSystem.h"

using namespace platform;

namespace {

struct Seen {
  std::string Window;  // the title, which stays the same across backends
  uint32_t Msg;
  WPARAM WParam;
  LPARAM LParam;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{" << s.Window << " 0x" << std::hex << s.Msg << " 0x" << s.WParam << " 0x" << s.LParam << "}";
}

struct Step {
  enum Kind { Key, Move, LeftButton } What;
  bool Down = false;
  uint16_t Vk = 0;
  int QtKey = 0;
  bool AltModifier = false;  // what the native event reports
  TPoint At;                 // mouse position in the top window's client area
};

const TRect kTop{200, 100, 400, 250};
const TPoint kDeepPoint{40, 30};  // inside "deep", which lies at (30, 20) of the top window

const std::vector<Step> kScript = {
    {Step::Key, true, 'A', Qt::Key_A},
    {Step::Key, false, 'A', Qt::Key_A},
    {Step::Key, true, VK_MENU, Qt::Key_Alt, true},
    {Step::Key, true, 'X', Qt::Key_X, true},
    {Step::Key, false, 'X', Qt::Key_X, true},
    {Step::Key, false, VK_MENU, Qt::Key_Alt, false},
    {Step::Move, false, 0, 0, false, kDeepPoint},
    {Step::LeftButton, true, 0, 0, false, kDeepPoint},
    {Step::LeftButton, false, 0, 0, false, kDeepPoint},
};

const std::vector<Seen> kExpected = {
    {"child", WM_KEYDOWN, 'A', 0x00000001},
    {"child", WM_KEYUP, 'A', 0xC0000001},
    {"child", WM_SYSKEYDOWN, VK_MENU, 0x20000001},
    {"child", WM_SYSKEYDOWN, 'X', 0x20000001},
    {"child", WM_SYSKEYUP, 'X', 0xE0000001},
    {"child", WM_SYSKEYUP, VK_MENU, 0xE0000001},  // Alt counts as down during its own release
    {"deep", WM_MOUSEMOVE, 0, MakePointLParam(10, 10)},
    {"deep", WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(10, 10)},
    {"deep", WM_LBUTTONUP, 0, MakePointLParam(10, 10)},
};

// A top-level window with a child holding a grandchild, the focus on the child.
WindowId MakeWindows(WindowSystemBase& ws, std::vector<Seen>& log) {
  const std::vector<uint32_t> watched{WM_MOUSEMOVE, WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP,
                                      WM_LBUTTONDOWN, WM_LBUTTONUP};
  ws.RegisterClass(WindowClass{"Rec", [&ws, &log, watched](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (std::find(watched.begin(), watched.end(), m) != watched.end()) {
      log.push_back(Seen{ws.TitleOf(w), m, wp, lp});
    }
    return ws.DefWindowProc(w, m, wp, lp);
  }});
  const WindowId top = ws.CreateWindow(CreateParams{"Rec", "top", WS_POPUP | WS_VISIBLE, 0, kTop, 0});
  const WindowId child =
      ws.CreateWindow(CreateParams{"Rec", "child", WS_CHILD | WS_VISIBLE, 0, {20, 10, 120, 90}, top});
  ws.CreateWindow(CreateParams{"Rec", "deep", WS_CHILD | WS_VISIBLE, 0, {10, 10, 50, 40}, child});
  return top;
}

void Drain(WindowSystemBase& ws) {
  Message message;
  while (ws.PeekMessage(message, 0, 0, 0, PM_REMOVE)) ws.DispatchMessage(message);
}

// What FindWindow finds for a name in other cases, checked the same way on both backends.
void ExpectFindWindowIgnoresCase(WindowSystemBase& ws, WindowId top) {
  EXPECT_EQ(ws.FindWindow("REC", "Top"), top);
  EXPECT_EQ(ws.FindWindow("rec", "TOP"), top);
  EXPECT_EQ(ws.FindWindow("rec", "child"), 0u);  // children are not looked at
}

class InputPathTest : public OffscreenQtTest {
 protected:
};

TEST_F(InputPathTest, HeadlessBackendTurnsTheScriptIntoTheExpectedMessages) {
  HeadlessWindowSystem ws(1280, 720);
  ws.SetCursorPos(1279, 719);
  std::vector<Seen> log;
  const WindowId top = MakeWindows(ws, log);
  ws.SetFocus(ws.ChildrenOf(top).at(0));
  ws.ProcessMessages();
  log.clear();
  for (const Step& step : kScript) {
    switch (step.What) {
      case Step::Key:
        step.Down ? ws.KeyDown(step.Vk) : ws.KeyUp(step.Vk);
        break;
      case Step::Move:
        ws.MoveCursor(kTop.Left + step.At.X, kTop.Top + step.At.Y);
        break;
      case Step::LeftButton:
        step.Down ? ws.ButtonDown(HeadlessWindowSystem::MouseButton::Left)
                  : ws.ButtonUp(HeadlessWindowSystem::MouseButton::Left);
        break;
    }
    ws.ProcessMessages();
  }
  EXPECT_EQ(log, kExpected);
  ExpectFindWindowIgnoresCase(ws, top);
}

TEST_F(InputPathTest, QtBackendTurnsTheSameScriptIntoTheSameMessages) {
  QtWindowSystem ws;
  std::vector<Seen> log;
  const WindowId top = MakeWindows(ws, log);
  QWidget* widget = nullptr;
  for (QWidget* candidate : QApplication::topLevelWidgets()) {
    if (candidate->windowTitle() == QLatin1String("top") && candidate->isVisible()) widget = candidate;
  }
  ASSERT_NE(widget, nullptr);
  Drain(ws);
  ws.SetFocus(ws.ChildrenOf(top).at(0));
  log.clear();
  for (const Step& step : kScript) {
    const QPointF local(step.At.X, step.At.Y);
    const QPointF global(kTop.Left + step.At.X, kTop.Top + step.At.Y);
    switch (step.What) {
      case Step::Key: {
        QKeyEvent event(step.Down ? QEvent::KeyPress : QEvent::KeyRelease, step.QtKey,
                        step.AltModifier ? Qt::AltModifier : Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
        break;
      }
      case Step::Move: {
        QMouseEvent event(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
        break;
      }
      case Step::LeftButton: {
        QMouseEvent event(step.Down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, global,
                          Qt::LeftButton, step.Down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
        break;
      }
    }
    Drain(ws);
  }
  EXPECT_EQ(log, kExpected);
  ExpectFindWindowIgnoresCase(ws, top);
}

}  // namespace
