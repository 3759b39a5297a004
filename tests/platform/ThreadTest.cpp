/*
 * Exercises TThread through TestThread, which runs a body given by each test and makes the
 * protected suspend-point, resume-wait and synchronize operations public. Every test first
 * installs a headless window system, because Synchronize hands a call to the main thread. The main
 * thread serves that call through CheckSynchronize (in PumpUntil), through WaitFor, or through the
 * window system's own message loop. The tests cover the life cycle (the body waits for the first
 * Resume, and destruction stops the thread), suspension at suspend points, synchronized calls and
 * their errors, termination racing a pending call, StopWithin's timeout, WaitForResume, and
 * per-thread priority as the kernel reports it through NiceOf.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Exception.h"
#include "platform/WindowSystem.h"
#include "platform/WindowSystemBase.h"
#include "platform/headless/HeadlessWindowSystem.h"

using namespace std::chrono_literals;
using platform::CheckSynchronize;
using platform::TThread;
using platform::TThreadPriority;

// The thread's niceness as the kernel keeps it, and the caller's id (ThreadNice.cpp).
int NiceOf(int64_t tid);
int64_t CallerId();

namespace {

// A thread whose body is given by the test; exposes the protected operations.
class TestThread final : public TThread {
 public:
  // Nothing starts here; the body is only held until Resume, as BodyRunsOnlyAfterResume checks.
  explicit TestThread(std::function<void(TestThread&)> body) : Body(std::move(body)) {}
  // Stops the thread here, while Body is still a live member, since Execute calls Body. Tests that
  // leave a scope rely on this destructor having ended the worker.
  ~TestThread() override { Stop(); }

  using TThread::ResumeCount;
  using TThread::SuspendPoint;
  using TThread::Synchronize;
  using TThread::WaitForResume;

 protected:
  // Runs on the worker thread. It passes this object to the body so the body can reach the
  // operations re-exported above.
  void Execute() override { Body(*this); }

 private:
  std::function<void(TestThread&)> Body;
};

// Serves synchronized calls until the condition holds; false if it never does. The limit
// only stops a broken test from hanging; nothing here measures time.
template <class Condition>
bool PumpUntil(Condition done) {
  // 30 seconds is only a hang guard; a passing test ends long before it.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Serves calls posted by workers. Without this, a worker blocked in Synchronize could never
    // let done() turn true.
    CheckSynchronize(5ms);
  }
  return true;
}

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh headless window system per test, since synchronized calls travel through whichever
    // one is installed; AfterTerminateReturns... installs its own on top.
    platform::InstallWindowSystem(std::make_unique<platform::HeadlessWindowSystem>());
  }
};

TEST_F(ThreadTest, BodyRunsOnlyAfterResume) {
  std::atomic<int> runs{0};
  {
    TestThread thread([&](TestThread&) { ++runs; });
    EXPECT_EQ(runs.load(), 0);
    EXPECT_FALSE(thread.Finished());
    thread.Resume();
    // WaitFor returns once the body has ended, so Finished must already be true on the next line.
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
  }
  // Checked after the scope, so destruction of a finished thread did not run the body a second
  // time.
  EXPECT_EQ(runs.load(), 1);
}

TEST_F(ThreadTest, ThreadDestroyedBeforeResumeNeverRunsItsBody) {
  std::atomic<int> runs{0};
  { TestThread thread([&](TestThread&) { ++runs; }); }
  // The thread was destroyed without ever being resumed, so its body never ran.
  EXPECT_EQ(runs.load(), 0);
}

TEST_F(ThreadTest, SuspendTakesEffectAtTheNextSuspendPointAndResumeWakes) {
  std::atomic<int> rounds{0};
  TestThread thread([&](TestThread& self) {
    while (!self.Terminated()) {
      ++rounds;
      // A pending Suspend only takes effect here, between rounds.
      self.SuspendPoint();
    }
  });
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return rounds.load() > 0; }));
  // Suspend from outside only records the request: Suspended is true at once, but the worker
  // sleeps only when it next reaches SuspendPoint, hence the wait for Sleeping.
  thread.Suspend();
  EXPECT_TRUE(thread.Suspended());
  ASSERT_TRUE(PumpUntil([&] { return thread.Sleeping(); }));
  const int asleepAt = rounds.load();
  EXPECT_TRUE(thread.Sleeping());
  EXPECT_EQ(rounds.load(), asleepAt);  // asleep: it cannot have gone round again

  // Resume clears the request and wakes the sleeper, so rounds must climb past asleepAt.
  thread.Resume();
  EXPECT_FALSE(thread.Suspended());
  ASSERT_TRUE(PumpUntil([&] { return rounds.load() > asleepAt; }));
}

TEST_F(ThreadTest, SuspendByTheThreadItselfSleepsAtOnce) {
  std::atomic<bool> afterSuspend{false};
  TestThread thread([&](TestThread& self) {
    // Called on the worker itself, Suspend sleeps right away without needing a suspend point;
    // afterSuspend stays false until the second Resume.
    self.Suspend();
    afterSuspend = true;
  });
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return thread.Sleeping(); }));
  EXPECT_FALSE(afterSuspend.load());
  thread.Resume();
  thread.WaitFor();
  EXPECT_TRUE(afterSuspend.load());
}

TEST_F(ThreadTest, SynchronizeRunsTheCallOnTheMainThreadAndWaitsForIt) {
  std::atomic<bool> ranOnMain{false};
  // value is a plain int; the worker reads it only after Synchronize has returned, that is, after
  // the call has finished on the main thread.
  int value = 0;  // written on the main thread, read by the worker after the hand-off
  std::atomic<int> seenByWorker{-1};
  TestThread thread([&](TestThread& self) {
    self.Synchronize([&] {
      ranOnMain = platform::IsMainThread();
      value = 42;
    });
    seenByWorker = value;
  });
  thread.Resume();
  // PumpUntil is what runs the call here; without it the worker would stay inside Synchronize.
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  EXPECT_TRUE(ranOnMain.load());
  EXPECT_EQ(seenByWorker.load(), 42);
}

TEST_F(ThreadTest, SynchronizeIsDeliveredThroughTheMessageLoop) {
  auto& windows = platform::Windows();
  std::atomic<bool> ran{false};
  TestThread thread([&](TestThread& self) { self.Synchronize([&] { ran = true; }); });
  thread.Resume();
  // Only the window system's loop runs here, no explicit CheckSynchronize.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  platform::Message message;
  // The call arrives as a message and is run when DispatchMessage handles it.
  while (!ran.load() && std::chrono::steady_clock::now() < deadline) {
    while (windows.PeekMessage(message, 0, 0, 0, platform::PM_REMOVE)) windows.DispatchMessage(message);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(ran.load());
  // Joins the worker, which by now only has to return from Synchronize.
  thread.WaitFor();
}

TEST_F(ThreadTest, SuspendFromInsideTheCallSleepsRightAfterItReturns) {
  std::atomic<bool> afterCall{false};
  TestThread thread([&](TestThread& self) {
    // The call runs on the main thread, yet the Suspend targets the worker, which goes to sleep as
    // Synchronize returns and before afterCall is set.
    self.Synchronize([&] { self.Suspend(); });
    afterCall = true;
  });
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return thread.Sleeping(); }));
  EXPECT_FALSE(afterCall.load());
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  EXPECT_TRUE(afterCall.load());
}

TEST_F(ThreadTest, AnErrorOfTheCallIsRaisedInTheWorker) {
  std::string caught;
  TestThread thread([&](TestThread& self) {
    try {
      // The exception is thrown on the main thread and raised again in the worker from
      // Synchronize.
      self.Synchronize([] { throw Exception("handler failed"); });
    } catch (const Exception& error) {
      caught = error.what();
    }
  });
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  thread.WaitFor();
  EXPECT_EQ(caught, "handler failed");
  // The body caught the error and ended normally, so no fatal exception is kept.
  EXPECT_FALSE(thread.FatalException());
}

TEST_F(ThreadTest, AnErrorLeavingTheBodyEndsTheThreadAndIsKept) {
  // Nothing catches this inside the thread; WaitFor still returns, and the error stays available
  // as an exception_ptr.
  TestThread thread([](TestThread&) { throw Exception("body failed"); });
  thread.Resume();
  thread.WaitFor();
  ASSERT_TRUE(thread.FatalException());
  try {
    std::rethrow_exception(thread.FatalException());
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "body failed");
  }
}

TEST_F(ThreadTest, WaitForOnTheMainThreadServesTheWorkersCalls) {
  std::atomic<int> calls{0};
  TestThread thread([&](TestThread& self) {
    for (int i = 0; i < 3; ++i) self.Synchronize([&] { ++calls; });
  });
  thread.Resume();
  // Three calls in a row, each of which must be served before the worker can post the next.
  thread.WaitFor();  // would deadlock if it did not run the calls
  EXPECT_EQ(calls.load(), 3);
}

TEST_F(ThreadTest, TerminateDropsACallNotYetBegun) {
  std::atomic<bool> aboutToCall{false};
  std::atomic<bool> ran{false};
  std::atomic<bool> returned{false};
  {
    TestThread thread([&](TestThread& self) {
      aboutToCall = true;
      self.Synchronize([&] { ran = true; });
      returned = true;
    });
    // Nothing on the main thread serves calls before the scope ends, so the call could only run
    // during the destructor's wait. The test requires that it does not, and that Synchronize still
    // returns.
    thread.Resume();
    while (!aboutToCall.load()) std::this_thread::yield();
    // Destruction terminates, wakes and waits; the pending call must not run.
  }
  EXPECT_TRUE(returned.load());
  EXPECT_FALSE(ran.load());
}

// A window system whose wake-up of the main thread takes a while, and which notes whether
// a wake-up was still running after the test had declared the window system gone.
class SlowWakeWindows final : public platform::WindowSystemBase {
 public:
  // Set as soon as a worker enters WakeUp.
  std::atomic<bool> Waking{false};
  // Set by the test once Terminate has returned.
  std::atomic<bool> Gone{false};
  // Set when a WakeUp that was already running sees Gone, meaning a worker was still inside after
  // Terminate.
  std::atomic<bool> UsedWhenGone{false};

  TPoint GetCursorPos() override { return {}; }
  int32_t ScreenWidth() override { return 64; }
  int32_t ScreenHeight() override { return 48; }
  // A single 64 x 48 monitor, marked primary.
  std::vector<platform::Monitor> Monitors() override { return {{TRect{0, 0, 64, 48}, true}}; }
  platform::WindowId RootWindow() override { return 0; }
  platform::WindowId VirtualRootWindow() override { return 0; }
  platform::PixelBuffer DesktopPicture(platform::WindowId) override { return {}; }
  bool Present(platform::WindowId, const platform::PixelView&, const TRect&) override { return false; }
  void ShowErrorBox(const std::string&) override {}

 protected:
  uint64_t Now() override { return 0; }
  bool WaitForWork(std::optional<uint64_t>) override { return false; }
  void WakeUp() override {
    Waking = true;
    // The 50 ms sleep keeps the worker inside WakeUp long enough for Terminate to be called
    // meanwhile.
    std::this_thread::sleep_for(50ms);
    if (Gone.load()) UsedWhenGone = true;
  }
  bool ForeignIsWindow(platform::WindowId) override { return false; }
  TRect ForeignScreenRect(platform::WindowId) override { return {}; }
  platform::WindowId ForeignFindWindow(const std::string&, const std::string&) override { return 0; }
};

// The owner may tear the window system down as soon as Terminate has returned: a worker
// posting its call at that moment must have left the window system by then.
TEST_F(ThreadTest, AfterTerminateReturnsNoWorkerIsInsideTheWindowSystem) {
  auto owned = std::make_unique<SlowWakeWindows>();
  // The reference is kept before ownership moves; the object stays alive while it is installed.
  SlowWakeWindows& windows = *owned;
  platform::InstallWindowSystem(std::move(owned));
  TestThread thread([](TestThread& self) { self.Synchronize([] {}); });
  thread.Resume();
  while (!windows.Waking.load()) std::this_thread::yield();
  // Terminate is called while the worker is inside WakeUp, after posting its call. Terminate must
  // wait for it to leave before returning, or the wake-up would see Gone.
  thread.Terminate();
  windows.Gone = true;
  thread.WaitFor();
  EXPECT_FALSE(windows.UsedWhenGone.load());
}

TEST_F(ThreadTest, StopWithinWaitsForABodyThatEndsAndLeavesOneThatDoesNot) {
  // A baseline, since other tests' threads may still count.
  const int before = platform::RunningThreadCount();
  {
    TestThread thread([](TestThread& self) {
      while (!self.Terminated()) std::this_thread::yield();
    });
    thread.Resume();
    EXPECT_EQ(platform::RunningThreadCount(), before + 1);
    // This body polls Terminated, so StopWithin can end it well within the hour.
    EXPECT_TRUE(thread.StopWithin(std::chrono::hours(1)));
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(platform::RunningThreadCount(), before);
  }
  std::atomic<bool> running{false};
  std::atomic<bool> release{false};
  {
    TestThread busy([&](TestThread&) {
      running = true;
      while (!release.load()) std::this_thread::yield();  // deaf to termination
    });
    busy.Resume();
    while (!running.load()) std::this_thread::yield();
    // This body ignores termination, so StopWithin gives up after 20 ms and returns false. It
    // still sets Terminated, and the thread keeps counting as running.
    EXPECT_FALSE(busy.StopWithin(20ms));
    EXPECT_TRUE(busy.Terminated());
    EXPECT_FALSE(busy.Finished());
    EXPECT_EQ(platform::RunningThreadCount(), before + 1);
    release = true;
    // Once released, the body ends and the second StopWithin succeeds.
    EXPECT_TRUE(busy.StopWithin(std::chrono::hours(1)));
    EXPECT_EQ(platform::RunningThreadCount(), before);
  }
  // A thread that never ran its body is stopped as well.
  TestThread idle([](TestThread&) {});
  // A thread never resumed also stops, and it was never counted as running.
  EXPECT_TRUE(idle.StopWithin(std::chrono::hours(1)));
  EXPECT_EQ(platform::RunningThreadCount(), before);
}

TEST_F(ThreadTest, WaitForResumeEndsOnResumeOrTerminate) {
  std::atomic<int> wokenBy{-1};  // 1: woken, 0: timed out
  std::atomic<bool> waiting{false};
  TestThread thread([&](TestThread& self) {
    // The mark is the current resume count; WaitForResume waits for a Resume after it.
    const uint64_t mark = self.ResumeCount();
    // With a zero timeout and no Resume since the mark, the wait reports false at once.
    wokenBy = self.WaitForResume(mark, 0ms) ? 1 : 0;  // nothing yet: times out at once
    waiting = true;
    wokenBy = self.WaitForResume(mark, std::chrono::hours(1)) ? 1 : 0;
  });
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return waiting.load(); }));
  // This Resume raises the count past the mark and ends the hour-long wait with true.
  thread.Resume();
  thread.WaitFor();  // returns only because the hour-long wait was ended by Resume
  EXPECT_EQ(wokenBy.load(), 1);

  std::atomic<bool> waited{false};
  std::atomic<bool> aboutToWait{false};
  TestThread second([&](TestThread& self) {
    const uint64_t mark = self.ResumeCount();
    aboutToWait = true;
    // Here no second Resume comes; Terminate alone must end the wait, and it also reports true.
    waited = self.WaitForResume(mark, std::chrono::hours(1));
  });
  second.Resume();
  ASSERT_TRUE(PumpUntil([&] { return aboutToWait.load(); }));
  second.Terminate();
  second.WaitFor();
  EXPECT_TRUE(waited.load());
}

TEST_F(ThreadTest, PriorityIsLoweredForThatThreadOnly) {
  const int mainNice = NiceOf(CallerId());
  // Linux nice values stop at 19, and the test needs two steps above the current value; for
  // example, 17 still allows 18 and 19.
  if (mainNice >= 18) GTEST_SKIP() << "no room below the current nice value";
  TestThread thread([](TestThread&) {});
  // The thread was never resumed, but it already has a kernel id, and it starts at the creator's
  // value.
  EXPECT_EQ(NiceOf(thread.ThreadID()), mainNice);  // starts at the creator's priority
  thread.SetPriority(TThreadPriority::Lower);
  EXPECT_EQ(thread.Priority(), TThreadPriority::Lower);
  // Lower is one step below normal, and Lowest is two.
  EXPECT_EQ(NiceOf(thread.ThreadID()), mainNice + 1);
  thread.SetPriority(TThreadPriority::Lowest);
  EXPECT_EQ(NiceOf(thread.ThreadID()), mainNice + 2);
  EXPECT_EQ(NiceOf(CallerId()), mainNice);  // the caller is untouched
}

}  // namespace
