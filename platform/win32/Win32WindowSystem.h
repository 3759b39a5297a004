#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowSystemBase.h"

namespace platform {

class Win32NativeWindow;

// Real Win32 windows. Every top-level window, and every window whose parent is a window of
// another program (the preview's host passes its handle), has a native window; the windows
// inside it are routed by rectangle, as the message core does for every backend. Native
// messages are pumped inside GetMessage while our queue is empty, and native input becomes
// our messages through the shared input path.
//
// A native window's class is registered under its window's class name, so the real
// FindWindow of another process finds it, from creation on.
class Win32WindowSystem final : public WindowSystemBase {
 public:
  Win32WindowSystem();
  ~Win32WindowSystem() override;

  TPoint GetCursorPos() override;
  int32_t ScreenWidth() override;
  int32_t ScreenHeight() override;
  std::vector<Monitor> Monitors() override;
  WindowId RootWindow() override;
  WindowId VirtualRootWindow() override { return 0; }
  PixelBuffer DesktopPicture(WindowId hostWindow) override;
  bool Present(WindowId window, const PixelView& src, const TRect& dst) override;
  PixelView LendFrame(WindowId window, std::shared_ptr<void>& hold) override;
  void ShowErrorBox(const std::string& text) override;

  // The native window (an HWND) that shows a window of ours, or null while it has none.
  void* NativeHandle(WindowId window);

 protected:
  uint64_t Now() override;
  bool WaitForWork(std::optional<uint64_t> deadline) override;
  void WakeUp() override;
  bool ForeignIsWindow(WindowId window) override;
  TRect ForeignScreenRect(WindowId window) override;
  WindowId ForeignFindWindow(const std::string& className, const std::string& title) override;

  void NativeCreated(Window& window) override;
  void NativeDestroyed(Window& window) override;
  void NativeShown(Window& window) override;
  void NativeMoved(Window& window) override;
  void NativeReparented(Window& window) override;
  void NativeStyleChanged(Window& window) override;
  void NativeTopmostChanged(Window& window) override;
  void NativeActivated(Window& window) override;
  void NativeMinimize(Window& window) override;
  void NativeCursorChanged() override;

 private:
  friend class Win32NativeWindow;

  static bool IsNativeRoot(const Window& window) { return window.Parent == 0 || window.ForeignParent; }
  Win32NativeWindow* Native(WindowId id);
  void MakeNative(Window& window);
  void DropNative(WindowId id);
  // Runs the native messages that have come, which may queue input of ours.
  void PumpNative();
  // Where a key typed into a native window goes: the focus or the foreground window when it
  // lies inside, else the native window's own window.
  WindowId KeyTarget(WindowId root);
  void Repaint(WindowId root);
  bool CursorShown() const { return CursorCounter() >= 0 && CurrentCursor() != CursorShape::None; }

  std::map<WindowId, std::unique_ptr<Win32NativeWindow>> Natives;
  // Native windows already destroyed, freed outside their own message handlers.
  std::vector<std::unique_ptr<Win32NativeWindow>> Doomed;
  void* WakeEvent = nullptr;  // set by other threads that queued something
  bool CursorHidden = false;
};

}  // namespace platform
