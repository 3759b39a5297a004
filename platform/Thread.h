#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

// Scheduling priority of a worker thread, relative to the thread that created it.
enum class TThreadPriority {
  Lowest,  // two steps below normal
  Lower,   // one step below normal
  Normal,
};

// A worker thread. It is created suspended: the body (Execute) first runs on the first
// Resume. Suspension is cooperative: a suspend request asked from another thread takes
// effect at the worker's next suspend point (SuspendPoint, the return of Synchronize),
// and one asked by the worker itself takes effect at once.
//
// A derived class that owns what its body uses must, in its own destructor, ask the
// thread to terminate, wake it and wait for it before freeing anything (see Stop()).
class TThread {
 public:
  TThread();
  virtual ~TThread();  // stops the thread if the derived class has not
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the body on the first call; afterwards wakes a sleeping thread, drops a pending
  // suspend request and ends a wait of WaitForResume.
  void Resume();
  // Asks the thread to sleep until the next Resume (see the class comment).
  void Suspend();
  // True while a suspend request is pending or the thread sleeps in it.
  bool Suspended() const;
  // True while the thread is actually blocked at a suspend point.
  bool Sleeping() const;

  // Asks the body to end; the body checks Terminated() at its own pace. Wakes a thread
  // waiting in WaitForResume and cancels a Synchronize call not yet begun. Once it has
  // returned, the body no longer reaches the window system through Synchronize.
  // A derived class that makes its body wait on something of its own wakes it here too.
  virtual void Terminate();
  bool Terminated() const { return TerminateRequested.load(); }
  // Blocks until the body has ended. On the main thread, runs the calls that worker threads
  // synchronize meanwhile, so a worker waiting for the main thread cannot deadlock it.
  void WaitFor();
  // The same, waiting at most `timeout`; true when the body has ended.
  bool WaitFor(std::chrono::milliseconds timeout);
  bool Finished() const;
  // Asks the body to end, wakes it and waits at most `timeout` for it (as WaitFor does);
  // true when it has ended, and the thread is then gone. A body still busy (a long decode)
  // is left running.
  bool StopWithin(std::chrono::milliseconds timeout);

  void SetPriority(TThreadPriority priority);
  TThreadPriority Priority() const;
  // The kernel's id of the thread (its tid).
  int64_t ThreadID() const { return Tid; }

  // The error that ended the body, if any.
  std::exception_ptr FatalException() const;

 protected:
  // The thread body. Runs once, from the first Resume; not run at all when the thread
  // was asked to terminate before it started.
  virtual void Execute() = 0;

  // Runs call on the main thread and waits until it has returned; an error raised by the
  // call is raised again here. Posted through the window system (Windows().PostCall).
  // On return the worker honours a suspend request made meanwhile (e.g. by the call
  // itself). Once the thread is asked to terminate, calls not yet begun are dropped, so a
  // handler never runs against an owner that is going away.
  void Synchronize(const std::function<void()>& call);

  // Sleeps while a suspend request is pending (and the thread is not asked to terminate).
  void SuspendPoint();

  // Number of Resume calls so far; a mark for WaitForResume.
  uint64_t ResumeCount() const;
  // Waits until Resume has been called since `mark` was read, the thread is asked to
  // terminate or to suspend, or the timeout passes. False on timeout.
  bool WaitForResume(uint64_t mark, std::chrono::milliseconds timeout);

  // Stops the thread (terminate, wake, wait): call first in a derived destructor.
  void Stop();

 private:
  void Run();
  void Join();
  bool WaitUntilFinished(std::optional<std::chrono::steady_clock::time_point> deadline);

  mutable std::mutex Lock;
  std::condition_variable Changed;
  std::thread Worker;
  std::atomic<bool> TerminateRequested{false};
  bool Started = false;
  bool SuspendRequested = false;
  bool IsSleeping = false;
  bool IsFinished = false;
  uint64_t Resumes = 0;
  int64_t Tid = 0;
  int BasePriority = 0;  // the kernel's priority the thread started with: its "normal"
  TThreadPriority CurrentPriority = TThreadPriority::Normal;
  std::exception_ptr Fatal;
};

// Runs the calls that worker threads have synchronized and that are still waiting, on the
// calling thread, which must be the main thread. With a timeout, first waits up to that
// long for a call to arrive. True when at least one call ran.
bool CheckSynchronize(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

bool IsMainThread();

// Worker threads made and not yet waited for to their end: while there are any, one of them
// may still run and use what the program would tear down at its exit.
int RunningThreadCount();

}  // namespace platform
