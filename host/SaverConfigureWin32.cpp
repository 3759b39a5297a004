#include "host/Lumenmere.h"
#include "platform/win32/Win32Api.h"

// The settings dialog has no Windows front end in this build yet: the user is told so
// instead of seeing nothing happen.
void SaverConfigure(platform::WindowId) {
  MessageBoxW(nullptr, L"The settings dialog is not available in this build of Lumenmere yet.", L"Lumenmere",
              MB_OK | MB_ICONINFORMATION);
}
