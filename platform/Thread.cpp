#include "platform/Thread.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "platform/NativeThread.h"
#include "platform/WindowSystem.h"

namespace platform {

namespace {

// One call a worker waits for. It lives on the worker's stack: the worker leaves
// Synchronize only once the call is done or has been taken out of the queue.
struct SyncCall {
  enum class State { Queued, Running, Done, Dropped };
  const std::function<void()>* Call = nullptr;
  const std::atomic<bool>* CallerTerminated = nullptr;
  std::exception_ptr Error;
  State Progress = State::Queued;
};

// Shared by all threads: the queue of calls for the main thread. SyncChanged is signalled
// when a call is queued or done, and when a thread is asked to terminate or finishes.
std::mutex SyncLock;
std::condition_variable SyncChanged;
std::deque<SyncCall*> SyncQueue;

// Static initialisation runs on the thread that runs main().
const std::thread::id MainThread = std::this_thread::get_id();

std::atomic<int> UnjoinedThreads{0};

void NotifySyncWaiters() {
  std::lock_guard<std::mutex> lock(SyncLock);
  SyncChanged.notify_all();
}

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == MainThread; }

int RunningThreadCount() { return UnjoinedThreads.load(); }

bool CheckSynchronize(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(SyncLock);
  if (timeout.count() > 0) SyncChanged.wait_for(lock, timeout, [] { return !SyncQueue.empty(); });
  bool ran = false;
  while (!SyncQueue.empty()) {
    SyncCall* entry = SyncQueue.front();
    SyncQueue.pop_front();
    if (entry->CallerTerminated->load()) {
      entry->Progress = SyncCall::State::Dropped;  // the worker may free entry from here on
      SyncChanged.notify_all();
      continue;
    }
    entry->Progress = SyncCall::State::Running;
    lock.unlock();
    std::exception_ptr error;
    try {
      (*entry->Call)();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    entry->Error = error;
    entry->Progress = SyncCall::State::Done;  // the worker may free entry from here on
    SyncChanged.notify_all();
    ran = true;
  }
  return ran;
}

TThread::TThread() {
  Worker = std::thread([this] { Run(); });
  ++UnjoinedThreads;
  // The priority is set through the kernel's id of the thread, so wait until it is known.
  std::unique_lock<std::mutex> lock(Lock);
  Changed.wait(lock, [this] { return Tid != 0; });
}

TThread::~TThread() {
  if (!Worker.joinable()) return;
  if (Worker.get_id() == std::this_thread::get_id()) {
    // Destroyed from its own body: nobody can wait for it any more, so it stays counted as
    // running (RunningThreadCount).
    Worker.detach();
    return;
  }
  Stop();
}

void TThread::Stop() {
  if (!Worker.joinable()) return;
  Terminate();
  Resume();
  WaitFor();
  Join();
}

bool TThread::StopWithin(std::chrono::milliseconds timeout) {
  if (!Worker.joinable()) return true;
  Terminate();
  Resume();
  if (!WaitFor(timeout)) return false;
  Join();
  return true;
}

void TThread::Join() {
  Worker.join();
  --UnjoinedThreads;
}

void TThread::Run() {
  {
    std::unique_lock<std::mutex> lock(Lock);
    Tid = native::CurrentThreadId();
    BasePriority = native::CurrentThreadPriority();
    Changed.notify_all();
    Changed.wait(lock, [this] { return Started || TerminateRequested.load(); });
  }
  if (!TerminateRequested.load()) {
    try {
      Execute();
    } catch (...) {
      std::lock_guard<std::mutex> lock(Lock);
      Fatal = std::current_exception();
    }
  }
  {
    std::lock_guard<std::mutex> lock(Lock);
    IsFinished = true;
    Changed.notify_all();
  }
  NotifySyncWaiters();
}

void TThread::Resume() {
  std::lock_guard<std::mutex> lock(Lock);
  ++Resumes;
  Started = true;
  SuspendRequested = false;
  Changed.notify_all();
}

void TThread::Suspend() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    SuspendRequested = true;
    Changed.notify_all();  // ends a WaitForResume
  }
  if (std::this_thread::get_id() == Worker.get_id()) SuspendPoint();
}

bool TThread::Suspended() const {
  std::lock_guard<std::mutex> lock(Lock);
  return SuspendRequested;
}

bool TThread::Sleeping() const {
  std::lock_guard<std::mutex> lock(Lock);
  return IsSleeping;
}

void TThread::SuspendPoint() {
  std::unique_lock<std::mutex> lock(Lock);
  while (SuspendRequested && !TerminateRequested.load()) {
    IsSleeping = true;
    Changed.notify_all();
    Changed.wait(lock);
  }
  IsSleeping = false;
}

void TThread::Terminate() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    TerminateRequested = true;
    Changed.notify_all();
  }
  NotifySyncWaiters();
}

bool TThread::Finished() const {
  std::lock_guard<std::mutex> lock(Lock);
  return IsFinished;
}

void TThread::WaitFor() { WaitUntilFinished(std::nullopt); }

bool TThread::WaitFor(std::chrono::milliseconds timeout) {
  return WaitUntilFinished(std::chrono::steady_clock::now() + timeout);
}

bool TThread::WaitUntilFinished(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (std::this_thread::get_id() == Worker.get_id()) return false;  // would never return
  if (!IsMainThread()) {
    std::unique_lock<std::mutex> lock(Lock);
    if (!deadline) {
      Changed.wait(lock, [this] { return IsFinished; });
      return true;
    }
    return Changed.wait_until(lock, *deadline, [this] { return IsFinished; });
  }
  // On the main thread: keep serving synchronized calls while waiting.
  for (;;) {
    CheckSynchronize();
    std::unique_lock<std::mutex> syncLock(SyncLock);
    if (Finished()) return true;
    if (!SyncQueue.empty()) continue;
    if (!deadline) {
      SyncChanged.wait(syncLock);
    } else if (SyncChanged.wait_until(syncLock, *deadline) == std::cv_status::timeout) {
      return Finished();
    }
  }
}

uint64_t TThread::ResumeCount() const {
  std::lock_guard<std::mutex> lock(Lock);
  return Resumes;
}

bool TThread::WaitForResume(uint64_t mark, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(Lock);
  return Changed.wait_for(lock, timeout, [&] {
    return Resumes != mark || TerminateRequested.load() || SuspendRequested;
  });
}

void TThread::Synchronize(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  SyncCall entry;
  entry.Call = &call;
  entry.CallerTerminated = &TerminateRequested;
  std::exception_ptr postError;
  {
    std::unique_lock<std::mutex> lock(SyncLock);
    if (Terminated()) return;
    SyncQueue.push_back(&entry);
    SyncChanged.notify_all();
    // Posted under the lock that Terminate() takes after raising its flag: once Terminate
    // has returned, no worker is inside the window system or about to enter it, so the
    // owner may tear the window system down.
    try {
      Windows().PostCall([] { CheckSynchronize(); });
    } catch (...) {
      postError = std::current_exception();
    }
    // Without a wake-up of the main thread the call may still run from WaitFor or an
    // explicit CheckSynchronize; with termination it is dropped if not yet begun.
    SyncChanged.wait(lock, [&] {
      return entry.Progress == SyncCall::State::Done ||
             entry.Progress == SyncCall::State::Dropped ||
             (entry.Progress == SyncCall::State::Queued && (Terminated() || postError));
    });
    if (entry.Progress == SyncCall::State::Queued) {
      SyncQueue.erase(std::find(SyncQueue.begin(), SyncQueue.end(), &entry));
      if (postError) std::rethrow_exception(postError);
      return;
    }
    if (entry.Progress == SyncCall::State::Dropped) return;
  }
  SuspendPoint();
  if (entry.Error) std::rethrow_exception(entry.Error);
}

void TThread::SetPriority(TThreadPriority priority) {
  std::lock_guard<std::mutex> lock(Lock);
  if (IsFinished) return;
  if (native::SetThreadPriority(Tid, BasePriority, priority)) CurrentPriority = priority;
}

TThreadPriority TThread::Priority() const {
  std::lock_guard<std::mutex> lock(Lock);
  return CurrentPriority;
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard<std::mutex> lock(Lock);
  return Fatal;
}

}  // namespace platform
