#include <cstdlib>
#include <string>

#include "host/Lumenmere.h"
#include "platform/SysUtils.h"
#include "settings/Settings.h"
// The Windows API last: its macros would rewrite the platform's declarations.
#include "dialog/win32/UMerrowparaWin32.h"

namespace {

// The window the dialog belongs to: the one named by "/c:HWND" (the display control panel's
// settings button passes its window so), else the window the host hands over, else none.
HWND DialogOwner(platform::WindowId window) {
  const std::string argument = platform::ParamStr(1);
  if (argument.size() > 3 && argument[2] == ':') {
    const auto handle = reinterpret_cast<HWND>(std::strtoull(argument.c_str() + 3, nullptr, 10));
    if (IsWindow(handle)) return handle;
  }
  const auto handed = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
  return window != 0 && IsWindow(handed) ? handed : nullptr;
}

}  // namespace

void SaverConfigure(platform::WindowId window) {
  const std::optional<std::string> problem = LoadSettings();
  RunSettingsDialog(DialogOwner(window), problem);
}
