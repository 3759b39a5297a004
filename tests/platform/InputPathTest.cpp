// One input script through both window backends, the Qt one on Qt's offscreen platform:
// native events of either kind must come out as the same messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <vector>

#include "tests/platform/InputScript.h"
#include "tests/platform/OffscreenQtTest.h"
#include "platform/qt/QtWindowSystem.h"

using namespace inputscript;

namespace {

// Letters map by offset, for example 'X' becomes `Qt::Key_A` + 23. Any key other than a letter or
// `VK_MENU` becomes `Qt::Key_unknown`.
int QtKey(uint16_t vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  return vk == VK_MENU ? Qt::Key_Alt : Qt::Key_unknown;
}

class InputPathTest : public OffscreenQtTest {
 protected:
};

TEST_F(InputPathTest, HeadlessBackendTurnsTheScriptIntoTheExpectedMessages) {
  EXPECT_EQ(PlayOnHeadless(), kExpected);
}

TEST_F(InputPathTest, QtBackendTurnsTheSameScriptIntoTheSameMessages) {
  QtWindowSystem ws;
  std::vector<Seen> log;
  const WindowId top = MakeWindows(ws, log);
  QWidget* widget = nullptr;
  // Matches by title and visibility, keeping the last match if several are found.
  for (QWidget* candidate : QApplication::topLevelWidgets()) {
    if (candidate->windowTitle() == QLatin1String("top") && candidate->isVisible()) widget = candidate;
  }
  ASSERT_NE(widget, nullptr);
  // Dispatching creation messages and setting focus before the clear leaves only script messages
  // in `log`.
  Drain(ws);
  ws.SetFocus(ws.ChildrenOf(top).at(0));
  log.clear();
  for (const Step& step : kScript) {
    // The local point is relative to the widget, the global one adds the top window's origin: (40,
    // 30) becomes (240, 130).
    const QPointF local(step.At.X, step.At.Y);
    const QPointF global(kTop.Left + step.At.X, kTop.Top + step.At.Y);
    switch (step.What) {
      case Step::Key: {
        QKeyEvent event(step.Down ? QEvent::KeyPress : QEvent::KeyRelease, QtKey(step.Vk),
                        step.AltHeld ? Qt::AltModifier : Qt::NoModifier);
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
    // Draining after every step keeps the log in script order.
    Drain(ws);
  }
  EXPECT_EQ(log, kExpected);
  ExpectFindWindowIgnoresCase(ws, top);
}

}  // namespace
