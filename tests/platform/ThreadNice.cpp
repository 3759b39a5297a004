// The kernel's view of a thread's priority, for ThreadTest: the nice value on Linux, the
// steps below normal on Windows (higher is lower priority on both).
#include <gtest/gtest.h>

#include <cstdint>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#endif

int NiceOf(int64_t tid) {
#ifdef _WIN32
  HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, DWORD(tid));
  EXPECT_NE(thread, nullptr);
  const int nice = -GetThreadPriority(thread);
  CloseHandle(thread);
  return nice;
#else
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, id_t(tid));
  EXPECT_EQ(errno, 0);
  return nice;
#endif
}

int64_t CallerId() {
#ifdef _WIN32
  return GetCurrentThreadId();
#else
  return gettid();
#endif
}
