#include "platform/win32/Win32WindowSystem.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/Exception.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Text.h"
// After the API header, which chooses the wide API before <windows.h> is read.
#include "platform/win32/GdiDibSection.h"

namespace platform {
namespace {

constexpr wchar_t kErrorBoxTitle[] = L"Lumenmere";

HWND Handle(WindowId id) { return reinterpret_cast<HWND>(uintptr_t(id)); }
WindowId IdOf(HWND window) { return WindowId(reinterpret_cast<uintptr_t>(window)); }

// The native style of a window of ours: a popup or a framed window at the top level, a plain
// child inside another program's window.
DWORD NativeStyle(uint32_t style, bool foreignParent) {
  if (foreignParent) return WS_CHILD | WS_CLIPSIBLINGS;
  if (style & WS_CAPTION) return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | (style & WS_THICKFRAME);
  return WS_POPUP;
}

DWORD NativeExStyle(uint32_t exStyle) {
  return exStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_APPWINDOW);
}

// Our bounds are the client area; a framed window's native rectangle holds its frame too.
RECT OuterRect(const TRect& bounds, DWORD style, DWORD exStyle) {
  RECT r{bounds.Left, bounds.Top, bounds.Right, bounds.Bottom};
  if (style & WS_CAPTION) AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return r;
}

// The bitmap header of a view of 32-bit pixels, rows of `stride` bytes, top-down unless the
// view's memory runs bottom-up.
BITMAPINFO Header32(int32_t stride, int32_t height, bool bottomUp) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = stride / 4;
  info.bmiHeader.biHeight = bottomUp ? height : -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, ::LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<Monitor>*>(data)->push_back(
        Monitor{TRect{r.left, r.top, r.right, r.bottom}, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

// The system whose error box is up: its queue is kept running by a timer meanwhile.
thread_local Win32WindowSystem* ErrorBoxOwner = nullptr;

}  // namespace

// The native side of a window of ours: the HWND and a back buffer (a DIB section) that keeps
// what was presented, painted again whenever the system asks.
class Win32NativeWindow {
 public:
  Win32NativeWindow(Win32WindowSystem& owner, WindowId id) : Owner(owner), Id(id) {}
  ~Win32NativeWindow() {
    if (Handle) {
      Destroying = true;
      DestroyWindow(Handle);
    }
  }

  static ::LRESULT CALLBACK Proc(HWND window, UINT msg, ::WPARAM wParam, ::LPARAM lParam) {
    if (msg == WM_NCCREATE) {
      auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || msg == WM_NCDESTROY) {
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, msg, wParam, lParam);
    }
    // Messages come before CreateWindowExW has returned the handle.
    if (!self->Handle) self->Handle = window;
    return self->On(msg, wParam, lParam);
  }

  // Keeps the queue of the system whose error box is up running.
  static void CALLBACK PumpErrorBox(HWND, UINT, UINT_PTR, DWORD) {
    if (ErrorBoxOwner) ErrorBoxOwner->DispatchPending();
  }

  // Fits the back buffer to the client area, keeping what it held; the rest is black, the
  // class background.
  // A back buffer that cannot be made leaves the old one in place.
  void FitBacking(int32_t width, int32_t height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (Back && width == Back->Width() && height == Back->Height()) return;
    std::shared_ptr<GdiDibSection> next;
    try {
      next = std::make_shared<GdiDibSection>(width, height);
    } catch (const Exception&) {
      return;
    }
    if (Back) {
      BitBlt(next->Dc(), 0, 0, std::min(width, Back->Width()), std::min(height, Back->Height()), Back->Dc(), 0,
             0, SRCCOPY);
    }
    Back = std::move(next);
  }
  // The back buffer's device context; null before the first fit.
  HDC Memory() const { return Back ? Back->Dc() : nullptr; }
  // The back buffer itself, for lending; it outlives a later fit while someone holds it.
  const std::shared_ptr<GdiDibSection>& Backing() const { return Back; }

  Win32WindowSystem& Owner;
  const WindowId Id;
  HWND Handle = nullptr;
  bool Syncing = false;     // a change of ours: no messages back to the core
  bool Destroying = false;  // we destroy the native window ourselves

 private:
  TPoint Point(::LPARAM lParam) const {
    return TPoint{int16_t(uint16_t(lParam & 0xFFFF)), int16_t(uint16_t((lParam >> 16) & 0xFFFF))};
  }

  void Key(::WPARAM vk, bool down, ::LPARAM lParam) {
    // The modifiers as the system reports them, which catches presses made while another
    // window had the focus; the key itself is noted by the shared path.
    if (vk != VK_MENU) Owner.SetKeyHeld(VK_MENU, (lParam & KF_ALTDOWN_LPARAM) != 0);
    if (vk != VK_SHIFT) Owner.SetKeyHeld(VK_SHIFT, GetKeyState(VK_SHIFT) < 0);
    if (vk != VK_CONTROL) Owner.SetKeyHeld(VK_CONTROL, GetKeyState(VK_CONTROL) < 0);
    const bool repeat = down && (lParam & (::LPARAM(1) << 30)) != 0;
    Owner.KeyInput(Owner.KeyTarget(Id), uint16_t(vk), down, repeat);
  }

  ::LRESULT On(UINT msg, ::WPARAM wParam, ::LPARAM lParam) {
    switch (msg) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        Key(wParam, true, lParam);
        return 0;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        Key(wParam, false, lParam);
        return 0;
      case WM_SYSCHAR:
        return 0;  // no menu to open with Alt and a letter
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
        Owner.MouseInput(Id, msg, Point(lParam),
                         wParam & (MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_MBUTTON));
        return 0;
      case WM_SETCURSOR:
        if (LOWORD(lParam) != HTCLIENT) break;
        SetCursor(Owner.CursorShown() ? LoadCursorW(nullptr, IDC_ARROW) : nullptr);
        return TRUE;
      case WM_ACTIVATE:
        if (Syncing) return 0;
        if (LOWORD(wParam) != WA_INACTIVE) {
          if (Owner.GetForegroundWindow() != Id) Owner.Activate(Id);
        } else if (Owner.GetForegroundWindow() == Id && !Owner.NativeDeactivated(Id)) {
          SetForegroundWindow(Handle);  // the window refused to lose the activation
        }
        return 0;
      case WM_CLOSE:
        // The close button or the task list: a close command, which the window may swallow.
        Owner.PostMessage(Id, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
          case SC_CLOSE:
          case SC_MINIMIZE:
          case SC_SCREENSAVE:
            return Owner.SendMessage(Id, WM_SYSCOMMAND, wParam, lParam);
          default:
            break;
        }
        break;
      case WM_ERASEBKGND:
        return 1;  // the back buffer covers everything
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Handle, &paint);
        const RECT& r = paint.rcPaint;
        if (Back) {
          BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, Back->Dc(), r.left, r.top, SRCCOPY);
          GdiFlush();  // lent rows may be drawn in again at once
        } else {
          FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        EndPaint(Handle, &paint);
        return 0;
      }
      case WM_WINDOWPOSCHANGED: {
        if (Syncing || Destroying) break;
        // The system or the user moved or sized the window: tell the window.
        RECT client;
        GetClientRect(Handle, &client);
        POINT origin{0, 0};
        MapWindowPoints(Handle, GetParent(Handle), &origin, 1);
        const TRect bounds{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        if (bounds != Owner.GetWindowRect(Id) && !IsIconic(Handle)) {
          Syncing = true;
          Owner.MoveWindow(Id, bounds);
          Syncing = false;
        }
        return 0;
      }
      case WM_DESTROY:
        if (Destroying) return 0;
        // Destroyed from outside: the other program destroyed the window we live in.
        Handle = nullptr;
        if (Owner.GetParent(Id) != 0) {
          Owner.ForeignWindowGone(Owner.GetParent(Id));
        } else {
          Owner.DestroyWindow(Id);
        }
        return 0;  // this object may be doomed now: nothing more of it is touched
      default:
        break;
    }
    return DefWindowProcW(Handle, msg, wParam, lParam);
  }

  std::shared_ptr<GdiDibSection> Back;
};

Win32WindowSystem::Win32WindowSystem() {
  WakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

Win32WindowSystem::~Win32WindowSystem() {
  if (CursorHidden) ::ShowCursor(TRUE);
  Natives.clear();
  Doomed.clear();
  if (WakeEvent) CloseHandle(WakeEvent);
}

uint64_t Win32WindowSystem::Now() { return GetTickCount64(); }

void Win32WindowSystem::PumpNative() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool Win32WindowSystem::WaitForWork(std::optional<uint64_t> deadline) {
  Doomed.clear();
  PumpNative();
  if (!QueueEmpty()) return true;
  DWORD timeout = INFINITE;
  if (deadline) {
    const uint64_t now = Now();
    timeout = DWORD(std::min<uint64_t>(*deadline > now ? *deadline - now : 0, 1u << 30));
  }
  HANDLE event = WakeEvent;
  MsgWaitForMultipleObjectsEx(1, &event, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  PumpNative();
  return true;
}

void Win32WindowSystem::WakeUp() {
  if (WakeEvent) SetEvent(WakeEvent);
}

TPoint Win32WindowSystem::GetCursorPos() {
  POINT p{0, 0};
  ::GetCursorPos(&p);
  return TPoint{p.x, p.y};
}

int32_t Win32WindowSystem::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int32_t Win32WindowSystem::ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

std::vector<Monitor> Win32WindowSystem::Monitors() {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<::LPARAM>(&monitors));
  return monitors;
}

WindowId Win32WindowSystem::RootWindow() { return IdOf(GetDesktopWindow()); }

PixelBuffer Win32WindowSystem::DesktopPicture(WindowId hostWindow) {
  // The hosts of this platform keep no picture of the desktop for their savers.
  if (hostWindow != 0) return {};
  const int32_t width = ScreenWidth();
  const int32_t height = ScreenHeight();
  if (width <= 0 || height <= 0) return {};
  PixelBuffer picture;
  try {
    GdiDibSection copy(width, height);
    HDC screen = GetDC(nullptr);
    const bool copied = BitBlt(copy.Dc(), 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
    if (!copied) return picture;
    picture = PixelBuffer::Make(width, height, PixelFormat::Bgrx32);
    for (int32_t y = 0; y < height; ++y) std::memcpy(picture.Row(y), copy.Row(y), size_t(width) * 4);
  } catch (const Exception&) {
    // no memory for the copy: no picture
  }
  return picture;
}

bool Win32WindowSystem::ForeignIsWindow(WindowId id) {
  return id != 0 && id < kFirstOwnWindowId && ::IsWindow(Handle(id));
}

TRect Win32WindowSystem::ForeignScreenRect(WindowId id) {
  if (!ForeignIsWindow(id)) return TRect{};
  RECT client;
  if (!::GetClientRect(Handle(id), &client)) return TRect{};
  POINT origin{0, 0};
  ::ClientToScreen(Handle(id), &origin);
  return TRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

WindowId Win32WindowSystem::ForeignFindWindow(const std::string& className, const std::string& title) {
  const std::wstring wideClass = WideFromUtf8(className);
  const std::wstring wideTitle = WideFromUtf8(title);
  // Our own native windows were looked at already, through the table.
  for (HWND found = nullptr;;) {
    found = FindWindowExW(nullptr, found, wideClass.c_str(), wideTitle.c_str());
    if (!found) return 0;
    const bool ours = std::any_of(Natives.begin(), Natives.end(),
                                  [&](const auto& entry) { return entry.second->Handle == found; });
    if (!ours) return IdOf(found);
  }
}

Win32NativeWindow* Win32WindowSystem::Native(WindowId id) {
  auto it = Natives.find(id);
  return it == Natives.end() ? nullptr : it->second.get();
}

void* Win32WindowSystem::NativeHandle(WindowId window) {
  Win32NativeWindow* native = Native(NativeRoot(window));
  return native ? native->Handle : nullptr;
}

void Win32WindowSystem::MakeNative(Window& window) {
  if (!IsNativeRoot(window) || Native(window.Id)) return;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::wstring className = WideFromUtf8(window.ClassName);
  WNDCLASSEXW nativeClass{};
  nativeClass.cbSize = sizeof(nativeClass);
  nativeClass.lpfnWndProc = &Win32NativeWindow::Proc;
  nativeClass.hInstance = instance;
  nativeClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  nativeClass.lpszClassName = className.c_str();
  // A class stays registered for the process; a second window system finds it there.
  RegisterClassExW(&nativeClass);

  auto native = std::make_unique<Win32NativeWindow>(*this, window.Id);
  const DWORD style = NativeStyle(window.Style, window.ForeignParent);
  const DWORD exStyle = NativeExStyle(window.ExStyle);
  const RECT r = OuterRect(window.Bounds, style, exStyle);
  native->Syncing = true;
  HWND handle = CreateWindowExW(exStyle, className.c_str(), WideFromUtf8(window.Title).c_str(), style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top,
                                window.ForeignParent ? Handle(window.Parent) : nullptr, nullptr, instance,
                                native.get());
  native->Syncing = false;
  if (!handle) return;
  native->Handle = handle;
  native->FitBacking(window.Bounds.Width(), window.Bounds.Height());
  Natives[window.Id] = std::move(native);
}

void Win32WindowSystem::DropNative(WindowId id) {
  auto it = Natives.find(id);
  if (it == Natives.end()) return;
  std::unique_ptr<Win32NativeWindow> native = std::move(it->second);
  Natives.erase(it);
  if (native->Handle) {
    native->Destroying = true;
    ::DestroyWindow(native->Handle);
    native->Handle = nullptr;
  }
  Doomed.push_back(std::move(native));
}

void Win32WindowSystem::NativeCreated(Window& window) { MakeNative(window); }

void Win32WindowSystem::NativeDestroyed(Window& window) {
  DropNative(window.Id);
  if (!IsNativeRoot(window)) Repaint(NativeRoot(window.Parent));
}

void Win32WindowSystem::NativeShown(Window& window) {
  if (!IsNativeRoot(window)) {
    Repaint(NativeRoot(window.Id));
    return;
  }
  Win32NativeWindow* native = Native(window.Id);
  if (!native) return;
  native->Syncing = true;
  // Activation is the core's to give (NativeActivated).
  ::ShowWindow(native->Handle, window.Visible ? SW_SHOWNA : SW_HIDE);
  native->Syncing = false;
}

void Win32WindowSystem::NativeMoved(Window& window) {
  if (!IsNativeRoot(window)) {
    Repaint(NativeRoot(window.Id));
    return;
  }
  Win32NativeWindow* native = Native(window.Id);
  if (!native) return;
  native->FitBacking(window.Bounds.Width(), window.Bounds.Height());
  if (native->Syncing) return;
  const DWORD style = DWORD(GetWindowLongPtrW(native->Handle, GWL_STYLE));
  const DWORD exStyle = DWORD(GetWindowLongPtrW(native->Handle, GWL_EXSTYLE));
  const RECT r = OuterRect(window.Bounds, style, exStyle);
  native->Syncing = true;
  SetWindowPos(native->Handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  native->Syncing = false;
}

void Win32WindowSystem::NativeReparented(Window& window) {
  // A new parent needs a new native window, as does a window that becomes a native root.
  DropNative(window.Id);
  if (!IsNativeRoot(window)) return;
  MakeNative(window);
  if (window.Visible) NativeShown(window);
}

void Win32WindowSystem::NativeStyleChanged(Window& window) {
  Win32NativeWindow* native = Native(window.Id);
  if (!native) return;
  const DWORD style = NativeStyle(window.Style, window.ForeignParent) | (window.Visible ? WS_VISIBLE : 0);
  const DWORD exStyle = NativeExStyle(window.ExStyle);
  const RECT r = OuterRect(window.Bounds, style, exStyle);
  native->Syncing = true;
  SetWindowLongPtrW(native->Handle, GWL_STYLE, LONG_PTR(style));
  SetWindowLongPtrW(native->Handle, GWL_EXSTYLE, LONG_PTR(exStyle));
  SetWindowPos(native->Handle, (exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, r.left, r.top,
               r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
  native->Syncing = false;
}

void Win32WindowSystem::NativeTopmostChanged(Window& window) {
  Win32NativeWindow* native = Native(window.Id);
  if (!native) return;
  native->Syncing = true;
  SetWindowPos(native->Handle, (window.ExStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  native->Syncing = false;
}

void Win32WindowSystem::NativeActivated(Window& window) {
  Win32NativeWindow* native = Native(window.Id);
  if (!native) return;
  native->Syncing = true;  // our own activation: no messages back to the core
  ::SetForegroundWindow(native->Handle);
  ::SetFocus(native->Handle);
  native->Syncing = false;
}

void Win32WindowSystem::NativeMinimize(Window& window) {
  if (Win32NativeWindow* native = Native(window.Id)) ::ShowWindow(native->Handle, SW_MINIMIZE);
}

void Win32WindowSystem::NativeCursorChanged() {
  const bool hide = !CursorShown();
  if (hide == CursorHidden) return;
  CursorHidden = hide;
  ::ShowCursor(hide ? FALSE : TRUE);
  ::SetCursor(hide ? nullptr : LoadCursorW(nullptr, IDC_ARROW));
}

WindowId Win32WindowSystem::KeyTarget(WindowId root) {
  if (GetFocus() != 0 && NativeRoot(GetFocus()) == root) return GetFocus();
  if (GetForegroundWindow() != 0 && NativeRoot(GetForegroundWindow()) == root) return GetForegroundWindow();
  return root;
}

void Win32WindowSystem::Repaint(WindowId root) {
  if (Win32NativeWindow* native = Native(root)) InvalidateRect(native->Handle, nullptr, FALSE);
}

bool Win32WindowSystem::Present(WindowId id, const PixelView& src, const TRect& dst) {
  Win32NativeWindow* native = Native(NativeRoot(id));
  if (!native || !native->Handle || !IsWindowVisible(id)) return false;
  if (src.Empty() || dst.Width() <= 0 || dst.Height() <= 0) return true;

  // GDI reads 32-bit rows whose length is a whole number of pixels; anything else (24-bit
  // pixels, odd strides) is first copied into that form.
  const bool bottomUp = src.Step < 0;
  const int32_t step = int32_t(bottomUp ? -src.Step : src.Step);
  const uint8_t* lowest = bottomUp ? src.Row(src.Height - 1) : src.Row0;
  std::vector<uint8_t> converted;
  int32_t stride = step;
  if (src.Format == PixelFormat::Bgr24 || step % 4 != 0) {
    stride = src.Width * 4;
    converted.assign(size_t(stride) * size_t(src.Height), 0);
    const int32_t bytes = BytesPerPixel(src.Format);
    for (int32_t y = 0; y < src.Height; ++y) {
      const uint8_t* from = src.Row(bottomUp ? src.Height - 1 - y : y);
      uint8_t* to = converted.data() + size_t(y) * size_t(stride);
      for (int32_t x = 0; x < src.Width; ++x) std::memcpy(to + x * 4, from + x * bytes, 3);
    }
    lowest = converted.data();
  }
  const bool dibBottomUp = bottomUp && converted.empty();
  BITMAPINFO info = Header32(stride, src.Height, dibBottomUp);

  const TRect client = GetClientRect(NativeRoot(id));
  native->FitBacking(client.Width(), client.Height());
  if (!native->Memory()) return false;
  const TPoint offset = OffsetInRoot(id);
  const TRect area = GetClientRect(id);
  HDC memory = native->Memory();
  GdiDibSection& back = *native->Backing();
  // Pixels drawn in the back buffer this window system lent are already in place.
  const bool inPlace = src.Format == PixelFormat::Bgrx32 && !bottomUp && src.Step == back.Stride() &&
                       dst.Width() == src.Width && dst.Height() == src.Height && dst.Left >= 0 &&
                       dst.Top >= 0 && dst.Right <= area.Width() && dst.Bottom <= area.Height() &&
                       src.Row0 == back.Row(offset.Y + dst.Top) + size_t(offset.X + dst.Left) * 4;
  if (!inPlace) {
    SaveDC(memory);
    IntersectClipRect(memory, offset.X, offset.Y, offset.X + area.Width(), offset.Y + area.Height());
    SetStretchBltMode(memory, COLORONCOLOR);
    StretchDIBits(memory, offset.X + dst.Left, offset.Y + dst.Top, dst.Width(), dst.Height(), 0, 0, src.Width,
                  src.Height, lowest, &info, DIB_RGB_COLORS, SRCCOPY);
    RestoreDC(memory, -1);
  }

  // The part shown goes to the screen now; the rest of the window keeps what it had.
  const int32_t left = std::max(offset.X, offset.X + dst.Left);
  const int32_t top = std::max(offset.Y, offset.Y + dst.Top);
  const int32_t right = std::min(offset.X + area.Width(), offset.X + dst.Right);
  const int32_t bottom = std::min(offset.Y + area.Height(), offset.Y + dst.Bottom);
  if (right > left && bottom > top) {
    HDC dc = GetDC(native->Handle);
    BitBlt(dc, left, top, right - left, bottom - top, memory, left, top, SRCCOPY);
    ReleaseDC(native->Handle, dc);
    GdiFlush();  // lent rows may be drawn in again at once
  }
  return true;
}

PixelView Win32WindowSystem::LendFrame(WindowId id, std::shared_ptr<void>& hold) {
  hold.reset();
  Win32NativeWindow* native = Native(NativeRoot(id));
  if (!native || !native->Handle) return PixelView{};
  const TRect client = GetClientRect(NativeRoot(id));
  native->FitBacking(client.Width(), client.Height());
  const std::shared_ptr<GdiDibSection>& back = native->Backing();
  const TPoint offset = OffsetInRoot(id);
  const TRect area = GetClientRect(id);
  if (!back || offset.X < 0 || offset.Y < 0 || area.Width() <= 0 || area.Height() <= 0 ||
      offset.X + area.Width() > back->Width() || offset.Y + area.Height() > back->Height())
    return PixelView{};
  hold = back;
  return PixelView{back->Row(offset.Y) + size_t(offset.X) * 4, back->Stride(), area.Width(), area.Height(),
                   PixelFormat::Bgrx32};
}

void Win32WindowSystem::ShowErrorBox(const std::string& text) {
  // The program's timers and messages go on meanwhile, as under the system's own modal boxes.
  Win32WindowSystem* outer = ErrorBoxOwner;
  ErrorBoxOwner = this;
  const UINT_PTR pump = ::SetTimer(nullptr, 0, 5, &Win32NativeWindow::PumpErrorBox);
  Win32NativeWindow* owner = Native(GetForegroundWindow());
  MessageBoxW(owner ? owner->Handle : nullptr, WideFromUtf8(text).c_str(), kErrorBoxTitle,
              MB_OK | MB_ICONERROR | MB_TOPMOST);
  ::KillTimer(nullptr, pump);
  ErrorBoxOwner = outer;
}

}  // namespace platform
