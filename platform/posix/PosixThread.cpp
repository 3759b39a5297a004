#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/NativeThread.h"

namespace platform::native {
namespace {

// Steps below normal are steps up in the nice value.
int NiceOffset(TThreadPriority priority) {
  switch (priority) {
    case TThreadPriority::Lowest:
      return 2;
    case TThreadPriority::Lower:
      return 1;
    case TThreadPriority::Normal:
      break;
  }
  return 0;
}

}  // namespace

int64_t CurrentThreadId() { return gettid(); }

int CurrentThreadPriority() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
  return errno == 0 ? nice : 0;
}

bool SetThreadPriority(int64_t threadId, int basePriority, TThreadPriority priority) {
  // On Linux the nice value belongs to each thread, addressed by its tid.
  return setpriority(PRIO_PROCESS, id_t(threadId), basePriority + NiceOffset(priority)) == 0;
}

}  // namespace platform::native
