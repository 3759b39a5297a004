/*
 * Picks the run role from the command line and runs it to the end. The host role is checked first,
 * then the C, A and P switches, with the full-screen saver as the rest; the password-change and
 * configure roles return at once. The window roles store the routines in HostTable, load the 9x
 * password verifier, create the saver window as a child of a parent or as a topmost full-screen
 * popup, and pump messages until its WM_DESTROY posts the quit. SaverWindowProc calls the routines
 * from the window's messages and, in saver mode, closes the window on input.
 */
#include "host/ScreenSaver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/HostRole.h"
#include "platform/SysUtils.h"
#include "platform/System.h"

using namespace platform;

THostTable HostTable;
// Baseline for mouse moves: taken at activation and after a refused password.
TPoint LastCursorPos;
// Set only while VerifyPassword waits on the verifier, so that SaverWindowProc gives every message
// the default handling meanwhile.
bool InPasswordDialog = false;
// Whether the tick timer was really set, so StopTickTimer kills and drains only a timer that
// exists.
bool TimerRunning = false;

namespace {

const char* const kClassName = "WindowsScreenSaverClass";
const char* const kSaverTitle = "Screen Saver";
const char* const kPreviewTitle = "Preview";
// Marks the tick among the window's timers: a WM_TIMER with another id gets the default handling.
constexpr uintptr_t kTickTimer = 1;

LibraryHandle PasswordLibrary = nullptr;
VerifyScreenSavePwdProc VerifyScreenSavePwd = nullptr;

bool Is9xFamily() { return System().PlatformId() == VER_PLATFORM_WIN32_WINDOWS; }

// The second argument as a window handle; handles are 32 bits wide.
WindowId HandleArgument() { return WindowId(uint32_t(StrToInt(ParamStr(2)))); }

// Hands the 9x password change to MPR.DLL from the system directory, owned by the window in the
// second argument; a missing library or entry does nothing.
void ChangePassword9x() {
  std::string path = System().SystemDirectory();
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += "MPR.DLL";
  LibraryHandle library = System().LoadLibrary(path);
  if (!library) return;
  // Freed on every way out, the conversion error included.
  struct Free {
    LibraryHandle Library;
    ~Free() { System().FreeLibrary(Library); }
  } free{library};
  auto change = reinterpret_cast<PwdChangePasswordAProc>(
      System().GetProcAddress(library, "PwdChangePasswordA"));
  if (change) change("SCRSAVE", uintptr_t(HandleArgument()), 0, 0);
}

}  // namespace

void ResetHostState() {
  HostTable = THostTable{};
  LastCursorPos = TPoint{};
  InPasswordDialog = false;
  TimerRunning = false;
  PasswordLibrary = nullptr;
  VerifyScreenSavePwd = nullptr;
}

// Matches the letter case-insensitively, alone or as the second character after '-', '/' or '\',
// with anything after it: "-c:1234" becomes "-C:1234" and matches 'C'.
bool HasSwitch(char letter) {
  std::string argument = ParamStr(1);
  for (char& c : argument) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  // With no first argument every letter matches, so RunScreenSaver's first test, 'C', turns a bare
  // start into the configure role.
  if (argument.empty()) return true;
  if (argument.size() == 1) return argument[0] == letter;
  return (argument[0] == '-' || argument[0] == '/' || argument[0] == '\\') && argument[1] == letter;
}

RunMode RunScreenSaver(SaverRoutine start, SaverRoutine tick, SaverRoutine stop,
                       ConfigureRoutine configure, int32_t tickInterval) {
  RunMode mode = RunMode::Saver;
  // Checked before the switches, since any argument may ask for the host role.
  const WindowId hostWindow = HostRoleWindow();
  if (hostWindow != 0) {
    mode = RunMode::Host;
  } else if (HasSwitch('C')) {
    mode = RunMode::Configure;
  } else if (HasSwitch('A')) {
    mode = RunMode::ChangePassword;
  } else if (HasSwitch('P')) {
    mode = RunMode::Preview;
  }

  // Neither of these roles makes a window or calls the start, tick or stop routines.
  if (mode == RunMode::ChangePassword) {
    if (Is9xFamily()) {
      ChangePassword9x();
    } else {
      // Only the 9x family keeps a password of the screen saver's own.
      std::printf("There is no screen saver password to change on this system.\n");
      std::fflush(stdout);
    }
    return mode;
  }
  if (mode == RunMode::Configure) {
    if (configure) configure(Windows().GetForegroundWindow());
    return mode;
  }

  // Filled before the window exists, because its WM_CREATE already calls Start through this table.
  HostTable = THostTable{mode, std::move(start), std::move(tick), std::move(stop), tickInterval};
  LoadPasswordProvider();
  // Frees the verifier on every way out, an exception from a routine included.
  struct Guard {
    ~Guard() { UnloadPasswordProvider(); }
  } guard;
  // The preview's parent is the handle in the second argument, the host role's the window it was
  // handed; 0 gives the full-screen window.
  const WindowId parent = mode == RunMode::Preview ? HandleArgument() : hostWindow;
  const WindowId window = CreateSaverWindow(parent);
  // 0 means no window (a full-screen saver already runs, or creation failed), and the role ends
  // without a message loop.
  if (window != 0) {
    StartTickTimer(window);
    if (mode == RunMode::Saver) Windows().SetForegroundWindow(window);
    Message message;
    // GetMessage turns false on the quit that WM_DESTROY posts, after the stop routine has run.
    while (Windows().GetMessage(message)) {
      Windows().TranslateMessage(message);
      Windows().DispatchMessage(message);
    }
  }
  return mode;
}

WindowId CreateSaverWindow(WindowId parent) {
  WindowSystem& windows = Windows();
  const WindowClass windowClass{kClassName, &SaverWindowProc};
  CreateParams params;
  params.ClassName = kClassName;
  // A child fills its parent's client area from the origin: a 152x112 client gives bounds
  // 0,0,152,112.
  if (parent != 0) {
    const TRect client = windows.GetClientRect(parent);
    params.Bounds = TRect{0, 0, client.Width(), client.Height()};
    params.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
    params.Title = kPreviewTitle;
    params.Parent = parent;
  } else {
    params.Bounds = windows.PrimaryMonitorRect();
    params.Style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    params.ExStyle = WS_EX_TOPMOST;
    params.Title = kSaverTitle;
    // Only a full-screen start gives way to a running window of this class and title.
    const WindowId running = windows.FindWindow(kClassName, kSaverTitle);
    if (running != 0 && windows.IsWindow(running)) return 0;
  }
  if (!windows.RegisterClass(windowClass)) return 0;
  return windows.CreateWindow(params);
}

LRESULT SaverWindowProc(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  WindowSystem& windows = Windows();
  // While the verifier's dialog is up nothing may end the saver or call the routines.
  if (InPasswordDialog) return windows.DefWindowProc(window, msg, wParam, lParam);

  switch (msg) {
    case WM_CREATE:
      if (HostTable.Start) HostTable.Start(window, HostTable.Mode);
      return 0;
    case WM_DESTROY:
      // The timer stops before Stop, so no tick reaches the routine after it; the quit then ends
      // RunScreenSaver's loop.
      StopTickTimer(window);
      if (HostTable.Stop) HostTable.Stop(window, HostTable.Mode);
      windows.PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      // Another timer id, or no tick routine, falls through to the default handling.
      if (wParam == kTickTimer && HostTable.Tick) {
        HostTable.Tick(window, HostTable.Mode);
        return 0;
      }
      break;
    default:
      break;
  }

  // Only the full-screen saver hides the cursor and ends on input; preview and host windows get
  // the default handling.
  if (HostTable.Mode == RunMode::Saver) {
    switch (msg) {
      case WM_ACTIVATE:
        // Activation takes a fresh baseline, so moves made before it do not count.
        if (wParam != 0) {
          LastCursorPos = windows.GetCursorPos();
          return 0;
        }
        break;
      case WM_CLOSE:
        // Only a verifier answer of 0 keeps the saver; without a verifier VerifyPassword gives -1
        // and the close goes on to the default handling.
        if (Is9xFamily() && VerifyPassword(window) == 0) {
          // Refused: the watch starts again from where the cursor is now.
          LastCursorPos = windows.GetCursorPos();
          return 0;
        }
        break;
      case WM_SHOWWINDOW:
        if (wParam != 0) windows.SetCursor(CursorShape::None);
        break;
      case WM_SETCURSOR:
        windows.SetCursor(CursorShape::None);
        return 0;
      case WM_NCACTIVATE:
        if (wParam == 0) return 0;
        break;
      case WM_SYSCOMMAND:
        // Swallows a new screen-save request and the system-menu close while running.
        if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE) return 0;
        break;
      case WM_MOUSEMOVE: {
        // The real cursor position counts, not the message's: forwarded moves carry none.
        const TPoint now = windows.GetCursorPos();
        // Closes only past a 5-pixel drift on either axis: from (100,100), a cursor at (105,103)
        // stays, one at (106,100) closes; the 64-bit difference cannot overflow.
        if (std::llabs(int64_t(LastCursorPos.X) - now.X) > 5 ||
            std::llabs(int64_t(LastCursorPos.Y) - now.Y) > 5) {
          // Posted rather than handled here, so the close passes through WM_CLOSE and its 9x
          // password check.
          windows.PostMessage(window, WM_CLOSE, 0, 0);
          return 0;
        }
        break;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        windows.PostMessage(window, WM_CLOSE, 0, 0);
        return 0;
      default:
        break;
    }
  }
  return windows.DefWindowProc(window, msg, wParam, lParam);
}

bool StartTickTimer(WindowId window) {
  // No timer without a tick routine and a positive interval: an interval of 0 never sets one.
  if (HostTable.Tick && HostTable.TickInterval > 0) {
    TimerRunning = Windows().SetTimer(window, kTickTimer, uint32_t(HostTable.TickInterval));
  } else {
    TimerRunning = false;
  }
  return TimerRunning;
}

void StopTickTimer(WindowId window) {
  if (!TimerRunning) return;
  Windows().KillTimer(window, kTickTimer);
  // Ticks queued before the kill must not reach the routine after the stop.
  Message message;
  while (Windows().PeekMessage(message, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
  }
  TimerRunning = false;
}

// 9x only: the verifier is loaded when the user value ScreenSaveUsePassword is readable and
// non-zero, and a loaded verifier also marks the saver as running for the system.
void LoadPasswordProvider() {
  if (!Is9xFamily()) return;
  if (PasswordLibrary) UnloadPasswordProvider();
  uint8_t value[4] = {0, 0, 0, 0};
  if (!System().ReadUserValue4("Control Panel\\Desktop", "ScreenSaveUsePassword", value)) return;
  uint32_t usePassword = 0;
  // The four bytes are taken in the machine's own byte order.
  std::memcpy(&usePassword, value, sizeof usePassword);
  if (usePassword == 0) return;
  PasswordLibrary = System().LoadLibrary("PASSWORD.CPL");
  if (!PasswordLibrary) return;
  VerifyScreenSavePwd = reinterpret_cast<VerifyScreenSavePwdProc>(
      System().GetProcAddress(PasswordLibrary, "VerifyScreenSavePwd"));
  if (VerifyScreenSavePwd) {
    SetSaverRunning(true);
  } else {
    // A library without the entry is freed again at once.
    UnloadPasswordProvider();
  }
}

void UnloadPasswordProvider() {
  // Does nothing unless a library is held.
  if (!Is9xFamily() || !PasswordLibrary) return;
  System().FreeLibrary(PasswordLibrary);
  PasswordLibrary = nullptr;
  VerifyScreenSavePwd = nullptr;
  SetSaverRunning(false);
}

int32_t VerifyPassword(WindowId window) {
  // -1 without a verifier, which WM_CLOSE reads as not refused.
  if (!VerifyScreenSavePwd) return -1;
  InPasswordDialog = true;
  // Out of the topmost band, so that the verifier's dialog can appear above the saver.
  Windows().SetTopmost(window, false);
  const int32_t result = VerifyScreenSavePwd(uintptr_t(window));
  // Back in the topmost band once the dialog returns, whatever its answer.
  Windows().SetTopmost(window, true);
  InPasswordDialog = false;
  return result;
}

void SetSaverRunning(bool flag) {
  uint32_t previous = 0;
  // All bits set marks the saver running and 0 clears the mark; the earlier value is not used.
  System().SystemParametersInfo(SPI_SCREENSAVERRUNNING, flag ? 0xFFFFFFFFu : 0u, &previous, 0);
}
