#pragma once
#include <QRect>
#include <memory>
#include <optional>
#include <string>

#include "platform/WindowSystemBase.h"

class QApplication;
class QTimer;
class QWidget;
class QAbstractEventDispatcher;

namespace platform {

class NativeWindow;
class ParentWatch;

// Real X11 windows through Qt Widgets. Every top-level window, and every window whose parent
// is a window of another program (the preview's host), is a native widget; the windows
// inside it are routed by rectangle. Qt's event loop runs inside GetMessage while our queue
// is empty; Qt's input events become our messages.
//
// A top-level window is found by FindWindow from other processes on the same display: an X
// selection named after its class and title is owned for it while it exists.
class QtWindowSystem final : public WindowSystemBase {
 public:
  // Opens the display (forcing Qt's xcb platform) unless Qt runs already; raises when the
  // display cannot be opened.
  QtWindowSystem();
  ~QtWindowSystem() override;

  TPoint GetCursorPos() override;
  int32_t ScreenWidth() override;
  int32_t ScreenHeight() override;
  std::vector<Monitor> Monitors() override;
  WindowId RootWindow() override;
  WindowId VirtualRootWindow() override;
  PixelBuffer DesktopPicture(WindowId hostWindow) override;
  bool Present(WindowId window, const PixelView& src, const TRect& dst) override;
  PixelView LendFrame(WindowId window, std::shared_ptr<void>& hold) override;
  bool ComposesRows(WindowId window) override;
  bool PresentRows(WindowId window, const PixelView& frame, int32_t top, int32_t bottom,
                   const PixelView& source, uint64_t sourceVersion, const std::vector<int32_t>& from) override;
  void ShowErrorBox(const std::string& text) override;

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
  // Where the window's client area lies in its native root's frame.
  QRect AreaInFrame(WindowId window);
  friend class NativeWindow;
  friend class ParentWatch;

  bool IsNativeRoot(const Window& window) const;
  NativeWindow* Widget(WindowId id);
  NativeWindow* EnsureWidget(Window& window);
  void DropWidget(WindowId id);
  void ApplyFlags(Window& window, NativeWindow& widget);
  void ApplyFullScreen(Window& window, NativeWindow& widget);
  void Mark(const Window& window);
  void Unmark(WindowId id);
  void WatchParent(WindowId parent);
  // Where a key typed into a native widget goes: the focus or the foreground window when
  // it lies inside, else the widget's own window.
  WindowId KeyTarget(WindowId root);
  void Repaint(WindowId window);

  std::unique_ptr<QApplication> OwnedApp;
  QAbstractEventDispatcher* Dispatcher = nullptr;
  std::unique_ptr<QTimer> Deadline;
  std::unique_ptr<ParentWatch> Watch;
  std::map<WindowId, NativeWindow*> Widgets;
  std::vector<NativeWindow*> Doomed;  // deleted outside Qt's event handlers
  std::vector<WindowId> WatchedParents;
  std::map<WindowId, TRect> ForeignRects;  // of watched parents, until they change
  std::map<WindowId, uint32_t> Markers;  // our top-level window -> the X window owning its mark
  bool CursorHidden = false;
  uint64_t StartMs = 0;
};

}  // namespace platform
