/*
 * Native thread helpers for Windows: thread ids are the system's thread ids, and a thread's
 * priority is changed by reopening it by that id.
 */
#include <windows.h>

#include "platform/NativeThread.h"

namespace platform::native {
namespace {

// Maps the three levels to Windows' relative priorities; Normal, and any value outside the switch,
// gives THREAD_PRIORITY_NORMAL.
int WindowsPriority(TThreadPriority priority) {
  switch (priority) {
    case TThreadPriority::Lowest:
      return THREAD_PRIORITY_LOWEST;
    case TThreadPriority::Lower:
      return THREAD_PRIORITY_BELOW_NORMAL;
    case TThreadPriority::Normal:
      break;
  }
  return THREAD_PRIORITY_NORMAL;
}

}  // namespace

int64_t CurrentThreadId() { return GetCurrentThreadId(); }

// Windows priorities are relative to the process's class already: a thread starts normal.
int CurrentThreadPriority() { return THREAD_PRIORITY_NORMAL; }

// The int parameter is unused. The function is false when the thread cannot be opened for setting
// information, and the handle is closed whether or not the set succeeds.
bool SetThreadPriority(int64_t threadId, int, TThreadPriority priority) {
  HANDLE thread = OpenThread(THREAD_SET_INFORMATION, FALSE, DWORD(threadId));
  if (!thread) return false;
  const bool set = ::SetThreadPriority(thread, WindowsPriority(priority));
  CloseHandle(thread);
  return set;
}

}  // namespace platform::native
