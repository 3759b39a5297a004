// A stand-in for the display control panel's preview: a window with a 152 x 112 child, and
// the saver started as `SCR /p <the child's handle>`. The saver must make its window inside
// the child and keep running; when the host window goes, the saver must end with status 0.
// Prints what it saw of the saver's drawing (another process's child window may not show
// its drawing on the X screen under Wine) and exits 0 when everything expected happened.
//
//   PreviewHost.exe SCR
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;
void Fail(const char* what) {
  std::fprintf(stderr, "FAIL: %s\n", what);
  ++failures;
}

// Runs the host's message loop for the given time.
void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - GetTickCount(), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

HWND ChildOfProcess(HWND parent, DWORD processId) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(child, &owner);
    if (owner == processId) return child;
  }
  return nullptr;
}

// The distinct colours found in the window's area of the screen.
int ColoursOnScreen(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  HDC screen = GetDC(nullptr);
  int distinct = 0;
  COLORREF seen[8];
  for (LONG y = r.top; y < r.bottom && distinct < 8; y += 7)
    for (LONG x = r.left; x < r.right && distinct < 8; x += 7) {
      const COLORREF c = GetPixel(screen, x, y);
      bool known = false;
      for (int i = 0; i < distinct; ++i) known = known || seen[i] == c;
      if (!known) seen[distinct++] = c;
    }
  ReleaseDC(nullptr, screen);
  return distinct;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: PreviewHost SCR\n");
    return 2;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"PreviewHostFrame";
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(0, L"PreviewHostFrame", L"Preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               40, 40, 300, 250, nullptr, nullptr, wc.hInstance, nullptr);
  HWND preview = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 20, 20, 152, 112, frame,
                                 nullptr, wc.hInstance, nullptr);
  Pump(200);

  std::string command = "\"" + std::string(argv[1]) + "\" /p " +
                        std::to_string(reinterpret_cast<uintptr_t>(preview));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "FAIL: cannot start %s (error %lu)\n", command.c_str(), GetLastError());
    return 1;
  }
  Pump(6000);
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_TIMEOUT) Fail("the saver ended while its preview window was there");
  HWND saver = ChildOfProcess(preview, pi.dwProcessId);
  if (!saver) {
    Fail("no window of the saver inside the preview window");
  } else {
    RECT r;
    GetClientRect(saver, &r);
    std::printf("saver window in the preview: %ld x %ld, %s, %d distinct colours on the screen there\n",
                r.right - r.left, r.bottom - r.top, IsWindowVisible(saver) ? "visible" : "hidden",
                ColoursOnScreen(saver));
    if (r.right - r.left != 152 || r.bottom - r.top != 112) Fail("the saver's window does not fill the preview");
  }

  DestroyWindow(frame);
  const DWORD waited = WaitForSingleObject(pi.hProcess, 10000);
  DWORD status = 0;
  GetExitCodeProcess(pi.hProcess, &status);
  if (waited != WAIT_OBJECT_0) {
    Fail("the saver did not end when its preview window went");
    TerminateProcess(pi.hProcess, 1);
  } else if (status != 0) {
    std::fprintf(stderr, "FAIL: the saver ended with status %lu\n", status);
    ++failures;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (failures == 0) std::printf("the preview ran inside the host window and ended with it\n");
  return failures == 0 ? 0 : 1;
}
