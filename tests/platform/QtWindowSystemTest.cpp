// The Qt backend's message loop on Qt's offscreen platform: real time, real Qt events.
#include "platform/qt/QtWindowSystem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;

namespace {

class QtWindowSystemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "QtWindowSystemTest";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete App;
    App = nullptr;
  }

  void SetUp() override {
    ws = std::make_unique<QtWindowSystem>();
    ws->RegisterClass(WindowClass{"Rec", 0, [this](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_TIMER || m >= WM_USER) seen.push_back(m == WM_TIMER ? uint32_t(wp) : m);
      return ws->DefWindowProc(w, m, wp, lp);
    }, true});
    window = ws->CreateWindow(CreateParams{"Rec", "test", WS_POPUP | WS_VISIBLE, 0, {0, 0, 64, 48}, 0});
    ASSERT_NE(window, 0u);
  }
  void TearDown() override { ws.reset(); }

  static QApplication* App;
  std::unique_ptr<QtWindowSystem> ws;
  WindowId window = 0;
  std::vector<uint32_t> seen;
};

QApplication* QtWindowSystemTest::App = nullptr;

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
    ws->PostCall([&] { ws->PostMessage(window, WM_USER, 0, 0); });
    ws->PostMessage(window, WM_USER + 1, 0, 0);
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

}  // namespace
