#pragma once
// Whether a Windows test runs under Wine, whose GDI falls short of Windows' in places. Only
// the loader's part of the system headers is used: the rest would redefine the drawing
// layer's names as macros.
#ifdef _WIN32
#include <windef.h>
#include <libloaderapi.h>

inline bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif
