#pragma once
#include <cstdint>

#include "platform/Thread.h"

// The operating system's side of a worker thread: the kernel's id of a thread and its
// scheduling priority. One implementation per platform (posix/, win32/), chosen in CMake.
namespace platform::native {

// The calling thread's id as the kernel numbers threads (never 0).
int64_t CurrentThreadId();
// The calling thread's priority in the kernel's own units: what "normal" means for a
// thread that starts with it.
int CurrentThreadPriority();
// Sets the thread's priority relative to the base it started with; false when refused.
bool SetThreadPriority(int64_t threadId, int basePriority, TThreadPriority priority);

}  // namespace platform::native
