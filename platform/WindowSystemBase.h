#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WindowSystem.h"

namespace platform {

// Our window ids start above every X resource id (29 bits), so any id below is a foreign window's.
constexpr WindowId kFirstOwnWindowId = 0x40000000;

// What both backends share: the window table, classes and procedures, the message queue
// with its timers, focus and activation, and the default window procedure. A backend
// supplies the clock, the waiting, and the native side (widgets, cursor, screen).
class WindowSystemBase : public WindowSystem {
 public:
  WindowSystemBase();
  ~WindowSystemBase() override;

  bool RegisterClass(const WindowClass& windowClass) override;
  WindowId CreateWindow(const CreateParams& params) override;
  void DestroyWindow(WindowId window) override;
  bool IsWindow(WindowId window) override;
  WindowId FindWindow(const std::string& className, const std::string& title) override;
  WindowProc SetWindowProc(WindowId window, WindowProc proc) override;
  LRESULT DefWindowProc(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam) override;

  LRESULT SendMessage(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam) override;
  bool PostMessage(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam) override;
  void PostQuitMessage(int exitCode) override;
  bool GetMessage(Message& message) override;
  bool PeekMessage(Message& message, WindowId window, uint32_t first, uint32_t last,
                   PeekRemove remove) override;
  void TranslateMessage(const Message& message) override;
  LRESULT DispatchMessage(const Message& message) override;
  void PostCall(std::function<void()> call) override;

  bool SetTimer(WindowId window, uintptr_t id, uint32_t intervalMs) override;
  bool KillTimer(WindowId window, uintptr_t id) override;
  uint64_t TickCount() override { return Now(); }

  int ShowCursor(bool show) override;
  void SetCursor(CursorShape shape) override;
  void SetWindowCursor(WindowId window, CursorShape shape) override;
  bool GetKeyState(uint16_t vk) override;

  TRect GetClientRect(WindowId window) override;
  TRect GetWindowRect(WindowId window) override;
  TPoint ClientToScreen(WindowId window, TPoint point) override;
  WindowId GetParent(WindowId window) override;
  void SetParent(WindowId window, WindowId parent) override;
  void MoveWindow(WindowId window, const TRect& bounds) override;
  void ShowWindow(WindowId window, bool show) override;
  bool IsWindowVisible(WindowId window) override;
  void SetWindowStyle(WindowId window, uint32_t style, uint32_t exStyle) override;
  void SetTopmost(WindowId window, bool topmost) override;
  bool SetForegroundWindow(WindowId window) override;
  WindowId GetForegroundWindow() override { return Foreground; }
  void SetFocus(WindowId window) override;
  WindowId GetFocus() override { return Focus; }

  // Read-only views of a window's creation values, for tests and the backends.
  std::string ClassNameOf(WindowId window) const;
  std::string TitleOf(WindowId window) const;
  uint32_t StyleOf(WindowId window) const;
  uint32_t ExStyleOf(WindowId window) const;
  bool IsTopmost(WindowId window) const;
  // A top-level popup without a caption that covers a monitor exactly: a full-screen window,
  // which the desktop (a window manager, say) is asked to keep above its panels.
  bool IsFullScreen(WindowId window);
  CursorShape CursorOf(WindowId window) const;
  std::vector<WindowId> ChildrenOf(WindowId window) const;
  std::vector<WindowId> AllWindows() const;  // every window of ours, in creation order
  // ShowCursor's display counter: the cursor shows while it is 0 or more.
  int CursorCounter() const { return CursorCount; }
  CursorShape CurrentCursor() const { return CursorNow; }
  // True when the last PostQuitMessage has been retrieved by GetMessage or PeekMessage.
  bool QuitReceived() const { return QuitSeen; }

  // The message a key event becomes: WM_SYSKEY* while Alt is held (and for F10), the repeat
  // count 1, bit 29 for Alt, bit 30 for a key that was already down, bit 31 for a release.
  struct KeyMessage {
    uint32_t Id = 0;
    LPARAM LParam = 0;
  };
  static KeyMessage MakeKeyMessage(uint16_t vk, bool down, bool altHeld, bool repeat);
  // What FindWindow compares, for our windows and for those of other processes alike:
  // class and title, without regard to case.
  static std::string WindowNameKey(const std::string& className, const std::string& title);

 protected:
  struct Window {
    WindowId Id = 0;
    std::string ClassName;
    std::string Title;
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    TRect Bounds;          // in the parent's client coordinates (screen for top level)
    WindowId Parent = 0;   // ours or foreign
    bool ForeignParent = false;
    std::vector<WindowId> Children;  // bottom to top
    WindowProc Proc;
    CursorShape Cursor = CursorShape::Arrow;
    bool Visible = false;
    bool Destroying = false;
  };

  // The clock timers run on, in milliseconds.
  virtual uint64_t Now() = 0;
  // Called by GetMessage when nothing is queued or due: waits until something may have been
  // queued, or until the deadline (a time of Now(); nullopt: no timer is set) has passed.
  // False ends GetMessage as if the quit message had come (nothing can ever arrive).
  virtual bool WaitForWork(std::optional<uint64_t> deadline) = 0;
  // Another thread queued something: wake a WaitForWork in progress.
  virtual void WakeUp() = 0;

  // A window that is not ours (a window of another program, given as a parent).
  virtual bool ForeignIsWindow(WindowId window) = 0;
  virtual TRect ForeignScreenRect(WindowId window) = 0;  // its client area in screen coordinates
  virtual WindowId ForeignFindWindow(const std::string& className, const std::string& title) = 0;
  // A foreign window changed size: the windows made to fill it keep filling it.
  void ForeignResized(WindowId window);

  // Native side, called after the table has changed.
  virtual void NativeCreated(Window& window) { (void)window; }
  virtual void NativeDestroyed(Window& window) { (void)window; }  // before removal
  virtual void NativeShown(Window& window) { (void)window; }      // Visible changed
  virtual void NativeMoved(Window& window) { (void)window; }
  virtual void NativeReparented(Window& window) { (void)window; }
  virtual void NativeStyleChanged(Window& window) { (void)window; }
  virtual void NativeTopmostChanged(Window& window) { (void)window; }
  virtual void NativeActivated(Window& window) { (void)window; }
  virtual void NativeMinimize(Window& window) { (void)window; }
  virtual void NativeCursorChanged() {}

  Window* Find(WindowId id);
  const Window* Find(WindowId id) const;
  // Top-level windows and children of foreign windows, bottom to top.
  const std::vector<WindowId>& TopLevelOrder() const { return TopOrder; }
  // The window whose parent is not ours (itself for such a window).
  WindowId NativeRoot(WindowId id) const;
  // Top-left of the window's client area in screen coordinates.
  TPoint ScreenOrigin(WindowId id);
  // The deepest visible window at a screen point, looking only inside `root` (0: everywhere).
  WindowId WindowAt(TPoint screen, WindowId root = 0);
  // Activation as a user click or the window manager does it: the old foreground window is
  // asked first and may refuse (WM_NCACTIVATE answered with 0). True when it changed.
  bool Activate(WindowId window);
  // The native side took the activation away from the window: it is asked first and may
  // refuse (WM_NCACTIVATE answered with 0), then false is returned and nothing changes.
  bool NativeDeactivated(WindowId window);
  // The deepest visible window at a point of root's client area, and where a window's
  // client area lies inside its native root's client area.
  WindowId ChildAt(WindowId root, TPoint clientPoint);
  TPoint OffsetInRoot(WindowId id);
  // The one input path: a backend translates its native events into these calls.
  // A key went down or up: the held keys are noted (Alt counts as held during its own
  // release) and the key message is queued to `target` (0: to nobody).
  void KeyInput(WindowId target, uint16_t vk, bool down, bool repeat = false);
  // Mouse input at a point of root's client area, for the deepest visible window there.
  void MouseInput(WindowId root, uint32_t msg, TPoint clientPoint, WPARAM keys);
  // A window of another program is gone: every window of ours inside it goes with it.
  void ForeignWindowGone(WindowId foreign);
  // Puts an input message on the queue (keys, mouse buttons).
  void QueueInput(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam);
  // Every mouse-move, from the user or made up below, goes through here: the window is asked
  // for its cursor (WM_SETCURSOR) and WM_MOUSEMOVE is queued at a point of its client area.
  void QueueMouseMove(WindowId window, TPoint clientPoint, WPARAM keys);
  void SetKeyHeld(uint16_t vk, bool held);
  // Queues WM_TIMER for every timer due by Now(), in order of due time.
  void QueueDueTimers();
  std::optional<uint64_t> NextTimerDue();
  bool QueueEmpty();
  bool QueueEmptyLocked() const { return Queue.empty() && !QuitPending; }  // QueueLock held
  // Dispatches what is queued and due, leaving a quit message for the main loop: what a
  // modal loop of the platform (a message box) does meanwhile.
  void DispatchPending();
  bool OnMainThread() const { return std::this_thread::get_id() == MainThread; }

  std::mutex QueueLock;             // guards Queue and QuitPending
  std::condition_variable QueueChanged;
  bool FailTimers = false;
  bool FailClasses = false;
  bool FailWindows = false;

 private:
  struct Entry {
    Message Msg;
    std::function<void()> Call;  // a posted call instead of a message
  };
  struct Timer {
    WindowId Window = 0;
    uintptr_t Id = 0;
    uint32_t Interval = 0;
    uint64_t Due = 0;
    uint64_t Order = 0;  // set order, for timers due at the same moment
    bool Queued = false;
  };

  // Which queued messages a take looks at: window 0 is any window, and first = last = 0 any id.
  struct MessageFilter {
    WindowId Window = 0;
    uint32_t First = 0;
    uint32_t Last = 0;
    bool Any() const { return Window == 0 && First == 0 && Last == 0; }
  };
  struct TakeOptions {
    bool Remove = true;     // take the message out of the queue, not only look at it
    bool RunCalls = true;   // run the posted calls met on the way
    bool LeaveQuit = false; // a quit message stays for the loop that waits for it
  };
  bool TakeMessage(Message& message, const MessageFilter& filter, TakeOptions options);
  void NoteRemoved(const Message& message);
  void DestroyTree(WindowId id);
  void RemoveTree(WindowId id);
  void ChangeVisible(Window& window, bool show);
  void Deactivated(WindowId window);
  // The window is about to be, or has been, shown, hidden, moved, resized, restacked,
  // reparented or destroyed: notes its area on screen while it is visible, where the window
  // under the cursor may have changed.
  void WindowChanged(WindowId id);
  // Code written for this message model counts on a mouse-move when a window appears, moves
  // or changes under the still cursor, so that the user's first real movement is not the
  // first move a window sees. Queues that one move, once the windows have settled, to the
  // window now under the cursor: when the cursor lies in a changed area, or when the target
  // or the point differs from the last mouse-move's.
  void SynthesizeMouseMove();

  std::thread::id MainThread;
  std::map<std::string, WindowClass> Classes;
  std::map<WindowId, std::unique_ptr<Window>> Table;
  std::vector<WindowId> TopOrder;
  WindowId NextId = kFirstOwnWindowId;
  std::deque<Entry> Queue;
  bool QuitPending = false;
  int QuitExitCode = 0;
  bool QuitSeen = false;
  std::vector<Timer> Timers;
  uint64_t TimerOrder = 0;
  std::vector<uint16_t> HeldKeys;
  WindowId Foreground = 0;
  WindowId Focus = 0;
  int CursorCount = 0;
  CursorShape CursorNow = CursorShape::Arrow;
  std::optional<TRect> ChangedArea;  // since the last mouse-move, in screen coordinates
  WindowId MouseTarget = 0;  // where the last mouse-move went, and its client point
  TPoint MousePoint;
};

}  // namespace platform
