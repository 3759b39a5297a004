/*
 * Maps library loading onto dlopen, dlsym and dlclose, picks the architecture's multiarch library
 * directory, and supports one system parameter, a remembered screen-saver-running flag.
 */
#include <dlfcn.h>

#include <cstring>

#include "platform/System.h"

namespace platform {

uint32_t HostSystemServices::PlatformId() { return VER_PLATFORM_POSIX; }

std::string HostSystemServices::SystemDirectory() {
#if defined(__x86_64__)
  return "/usr/lib/x86_64-linux-gnu";
#elif defined(__aarch64__)
  return "/usr/lib/aarch64-linux-gnu";
#else
  return "/usr/lib";
#endif
}

LibraryHandle HostSystemServices::LoadLibrary(const std::string& name) {
  // RTLD_NOW resolves every symbol at load, so a library with missing symbols fails here rather
  // than at its first call.
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* HostSystemServices::GetProcAddress(LibraryHandle library, const std::string& name) {
  return library ? dlsym(library, name.c_str()) : nullptr;
}

bool HostSystemServices::FreeLibrary(LibraryHandle library) {
  return library && dlclose(library) == 0;
}

bool HostSystemServices::SystemParametersInfo(uint32_t action, uint32_t param, void* pvParam,
                                              uint32_t) {
  if (action != SPI_SCREENSAVERRUNNING) return false;
  // The previous flag goes out first as a 4-byte 0 or 1: setting param 1 while not running writes
  // 0.
  if (pvParam) {
    const uint32_t previous = SaverRunning ? 1 : 0;
    std::memcpy(pvParam, &previous, sizeof previous);
  }
  SaverRunning = param != 0;
  return true;
}

}  // namespace platform
