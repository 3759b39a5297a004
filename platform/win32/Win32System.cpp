// First: <windows.h> defines some of its names (SPI_SCREENSAVERRUNNING, VER_PLATFORM_*) as
// macros, and maps others to their ANSI or wide variants; here those are our own.
#include "platform/System.h"

#include <windows.h>
#undef LoadLibrary
#undef SystemParametersInfo

#include "platform/win32/Win32Text.h"

namespace platform {

// The NT family keeps screen-saver passwords itself: no password provider is loaded.
uint32_t HostSystemServices::PlatformId() { return VER_PLATFORM_WIN32_NT; }

std::string HostSystemServices::SystemDirectory() {
  wchar_t path[MAX_PATH];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? Utf8FromWide({path, length}) : std::string();
}

LibraryHandle HostSystemServices::LoadLibrary(const std::string& name) {
  return LoadLibraryW(WideFromUtf8(name).c_str());
}

void* HostSystemServices::GetProcAddress(LibraryHandle library, const std::string& name) {
  if (!library) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name.c_str()));
}

bool HostSystemServices::FreeLibrary(LibraryHandle library) {
  return library && ::FreeLibrary(static_cast<HMODULE>(library));
}

bool HostSystemServices::SystemParametersInfo(uint32_t action, uint32_t param, void* pvParam,
                                              uint32_t winIni) {
  if (!SystemParametersInfoW(action, param, pvParam, winIni)) return false;
  if (action == SPI_SCREENSAVERRUNNING) SaverRunning = param != 0;
  return true;
}

}  // namespace platform
