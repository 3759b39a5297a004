#pragma once
// The Windows API for the Win32 backends and their tests. Include it after the platform's
// own headers: the API's macros (message numbers with the same values, the names ending in
// A or W) would otherwise rewrite their declarations. The A/W names that are also names of
// our methods are taken away again; the backends call the wide functions by their full name.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#undef CreateWindow
#undef RegisterClass
#undef FindWindow
#undef SendMessage
#undef PostMessage
#undef GetMessage
#undef PeekMessage
#undef DispatchMessage
#undef DefWindowProc
