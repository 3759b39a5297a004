// The Qt backend's message loop on Qt's offscreen platform: real time, real Qt events.
#include "tests/platform/OffscreenQtTest.h"
#include "platform/qt/QtWindowSystem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/PixelBuffer.h"

using namespace platform;

namespace {

class QtWindowSystemTest : public OffscreenQtTest {
 protected:

  void SetUp() override {
    ws = std::make_unique<QtWindowSystem>();
    ws->RegisterClass(WindowClass{"Rec", [this](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_TIMER || m >= WM_USER) seen.push_back(m == WM_TIMER ? uint32_t(wp) : m);
      return ws->DefWindowProc(w, m, wp, lp);
    }});
    window = ws->CreateWindow(CreateParams{"Rec", "test", WS_POPUP | WS_VISIBLE, 0, {0, 0, 64, 48}, 0});
    ASSERT_NE(window, 0u);
  }
  void TearDown() override { ws.reset(); }

  std::unique_ptr<QtWindowSystem> ws;
  WindowId window = 0;
  std::vector<uint32_t> seen;
};

TEST_F(QtWindowSystemTest, TimersComeThroughGetMessageNeverEarly) {
  const uint64_t start = ws->TickCount();
  ws->SetTimer(window, 1, 30);
  ws->SetTimer(window, 2, 75);
  std::vector<std::pair<uintptr_t, uint64_t>> ticks;
  ws->SetWindowProc(window, [&](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_TIMER) ticks.emplace_back(wp, ws->TickCount() - start);
    return ws->DefWindowProc(w, m, wp, lp);
  });
  Message message;
  while (std::count_if(ticks.begin(), ticks.end(), [](auto& t) { return t.first == 2; }) < 2 &&
         ws->GetMessage(message)) {
    ws->DispatchMessage(message);
  }
  // A busy machine may make a tick late, never early; the faster timer comes first.
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.front().first, 1u);
  int count[3] = {0, 0, 0};
  for (const auto& [id, time] : ticks) {
    ASSERT_TRUE(id == 1 || id == 2);
    ++count[id];
    EXPECT_GE(time, uint64_t(count[id]) * (id == 1 ? 30u : 75u) - 1) << "tick " << count[id] << " of " << id;
  }
  EXPECT_GE(count[1], count[2]);
}

TEST_F(QtWindowSystemTest, ACallPostedFromAnotherThreadWakesAWaitingLoop) {
  // No timer is set: GetMessage can only return through the call.
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The message first: posted the other way round, the call may run before it is posted.
    ws->PostMessage(window, WM_USER + 1, 0, 0);
    ws->PostCall([&] { ws->PostMessage(window, WM_USER, 0, 0); });
  });
  Message message;
  while (seen.size() < 2 && ws->GetMessage(message)) ws->DispatchMessage(message);
  worker.join();
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 1, WM_USER}));
}

TEST_F(QtWindowSystemTest, TheErrorBoxKeepsTheProgramsMessagesGoingAndLeavesTheQuit) {
  ws->SetTimer(window, 1, 10);
  ws->PostMessage(window, WM_USER, 0, 0);
  ws->PostQuitMessage(0);
  // Closes the box once a few ticks have come through it.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (seen.size() >= 4) {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    }
  });
  int waited = 0;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // Without the pump the box would stay: give up after a while so the test fails, not hangs.
    if (++waited == 2000) {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    }
  });
  closer.start(5);
  ws->ShowErrorBox("Surface cannot be made");
  closer.stop();
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0], uint32_t(WM_USER));
  Message message;
  EXPECT_FALSE(ws->GetMessage(message));  // the quit waited for the main loop
  EXPECT_EQ(message.Id, uint32_t(WM_QUIT));
}

// Under Qt's scale factor 2 (as on a high-density screen) windows, frames and input stay in
// the screen's own pixels: the lake is drawn at full size, not small and blown up.
class QtWindowSystemScaledTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "QtWindowSystemTest";
    static char* argv[] = {name, nullptr};
    // A screen of 1280 x 720 pixels of its own.
    const std::string config = testing::TempDir() + "offscreen-1280x720.json";
    std::ofstream(config) << R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1280, "height": 720,)"
                          << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
    qputenv("QT_SCALE_FACTOR", "2");
    App = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete App;
    App = nullptr;
    qunsetenv("QT_SCALE_FACTOR");
  }

  static QApplication* App;
};

QApplication* QtWindowSystemScaledTest::App = nullptr;

TEST_F(QtWindowSystemScaledTest, FramesAndInputAreInTheScreensOwnPixels) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
  QtWindowSystem ws;
  const int32_t w = ws.ScreenWidth(), h = ws.ScreenHeight();
  ASSERT_EQ(w, 1280);
  ASSERT_EQ(h, 720);
  std::vector<TPoint> moves;
  ws.RegisterClass(WindowClass{"Screen", [&](WindowId wnd, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_MOUSEMOVE) moves.push_back(PointFromLParam(lp));
    return ws.DefWindowProc(wnd, m, wp, lp);
  }});
  const WindowId window = ws.CreateWindow(CreateParams{"Screen", "scaled", WS_POPUP | WS_VISIBLE, 0, {0, 0, w, h}, 0});
  ASSERT_NE(window, 0u);
  EXPECT_EQ(ws.GetClientRect(window), (TRect{0, 0, w, h}));

  // A frame whose every row has a colour of its own, presented over the whole window.
  PixelBuffer frame = PixelBuffer::Make(w, h, PixelFormat::Bgrx32);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = frame.Row(y) + 4 * x;
      p[0] = uint8_t(y);
      p[1] = uint8_t(y >> 8);
      p[2] = uint8_t(x);
    }
  }
  ws.Present(window, frame.View(), TRect{0, 0, w, h});
  QWidget* widget = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowTitle() == QLatin1String("scaled")) widget = top;
  }
  ASSERT_NE(widget, nullptr);
  const QImage shown = widget->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(w, h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x : {0, 1, w / 2 + 1, w - 1}) {
      const QRgb pixel = shown.pixel(x, y);
      ASSERT_EQ(qBlue(pixel) | qGreen(pixel) << 8, y) << "row " << y << " column " << x;
      ASSERT_EQ(qRed(pixel), x & 0xFF) << "row " << y << " column " << x;
    }
  }

  // Qt's position (100.5, 50) is the screen's pixel (201, 100).
  QMouseEvent move(QEvent::MouseMove, QPointF(100.5, 50), QPointF(100.5, 50), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  Message message;
  while (ws.PeekMessage(message, 0, 0, 0, PM_REMOVE)) ws.DispatchMessage(message);
  EXPECT_EQ(moves, (std::vector<TPoint>{{201, 100}}));
  QCursor::setPos(QPoint(300, 150));
  EXPECT_EQ(ws.GetCursorPos(), (TPoint{600, 300}));
}

}  // namespace
