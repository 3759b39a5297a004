// The Win32 window system on real windows: the message loop, its timers and wake-ups, the
// native windows behind ours, and what other programs see of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Win32WindowSystem.h"
#include "platform/win32/Win32Api.h"

using platform::CreateParams;
using platform::Message;
using platform::PixelBuffer;
using platform::PixelFormat;
using platform::PixelView;
using platform::Win32WindowSystem;
using platform::WindowClass;
using platform::WindowId;

namespace {

// An HWND used directly as a WindowId, so foreign windows compare equal to ids that ws returns.
WindowId IdOf(HWND window) { return WindowId(reinterpret_cast<uintptr_t>(window)); }

// A window of another program, made with the raw API: a host window, or a saver already running.
HWND MakeForeignWindow(const wchar_t* className, const wchar_t* title, DWORD style, HWND parent = nullptr) {
  WNDCLASSW foreignClass{};
  foreignClass.lpfnWndProc = DefWindowProcW;
  foreignClass.hInstance = GetModuleHandleW(nullptr);
  foreignClass.lpszClassName = className;
  RegisterClassW(&foreignClass);  // may exist from an earlier test: fine
  // The window is placed at 50,60 with size 200 x 150.
  return CreateWindowExW(0, className, title, style, 50, 60, 200, 150, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

class Win32WindowSystemTest : public ::testing::Test {
 protected:
  // A class whose procedure notes "title:event" for creation, destruction and timers.
  void RegisterLoggingClass(const std::string& name) {
    // Logs the message, lets the current test's OnMessage react, and then leaves the rest to the
    // default procedure.
    ws.RegisterClass(WindowClass{name, [this](WindowId w, uint32_t m, platform::WPARAM wp, platform::LPARAM lp) {
      if (m == WM_CREATE) log.push_back(ws.TitleOf(w) + ":create");
      if (m == WM_DESTROY) log.push_back(ws.TitleOf(w) + ":destroy");
      if (m == WM_TIMER) log.push_back(ws.TitleOf(w) + ":timer" + std::to_string(wp));
      if (OnMessage) OnMessage(w, m, wp);
      return ws.DefWindowProc(w, m, wp, lp);
    }});
  }

  WindowId Make(const std::string& className, const std::string& title, uint32_t style, const TRect& bounds,
                WindowId parent = 0) {
    return ws.CreateWindow(CreateParams{className, title, style, 0, bounds, parent});
  }

  // The message loop as a program runs it, until the quit message.
  void RunLoop() {
    Message message;
    // GetMessage returns false on the quit message, which ends the loop.
    while (ws.GetMessage(message)) {
      ws.TranslateMessage(message);
      ws.DispatchMessage(message);
    }
  }

  Win32WindowSystem ws;
  std::vector<std::string> log;
  std::function<void(WindowId, uint32_t, platform::WPARAM)> OnMessage;
};

TEST_F(Win32WindowSystemTest, TimersFireInTheOrderTheyFallDue) {
  RegisterLoggingClass("LmTimers");
  const WindowId window = Make("LmTimers", "w", 0, TRect{0, 0, 10, 10});
  ASSERT_NE(window, 0u);
  OnMessage = [&](WindowId w, uint32_t m, platform::WPARAM wp) {
    // Timer 1, the 60 ms one, ends the test: both timers are killed before the quit, so timer 1 is
    // logged exactly once and last.
    if (m == WM_TIMER && wp == 1) {
      ws.KillTimer(w, 1);
      ws.KillTimer(w, 2);
      ws.PostQuitMessage(0);
    }
  };
  ASSERT_TRUE(ws.SetTimer(window, 1, 60));
  ASSERT_TRUE(ws.SetTimer(window, 2, 25));
  // Drops the create entry so the log holds only timers.
  log.clear();
  RunLoop();
  // The short timer first (once or more, however late the loop ran), the long one last.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), "w:timer2");
  EXPECT_EQ(log.back(), "w:timer1");
  EXPECT_EQ(std::count(log.begin(), log.end(), "w:timer1"), 1);
}

TEST_F(Win32WindowSystemTest, APostFromAnotherThreadWakesTheWaitingLoop) {
  RegisterLoggingClass("LmWake");
  const WindowId window = Make("LmWake", "w", 0, TRect{0, 0, 10, 10});
  // No timer is set and nothing is queued: only the post can end the wait.
  std::thread poster([&] {
    // The delay lets the main thread enter GetMessage first, so the post must wake a loop that is
    // already waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ws.PostMessage(window, WM_USER + 5, 7, 9);
  });
  Message message;
  const bool gotOne = ws.GetMessage(message);
  poster.join();
  EXPECT_TRUE(gotOne);
  EXPECT_EQ(message.Window, window);
  EXPECT_EQ(message.Id, uint32_t(WM_USER + 5));
  EXPECT_EQ(message.WParam, 7u);
  EXPECT_EQ(message.LParam, 9);
}

TEST_F(Win32WindowSystemTest, APostedCallRunsOnTheMainThread) {
  const std::thread::id mainThread = std::this_thread::get_id();
  std::thread::id ranOn;
  std::thread poster([&] {
    ws.PostCall([&] {
      ranOn = std::this_thread::get_id();
      // The call itself ends RunLoop, so join only waits for a poster that has already finished.
      ws.PostQuitMessage(3);
    });
  });
  RunLoop();
  poster.join();
  EXPECT_EQ(ranOn, mainThread);
}

TEST_F(Win32WindowSystemTest, CreationMessageComesBeforeCreateReturnsWithTheNativeWindowInPlace) {
  RegisterLoggingClass("LmCreate");
  HWND foundDuringCreate = nullptr;
  OnMessage = [&](WindowId, uint32_t m, platform::WPARAM) {
    // Looked up from inside the WM_CREATE handler, before CreateWindow has returned.
    if (m == WM_CREATE) foundDuringCreate = FindWindowW(L"LmCreate", L"made");
  };
  const WindowId window = Make("LmCreate", "made", WS_POPUP, TRect{0, 0, 30, 20});
  ASSERT_NE(window, 0u);
  EXPECT_EQ(log, std::vector<std::string>{"made:create"});
  ASSERT_NE(foundDuringCreate, nullptr);  // another process would find it from creation on
  EXPECT_EQ(foundDuringCreate, ws.NativeHandle(window));
}

TEST_F(Win32WindowSystemTest, DestroyGoesToTheParentFirstThenToItsChildren) {
  RegisterLoggingClass("LmDestroy");
  const WindowId top = Make("LmDestroy", "top", WS_POPUP, TRect{0, 0, 100, 100});
  const WindowId child = Make("LmDestroy", "child", WS_CHILD, TRect{0, 0, 50, 50}, top);
  Make("LmDestroy", "grandchild", WS_CHILD, TRect{0, 0, 20, 20}, child);
  // The handle is kept so its native window can be checked after ws has forgotten it.
  HWND native = static_cast<HWND>(ws.NativeHandle(top));
  ASSERT_TRUE(IsWindow(native));
  log.clear();
  ws.DestroyWindow(top);
  // The parent's WM_DESTROY comes first, then the child's, then the grandchild's.
  EXPECT_EQ(log, (std::vector<std::string>{"top:destroy", "child:destroy", "grandchild:destroy"}));
  EXPECT_FALSE(ws.IsWindow(child));
  EXPECT_FALSE(IsWindow(native));
}

TEST_F(Win32WindowSystemTest, FindWindowIgnoresCaseForOurWindowsAndThoseOfOthers) {
  RegisterLoggingClass("LumenFind");
  const WindowId ours = Make("LumenFind", "Lake Window", WS_POPUP, TRect{0, 0, 30, 20});
  // What a second instance's real FindWindow sees of ours.
  EXPECT_EQ(FindWindowW(L"LUMENFIND", L"lake window"), ws.NativeHandle(ours));
  EXPECT_EQ(ws.FindWindow("lumenfind", "LAKE WINDOW"), ours);
  // A window of another program, found through the real FindWindow.
  HWND other = MakeForeignWindow(L"OtherProgram", L"Other Title", WS_POPUP);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(ws.FindWindow("otherprogram", "OTHER TITLE"), IdOf(other));
  // A class that matches with a different title is no match, and the result is 0.
  EXPECT_EQ(ws.FindWindow("otherprogram", "another title"), 0u);
  DestroyWindow(other);
}

// Blue in the low byte, red in bits 16 to 23, and the top byte zero; for example, Bgrx(255, 0, 0)
// is 0x00FF0000.
uint32_t Bgrx(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16; }

// Columns below width / 2 get left and the rest get right; at width 40, columns 0 to 19 are left
// and 20 to 39 are right.
PixelBuffer Solid(int32_t width, int32_t height, uint32_t left, uint32_t right) {
  PixelBuffer buffer = PixelBuffer::Make(width, height, PixelFormat::Bgrx32);
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(buffer.Row(y));
    for (int32_t x = 0; x < width; ++x) row[x] = x < width / 2 ? left : right;
  }
  return buffer;
}

TEST_F(Win32WindowSystemTest, PresentShowsTheBufferInTheWindowAndItsChildren) {
  RegisterLoggingClass("LmPresent");
  const WindowId top =
      ws.CreateWindow(CreateParams{"LmPresent", "shown", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {100, 100, 140, 130}, 0});
  // The child sits at 20,10 to 36,26 in the top window's client area, which makes it 16 x 16.
  const WindowId child = Make("LmPresent", "inner", WS_CHILD | WS_VISIBLE, TRect{20, 10, 36, 26}, top);
  const PixelBuffer frame = Solid(40, 30, Bgrx(255, 0, 0), Bgrx(0, 0, 255));
  ASSERT_TRUE(ws.Present(top, frame.View(), TRect{0, 0, 40, 30}));
  // A 2 x 2 picture scaled into the child's 16 x 16 client area.
  const PixelBuffer small = Solid(2, 2, Bgrx(0, 255, 0), Bgrx(255, 255, 0));
  // Each source column is stretched to 8 columns of the child.
  ASSERT_TRUE(ws.Present(child, small.View(), TRect{0, 0, 16, 16}));

  HWND native = static_cast<HWND>(ws.NativeHandle(top));
  HDC dc = GetDC(native);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 38, 28), RGB(0, 0, 255));
  // Window point 21,11 is child point 1,1, in the left half.
  EXPECT_EQ(GetPixel(dc, 21, 11), RGB(0, 255, 0));    // the child's left half
  EXPECT_EQ(GetPixel(dc, 34, 24), RGB(255, 255, 0));  // and its right half
  // The point 10,25 lies left of the child, so the top window's red shows there.
  EXPECT_EQ(GetPixel(dc, 10, 25), RGB(255, 0, 0));    // outside the child: what the top had
  ReleaseDC(native, dc);
  ws.ShowWindow(top, false);
  // A hidden window cannot be presented to, so Present returns false.
  EXPECT_FALSE(ws.Present(top, frame.View(), TRect{0, 0, 40, 30}));
}

// Rows drawn in the lent back buffer are shown by presenting them, each time anew; after the
// window grew, the lent memory is still there and still shown, now by copying.
TEST_F(Win32WindowSystemTest, PicturesDrawnInTheLentBackBufferAreShown) {
  RegisterLoggingClass("LmLent");
  const WindowId window =
      ws.CreateWindow(CreateParams{"LmLent", "lent", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {100, 100, 140, 130}, 0});
  std::shared_ptr<void> hold;
  // The view is the window's own back buffer, 40 x 30 like the window; hold keeps that memory
  // alive for as long as it is held.
  const PixelView lent = ws.LendFrame(window, hold);
  ASSERT_FALSE(lent.Empty());
  ASSERT_NE(hold, nullptr);
  ASSERT_EQ(lent.Width, 40);
  ASSERT_EQ(lent.Height, 30);
  const auto draw = [&](uint32_t colour) {
    for (int32_t y = 0; y < lent.Height; ++y) std::fill_n(reinterpret_cast<uint32_t*>(lent.Row(y)), lent.Width, colour);
  };
  HWND native = static_cast<HWND>(ws.NativeHandle(window));
  const auto shownAt = [&](int x, int y) {
    HDC dc = GetDC(native);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(native, dc);
    return colour;
  };
  // Red, then blue, drawn into the same memory; each one must show after its own Present,
  // including the far corner 39,29.
  for (const auto& [colour, expected] : {std::pair{Bgrx(255, 0, 0), RGB(255, 0, 0)}, std::pair{Bgrx(0, 0, 255), RGB(0, 0, 255)}}) {
    draw(colour);
    ASSERT_TRUE(ws.Present(window, lent, TRect{0, 0, 40, 30}));
    EXPECT_EQ(shownAt(5, 5), expected);
    EXPECT_EQ(shownAt(39, 29), expected);
  }
  // The window grows to 60 x 50 while the lent view stays 40 x 30, and it must still be
  // presentable.
  ws.MoveWindow(window, TRect{100, 100, 160, 150});
  draw(Bgrx(0, 255, 0));
  ASSERT_TRUE(ws.Present(window, lent, TRect{0, 0, 40, 30}));
  EXPECT_EQ(shownAt(5, 5), RGB(0, 255, 0));
}

TEST_F(Win32WindowSystemTest, AWindowInsideAnotherProgramsWindowGoesWhenThatWindowIsDestroyed) {
  RegisterLoggingClass("LmPreview");
  HWND host = MakeForeignWindow(L"HostProgram", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_NE(host, nullptr);
  RECT hostClient;
  GetClientRect(host, &hostClient);
  const WindowId preview =
      Make("LmPreview", "preview", WS_CHILD | WS_VISIBLE, TRect{0, 0, hostClient.right, hostClient.bottom}, IdOf(host));
  ASSERT_NE(preview, 0u);
  HWND native = static_cast<HWND>(ws.NativeHandle(preview));
  EXPECT_EQ(GetParent(native), host);
  EXPECT_EQ(ws.GetParent(preview), IdOf(host));
  log.clear();
  // The host is destroyed with the raw API, not through ws; ws still sees the preview's WM_DESTROY
  // and drops the window.
  DestroyWindow(host);
  EXPECT_EQ(log, std::vector<std::string>{"preview:destroy"});
  EXPECT_FALSE(ws.IsWindow(preview));
  EXPECT_FALSE(IsWindow(native));
}

TEST_F(Win32WindowSystemTest, VisibilityTopmostAndForegroundReachTheNativeWindow) {
  RegisterLoggingClass("LmNative");
  const WindowId window = Make("LmNative", "native", WS_POPUP | WS_VISIBLE, TRect{10, 20, 60, 50});
  HWND native = static_cast<HWND>(ws.NativeHandle(window));
  ASSERT_NE(native, nullptr);
  EXPECT_TRUE(IsWindowVisible(native));
  // A window created visible becomes the foreground window, in ws's view and in the system's.
  EXPECT_EQ(ws.GetForegroundWindow(), window);
  EXPECT_EQ(GetForegroundWindow(), native);
  RECT r;
  GetWindowRect(native, &r);
  EXPECT_EQ((TRect{r.left, r.top, r.right, r.bottom}), (TRect{10, 20, 60, 50}));

  // The window was made with no extended style, so it starts without WS_EX_TOPMOST.
  EXPECT_EQ(GetWindowLongPtrW(native, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  ws.SetTopmost(window, true);
  EXPECT_NE(GetWindowLongPtrW(native, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  ws.MoveWindow(window, TRect{30, 40, 130, 90});
  GetWindowRect(native, &r);
  EXPECT_EQ((TRect{r.left, r.top, r.right, r.bottom}), (TRect{30, 40, 130, 90}));
  ws.ShowWindow(window, false);
  EXPECT_FALSE(IsWindowVisible(native));
}

TEST_F(Win32WindowSystemTest, CursorPositionAndVisibilityAreTheSystems) {
  // The position is set through the raw API and read back through ws.
  ASSERT_TRUE(SetCursorPos(123, 45));
  EXPECT_EQ(ws.GetCursorPos(), (TPoint{123, 45}));
  CURSORINFO info{};
  info.cbSize = sizeof(info);
  ws.ShowCursor(false);
  ASSERT_TRUE(GetCursorInfo(&info));
  EXPECT_EQ(info.flags & CURSOR_SHOWING, 0u);
  ws.ShowCursor(true);
  ASSERT_TRUE(GetCursorInfo(&info));
  EXPECT_NE(info.flags & CURSOR_SHOWING, 0u);
}

TEST_F(Win32WindowSystemTest, TheScreenIsThePrimaryMonitorOfTheDesktop) {
  const std::vector<platform::Monitor> monitors = ws.Monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_EQ(std::count_if(monitors.begin(), monitors.end(), [](const auto& m) { return m.Primary; }), 1);
  // The primary monitor lies at the origin of the system's screen coordinates.
  EXPECT_EQ(ws.PrimaryMonitorRect(),
            (TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
  EXPECT_EQ(ws.ScreenWidth(), ws.PrimaryMonitorRect().Width());
  EXPECT_EQ(ws.RootWindow(), IdOf(GetDesktopWindow()));
}

TEST_F(Win32WindowSystemTest, DesktopPictureIsWhatTheScreenShows) {
  RegisterLoggingClass("LmDesktop");
  const WindowId window =
      ws.CreateWindow(CreateParams{"LmDesktop", "d", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {100, 100, 140, 130}, 0});
  const PixelBuffer frame = Solid(40, 30, Bgrx(255, 0, 0), Bgrx(0, 0, 255));
  ASSERT_TRUE(ws.Present(window, frame.View(), TRect{0, 0, 40, 30}));
  // The system puts the window's drawing on the screen while the loop waits.
  OnMessage = [&](WindowId, uint32_t m, platform::WPARAM) {
    // Any timer ends the loop; the 100 ms wait lets the system put the drawing on screen.
    if (m == WM_TIMER) ws.PostQuitMessage(0);
  };
  ws.SetTimer(window, 1, 100);
  RunLoop();
  // Root 0 asks for a capture of the whole screen.
  const PixelBuffer picture = ws.DesktopPicture(0);
  ASSERT_EQ(picture.Width, ws.ScreenWidth());
  ASSERT_EQ(picture.Height, ws.ScreenHeight());
  const auto pixel = [&](int32_t x, int32_t y) {
    // The top byte is masked off, since only the colour bytes are compared.
    return reinterpret_cast<const uint32_t*>(picture.Row(y))[x] & 0xFFFFFFu;
  };
  // Screen 105,110 is window point 5,10 (red half); 135,125 is window point 35,25 (blue half).
  EXPECT_EQ(pixel(105, 110), Bgrx(255, 0, 0));
  EXPECT_EQ(pixel(135, 125), Bgrx(0, 0, 255));
  // No host of this platform keeps a picture of the desktop for its saver.
  EXPECT_TRUE(ws.DesktopPicture(ws.RootWindow()).Empty());
}

TEST_F(Win32WindowSystemTest, ErrorBoxShowsTheTextWhileTheProgramsTimersGoOn) {
  RegisterLoggingClass("LmBox");
  const WindowId window = Make("LmBox", "w", 0, TRect{0, 0, 10, 10});
  std::wstring shown;
  OnMessage = [&](WindowId, uint32_t m, platform::WPARAM) {
    if (m != WM_TIMER) return;
    // A timer of ours fires while the box is up: read the box and press its button.
    HWND box = FindWindowW(L"#32770", L"Lumenmere");
    if (!box) return;
    wchar_t text[128] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 128);  // the box's text control
    shown = text;
    // Pressing OK closes the box and lets ShowErrorBox return.
    SendMessageW(box, WM_COMMAND, IDOK, 0);
  };
  // The timer is set before the box, because ShowErrorBox does not return while the box is up.
  ASSERT_TRUE(ws.SetTimer(window, 1, 20));
  ws.ShowErrorBox("Picture cannot be read");
  EXPECT_EQ(shown, L"Picture cannot be read");
}

}  // namespace
