#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/WindowSystemBase.h"

namespace platform {

// The deterministic window system for tests and tools: a virtual clock, scripted input,
// presentations kept as images and error boxes kept as text. Nothing sleeps.
//
// GetMessage with an empty queue moves the virtual clock to the next due timer, so a
// message loop runs as fast as it can; with no timer set and nothing queued it returns
// false (nothing could ever arrive), unless the clock is held (HoldClock).
class HeadlessWindowSystem : public WindowSystemBase {
 public:
  explicit HeadlessWindowSystem(int32_t screenWidth = 1280, int32_t screenHeight = 720);

  // A copy of the last frame presented into a window, the size of its client area.
  // Pixels are 0x00RRGGBB; the parts that were never drawn are black.
  struct Frame {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t Pixel(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
  };

  enum class MouseButton { Left, Right, Middle };

  // --- clock ---------------------------------------------------------------------------
  // Runs the message loop for ms milliseconds of virtual time: dispatches what is queued,
  // then moves the clock to each due timer in turn and dispatches its WM_TIMER (and
  // whatever that posts), ending at now + ms. False when the quit message was reached
  // (the clock then stays where the quit came).
  bool AdvanceClock(uint64_t ms);
  // Moves the clock and queues WM_TIMER for the timers that fell due, dispatching nothing.
  void ElapseTime(uint64_t ms);
  // Dispatches everything queued without moving the clock. False on the quit message.
  bool ProcessMessages();
  // While held (by any thread), GetMessage with nothing queued waits for real for a posted
  // call or the release, instead of moving the clock or giving up: for tests in which a
  // worker thread has work in flight.
  void HoldClock();
  void ReleaseClock();

  // --- scripted input ------------------------------------------------------------------
  // Moves the cursor (screen coordinates) and queues WM_MOUSEMOVE, in client coordinates,
  // to the deepest visible window under it (after asking it for its cursor, WM_SETCURSOR).
  void MoveCursor(int32_t x, int32_t y);
  void MoveCursorBy(int32_t dx, int32_t dy);
  // Moves the cursor without any message (the pointer jumps while nobody watches).
  void SetCursorPos(int32_t x, int32_t y) { Cursor = TPoint{x, y}; }
  // Keys go to the focused window, or to the foreground window when none has the focus.
  // Alt held (VK_MENU down) turns them into WM_SYSKEYDOWN / WM_SYSKEYUP.
  void KeyDown(uint16_t vk);
  void KeyUp(uint16_t vk);
  void PressKey(uint16_t vk);  // down and up
  void ButtonDown(MouseButton button);
  void ButtonUp(MouseButton button);
  void Click(MouseButton button);  // down and up
  // A user activating another window (a click on it, a window manager switching).
  bool UserActivate(WindowId window) { return Activate(window); }
  using WindowSystemBase::WindowAt;

  // --- monitors ------------------------------------------------------------------------
  // The desktop's monitors (one of the constructor's size at the origin until set). The
  // screen size is the primary monitor's.
  void SetMonitors(std::vector<Monitor> monitors);

  // --- windows of other programs --------------------------------------------------------
  // A window of another program (e.g. the host of the preview), its client area on screen.
  void AddForeignWindow(WindowId id, const TRect& screenRect);
  // The other program destroys its window: every window of ours inside it goes too.
  void DestroyForeignWindow(WindowId id);
  // A window of another process that FindWindow is to find (another running instance).
  void AddForeignTopLevel(WindowId id, const std::string& className, const std::string& title);
  // The other program resizes its window.
  void ResizeForeignWindow(WindowId id, const TRect& screenRect);
  // The root window covers the screen and always exists; a desktop may name a virtual root.
  static constexpr WindowId kRootWindow = 0x100;
  void SetVirtualRoot(WindowId id) { VirtualRoot = id; }
  // What DesktopPicture gives: for 0 the screen's content, for a foreign window the picture
  // a host saved on it.
  void SetDesktopPicture(WindowId window, PixelBuffer picture) { DesktopPictures[window] = std::move(picture); }

  // --- records -------------------------------------------------------------------------
  const Frame* LastFrame(WindowId window) const;
  int PresentCount(WindowId window) const;
  const std::vector<std::string>& ErrorBoxes() const { return Errors; }
  bool CursorVisible() const { return CursorCounter() >= 0 && CurrentCursor() != CursorShape::None; }
  // Failures to simulate.
  void FailSetTimer(bool fail) { FailTimers = fail; }
  void FailRegisterClass(bool fail) { FailClasses = fail; }
  void FailCreateWindow(bool fail) { FailWindows = fail; }

  // --- WindowSystem -------------------------------------------------------------------
  TPoint GetCursorPos() override { return Cursor; }
  int32_t ScreenWidth() override { return PrimaryMonitorRect().Width(); }
  int32_t ScreenHeight() override { return PrimaryMonitorRect().Height(); }
  std::vector<Monitor> Monitors() override { return Layout; }
  WindowId RootWindow() override { return kRootWindow; }
  WindowId VirtualRootWindow() override { return VirtualRoot; }
  PixelBuffer DesktopPicture(WindowId hostWindow) override;
  bool Present(WindowId window, const PixelView& src, const TRect& dst) override;
  void ShowErrorBox(const std::string& text) override { Errors.push_back(text); }

 protected:
  uint64_t Now() override { return Clock; }
  bool WaitForWork(std::optional<uint64_t> deadline) override;
  void WakeUp() override {}
  bool ForeignIsWindow(WindowId window) override;
  TRect ForeignScreenRect(WindowId window) override;
  WindowId ForeignFindWindow(const std::string& className, const std::string& title) override;
  void NativeDestroyed(Window& window) override;

 private:
  struct Foreign {
    TRect Rect;
    std::string ClassName;
    std::string Title;
  };
  WindowId KeyTarget();
  // Mouse input at the cursor, for the window under it.
  void PointerInput(uint32_t msg);
  void QueueButton(MouseButton button, bool down);
  WPARAM MouseKeys() const;

  std::vector<Monitor> Layout;
  uint64_t Clock = 0;
  int Holds = 0;  // guarded by QueueLock
  TPoint Cursor;
  std::map<WindowId, Foreign> ForeignWindows;
  WindowId VirtualRoot = 0;
  std::map<WindowId, PixelBuffer> DesktopPictures;
  std::map<WindowId, Frame> Frames;
  std::map<WindowId, int> Presents;
  std::vector<std::string> Errors;
  bool Buttons[3] = {false, false, false};
};

}  // namespace platform
