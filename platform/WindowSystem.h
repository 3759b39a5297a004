#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Geometry.h"
#include "platform/PixelBuffer.h"

namespace platform {

using WindowId = uint64_t;  // 0 = no window
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Message identifiers (the values the saver's window procedures are written against).
enum : uint32_t {
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_SHOWWINDOW = 0x0018,
  WM_SETCURSOR = 0x0020,
  WM_WINDOWPOSCHANGED = 0x0047,
  WM_NCACTIVATE = 0x0086,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_ENTERSIZEMOVE = 0x0231,
  WM_EXITSIZEMOVE = 0x0232,
  WM_USER = 0x0400,
};

// WM_SYSCOMMAND commands.
enum : WPARAM { SC_MINIMIZE = 0xF020, SC_CLOSE = 0xF060, SC_SCREENSAVE = 0xF140 };

// Window styles.
enum : uint32_t {
  WS_POPUP = 0x80000000u,
  WS_CHILD = 0x40000000u,
  WS_VISIBLE = 0x10000000u,
  WS_CLIPSIBLINGS = 0x04000000u,
  WS_CLIPCHILDREN = 0x02000000u,
  WS_CAPTION = 0x00C00000u,
  WS_THICKFRAME = 0x00040000u,
  WS_EX_TOPMOST = 0x00000008u,
  WS_EX_TOOLWINDOW = 0x00000080u,
  WS_EX_APPWINDOW = 0x00040000u,
};

// Virtual-key codes used by the program.
enum : uint16_t {
  VK_BACK = 8,
  VK_TAB = 9,
  VK_RETURN = 13,
  VK_SHIFT = 16,
  VK_CONTROL = 17,
  VK_MENU = 18,
  VK_ESCAPE = 27,
  VK_SPACE = 32,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
  VK_F1 = 112,
  VK_F4 = 115,
  VK_F10 = 121,
};

// Mouse messages: wParam bits of the buttons and modifier keys held.
enum : WPARAM { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };

// PeekMessage: whether the message found leaves the queue.
enum PeekRemove : uint32_t { PM_NOREMOVE = 0, PM_REMOVE = 1 };

// WM_ACTIVATE: wParam is WA_INACTIVE (0) or WA_ACTIVE.
enum : WPARAM { WA_INACTIVE = 0, WA_ACTIVE = 1 };

// WM_WINDOWPOSCHANGED: lParam points to a WINDOWPOS that lives for the call.
enum : uint32_t { SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80 };
struct WINDOWPOS {
  uint64_t Window = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t Flags = 0;
};

// Timers set with an interval below this run at this interval.
constexpr uint32_t USER_TIMER_MINIMUM = 10;

// WM_KEYDOWN / WM_SYSKEYDOWN: lParam bit 29 is set while Alt is held.
constexpr LPARAM KF_ALTDOWN_LPARAM = LPARAM(1) << 29;

// Mouse messages carry client coordinates in lParam: x in the low 16 bits, y in the high 16.
inline LPARAM MakePointLParam(int32_t x, int32_t y) {
  return LPARAM((uint32_t(uint16_t(x))) | (uint32_t(uint16_t(y)) << 16));
}
inline TPoint PointFromLParam(LPARAM l) {
  return TPoint{int16_t(uint16_t(l & 0xFFFF)), int16_t(uint16_t((l >> 16) & 0xFFFF))};
}

using WindowProc = std::function<LRESULT(WindowId, uint32_t, WPARAM, LPARAM)>;

struct WindowClass {
  std::string Name;
  WindowProc Proc;
};

struct CreateParams {
  std::string ClassName;
  std::string Title;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  TRect Bounds;          // relative to the parent's client area, screen for top-level windows
  WindowId Parent = 0;   // 0: top level; may be a foreign window of the display server
};

struct Message {
  WindowId Window = 0;
  uint32_t Id = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
};

enum class CursorShape { Arrow, None };

// One monitor of the desktop, in screen coordinates.
struct Monitor {
  TRect Bounds;
  bool Primary = false;
};

// The window system (stands in for the user-interface part of the operating system).
// Everything except PostMessage and PostCall runs on the main thread.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual bool RegisterClass(const WindowClass& windowClass) = 0;
  // Creates the window and sends WM_CREATE to its procedure before returning.
  virtual WindowId CreateWindow(const CreateParams& params) = 0;
  // Destroys the window with its children: WM_DESTROY goes to the window first, then to its
  // children (which still exist while their parent handles it).
  virtual void DestroyWindow(WindowId window) = 0;
  virtual bool IsWindow(WindowId window) = 0;
  // Finds a top-level window by class and title, also one of another process on the same display.
  virtual WindowId FindWindow(const std::string& className, const std::string& title) = 0;
  // Replaces the window's procedure and returns the previous one (subclassing).
  virtual WindowProc SetWindowProc(WindowId window, WindowProc proc) = 0;
  virtual LRESULT DefWindowProc(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam) = 0;

  virtual LRESULT SendMessage(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual bool PostMessage(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
  // Waits for the next message; false when it is WM_QUIT.
  virtual bool GetMessage(Message& message) = 0;
  virtual bool PeekMessage(Message& message, WindowId window, uint32_t first, uint32_t last,
                           PeekRemove remove) = 0;
  virtual void TranslateMessage(const Message& message) = 0;
  virtual LRESULT DispatchMessage(const Message& message) = 0;
  // Runs a call on the main thread from the message loop; callable from any thread.
  virtual void PostCall(std::function<void()> call) = 0;

  virtual bool SetTimer(WindowId window, uintptr_t id, uint32_t intervalMs) = 0;
  virtual bool KillTimer(WindowId window, uintptr_t id) = 0;
  virtual uint64_t TickCount() = 0;  // milliseconds, the clock the timers run on

  virtual TPoint GetCursorPos() = 0;          // screen coordinates
  virtual bool GetKeyState(uint16_t vk) = 0;  // true while the key is held
  virtual int ShowCursor(bool show) = 0;      // returns the display counter
  virtual void SetCursor(CursorShape shape) = 0;
  virtual void SetWindowCursor(WindowId window, CursorShape shape) = 0;
  // The primary monitor's size.
  virtual int32_t ScreenWidth() = 0;
  virtual int32_t ScreenHeight() = 0;
  // Every monitor of the desktop; under X the primary one need not lie at the origin.
  virtual std::vector<Monitor> Monitors() = 0;
  // Where a full-screen window goes: the primary monitor (the first one when none is marked).
  TRect PrimaryMonitorRect();

  virtual TRect GetClientRect(WindowId window) = 0;  // (0, 0, width, height)
  virtual TRect GetWindowRect(WindowId window) = 0;  // in the parent's client coordinates
  virtual TPoint ClientToScreen(WindowId window, TPoint point) = 0;
  virtual WindowId GetParent(WindowId window) = 0;
  virtual void SetParent(WindowId window, WindowId parent) = 0;
  virtual void MoveWindow(WindowId window, const TRect& bounds) = 0;
  virtual void ShowWindow(WindowId window, bool show) = 0;
  virtual bool IsWindowVisible(WindowId window) = 0;
  virtual void SetWindowStyle(WindowId window, uint32_t style, uint32_t exStyle) = 0;
  virtual void SetTopmost(WindowId window, bool topmost) = 0;
  virtual bool SetForegroundWindow(WindowId window) = 0;
  virtual WindowId GetForegroundWindow() = 0;
  virtual void SetFocus(WindowId window) = 0;
  virtual WindowId GetFocus() = 0;

  // The desktop's windows, for drawing into a window a screen-saver host hands over: the
  // screen's root window, and the virtual root a desktop may lay over it (the window named by
  // the __SWM_VROOT property of a child of the root), or 0 when there is none.
  virtual WindowId RootWindow() = 0;
  virtual WindowId VirtualRootWindow() = 0;
  // A picture of the desktop for a saver that shows it as its background, or an empty buffer
  // when none can be had. With a window of another program: the picture a screen-saver host
  // saved before it covered the screen, a pixmap named by the _SCREENSAVER_SCREENSHOT property
  // of that window or of one of its ancestors. With 0: the screen's content as it is now.
  virtual PixelBuffer DesktopPicture(WindowId hostWindow) = 0;

  // Copies src into the window's client area at dst (scaled when the sizes differ). False when
  // the window cannot show it now (hidden, or gone) and nothing was kept; an empty dst copies
  // nothing but still answers whether the window shows what it was given before.
  virtual bool Present(WindowId window, const PixelView& src, const TRect& dst) = 0;
  // Memory of the window's client size lying where Present copies to: a picture drawn there
  // and presented whole at (0, 0) is only shown, not copied first. It stays valid while
  // `hold` lives, but is shown without a copy only while the window keeps its size and place.
  // Empty where the window system keeps no such memory.
  virtual PixelView LendFrame(WindowId window, std::shared_ptr<void>& hold) {
    hold.reset();
    (void)window;
    return PixelView{};
  }
  // Whether PresentRows can show rows of `window`'s lent frame from another picture.
  virtual bool ComposesRows(WindowId window) {
    (void)window;
    return false;
  }
  // Shows rows top .. bottom - 1 of `frame`, memory lent by LendFrame and drawn in place, like
  // Present of those rows, except that each row y with from[y] >= 0 shows row from[y] of
  // `source` instead of the frame's own: the window system copies it into the window itself,
  // from its own copy of source, taken again whenever `sourceVersion` differs from the last
  // call's. The frame's memory is left as it is. False, having shown nothing, when the window
  // cannot be shown this way (hidden, gone, no longer showing that frame memory).
  virtual bool PresentRows(WindowId window, const PixelView& frame, int32_t top, int32_t bottom,
                           const PixelView& source, uint64_t sourceVersion,
                           const std::vector<int32_t>& from) {
    (void)window, (void)frame, (void)top, (void)bottom, (void)source, (void)sourceVersion, (void)from;
    return false;
  }
  // The application's standard error box (modal message box; recorded when headless).
  virtual void ShowErrorBox(const std::string& text) = 0;
};

// The window system installed at start-up (Qt for the program, headless for tests and tools).
// Windows() raises when none is installed and no factory is set.
WindowSystem& Windows();
void InstallWindowSystem(std::unique_ptr<WindowSystem> system);
// Makes the window system on first use of Windows(), so that roles which need no display
// (the password role) never open one. A failing factory raises from Windows().
void InstallWindowSystemFactory(std::function<std::unique_ptr<WindowSystem>()> factory);
bool WindowSystemInstalled();
// Changes whenever another window system is installed: window ids of an older one are void.
uint64_t WindowSystemGeneration();

}  // namespace platform
