/*
 * Emulates a window system in process. It keeps a table of windows keyed by id, parent/child
 * lists, a z-ordered list of top-level windows, and focus, foreground, cursor and held-key state,
 * and it reports changes through the Native… hooks. Windows parented to ids that only
 * ForeignIsWindow knows live in the top-level list and never in a Children list. PostMessage,
 * QueueInput, PostCall and PostQuitMessage fill a queue guarded by QueueLock, so other threads may
 * call them. TakeMessage first synthesizes mouse moves and queues due timers on the main thread,
 * then hands out entries. GetMessage or PeekMessage feed DispatchMessage, which reaches
 * SendMessage and then the window's procedure or DefWindowProc.
 */
#include "platform/WindowSystemBase.h"

#include <algorithm>

#include "platform/SysUtils.h"

namespace platform {
namespace {

// A filter of 0 and 0 accepts every message; otherwise both ends are inclusive, so first 0x100 and
// last 0x109 accept 0x109.
bool InRange(uint32_t id, uint32_t first, uint32_t last) {
  return (first == 0 && last == 0) || (first <= id && id <= last);
}

// Half-open: a point on the right or bottom edge is outside, so in {0,0,10,10} the point (10,5)
// misses.
bool Contains(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

}  // namespace

// The constructing thread is remembered as MainThread.
WindowSystemBase::WindowSystemBase() : MainThread(std::this_thread::get_id()) {}

WindowSystemBase::~WindowSystemBase() = default;

WindowSystemBase::Window* WindowSystemBase::Find(WindowId id) {
  auto it = Table.find(id);
  return it == Table.end() ? nullptr : it->second.get();
}

const WindowSystemBase::Window* WindowSystemBase::Find(WindowId id) const {
  auto it = Table.find(id);
  return it == Table.end() ? nullptr : it->second.get();
}

bool WindowSystemBase::RegisterClass(const WindowClass& windowClass) {
  // FailClasses forces every registration to fail; an empty name or one SameText matches against a
  // registered name is refused.
  if (FailClasses || windowClass.Name.empty()) return false;
  for (const auto& [name, existing] : Classes) {
    if (SameText(name, windowClass.Name)) return false;
  }
  Classes.emplace(windowClass.Name, windowClass);
  return true;
}

WindowId WindowSystemBase::CreateWindow(const CreateParams& params) {
  if (FailWindows) return 0;
  const WindowClass* windowClass = nullptr;
  // The loop does not stop early, so the last SameText match is the class used.
  for (const auto& [name, registered] : Classes) {
    if (SameText(name, params.ClassName)) windowClass = &registered;
  }
  if (!windowClass) return 0;
  bool foreign = false;
  // A parent missing from the table but known to ForeignIsWindow makes the window
  // foreign-parented; any other unknown parent fails creation.
  if (params.Parent != 0 && !Find(params.Parent)) {
    if (!ForeignIsWindow(params.Parent)) return 0;
    foreign = true;
  }

  auto window = std::make_unique<Window>();
  window->Id = NextId++;
  window->ClassName = windowClass->Name;
  window->Title = params.Title;
  // The window starts hidden; the requested WS_VISIBLE is applied only after WM_CREATE and
  // WM_SIZE, through ShowWindow.
  window->Style = params.Style & ~WS_VISIBLE;
  window->ExStyle = params.ExStyle;
  window->Bounds = params.Bounds;
  window->Parent = params.Parent;
  window->ForeignParent = foreign;
  window->Proc = windowClass->Proc;
  const WindowId id = window->Id;
  // The reference stays valid after the move, since the object the unique_ptr owns does not move.
  Window& created = *window;
  Table.emplace(id, std::move(window));
  // Foreign-parented and parentless windows both join the top-level list.
  if (params.Parent != 0 && !foreign) {
    Find(params.Parent)->Children.push_back(id);
  } else {
    TopOrder.push_back(id);
  }
  NativeCreated(created);

  LRESULT result = 0;
  try {
    result = SendMessage(id, WM_CREATE, 0, 0);
  } catch (...) {
    // The creator never learns the id: take the window away without further messages.
    if (Find(id)) RemoveTree(id);
    throw;
  }
  // A WM_CREATE result of -1 cancels creation: the window gets WM_DESTROY and the creator gets 0.
  if (result == -1) {
    DestroyWindow(id);
    return 0;
  }
  // Any sent message may destroy the window, so each later step looks the id up again.
  Window* window2 = Find(id);
  if (!window2 || window2->Destroying) return 0;
  SendMessage(id, WM_SIZE, 0, MakePointLParam(params.Bounds.Width(), params.Bounds.Height()));
  if ((params.Style & WS_VISIBLE) && Find(id)) {
    ShowWindow(id, true);
    // A foreign-parented window has a nonzero Parent, so it is shown but never activated here.
    if (params.Parent == 0 && Find(id)) Activate(id);
  }
  return Find(id) ? id : 0;
}

// Two phases: DestroyTree sends WM_DESTROY parents first, then RemoveTree frees children first. A
// window already marked Destroying is left alone, so re-entrant calls from handlers do nothing.
void WindowSystemBase::DestroyWindow(WindowId id) {
  Window* window = Find(id);
  if (!window || window->Destroying) return;
  DestroyTree(id);
  if (Find(id)) RemoveTree(id);
}

void WindowSystemBase::DestroyTree(WindowId id) {
  Window* window = Find(id);
  if (!window || window->Destroying) return;
  // Marked before WM_DESTROY, so a DestroyWindow from inside the handler returns early instead of
  // recursing.
  window->Destroying = true;
  if (Foreground == id) Foreground = 0;
  SendMessage(id, WM_DESTROY, 0, 0);
  window = Find(id);
  if (!window) return;
  // A copy, because handlers of the children's WM_DESTROY may change this list.
  const std::vector<WindowId> children = window->Children;
  for (WindowId child : children) DestroyTree(child);
}

void WindowSystemBase::RemoveTree(WindowId id) {
  Window* window = Find(id);
  if (!window) return;
  // Children are removed before their parent; the copy guards against their removal editing the
  // list.
  const std::vector<WindowId> children = window->Children;
  for (WindowId child : children) RemoveTree(child);
  window = Find(id);
  if (!window) return;
  window->Destroying = true;
  // The window's timers go, but WM_TIMER entries already queued stay; SendMessage later finds no
  // window for them and returns 0.
  std::erase_if(Timers, [id](const Timer& t) { return t.Window == id; });
  if (Foreground == id) Foreground = 0;
  if (Focus == id) Focus = 0;
  NativeDestroyed(*window);
  if (Window* parent = (window->ForeignParent ? nullptr : Find(window->Parent))) {
    std::erase(parent->Children, id);
  }
  // The area is recorded while the window is still in the table, so the next TakeMessage can
  // synthesize a mouse move for whatever is now under the cursor.
  WindowChanged(id);
  std::erase(TopOrder, id);
  Table.erase(id);
}

bool WindowSystemBase::IsWindow(WindowId window) {
  // Id 0 never names a window, native or foreign.
  if (window == 0) return false;
  return Find(window) != nullptr || ForeignIsWindow(window);
}

std::string WindowSystemBase::WindowNameKey(const std::string& className, const std::string& title) {
  // The newline keeps the pair apart: class "ab" with title "c" gives "ab\nc", unlike class "a"
  // with title "bc".
  return FoldCase(className + "\n" + title);
}

WindowId WindowSystemBase::FindWindow(const std::string& className, const std::string& title) {
  const std::string wanted = WindowNameKey(className, title);
  // Only native top-level windows not being destroyed are searched, in TopOrder order; foreign
  // windows are asked only when none matches.
  for (WindowId id : TopOrder) {
    const Window* window = Find(id);
    if (window && window->Parent == 0 && !window->Destroying &&
        WindowNameKey(window->ClassName, window->Title) == wanted) {
      return id;
    }
  }
  return ForeignFindWindow(className, title);
}

WindowProc WindowSystemBase::SetWindowProc(WindowId id, WindowProc proc) {
  Window* window = Find(id);
  if (!window) return nullptr;
  // Returning the old procedure lets a subclass chain to it; an unknown id returns an empty
  // procedure and stores nothing.
  WindowProc previous = std::move(window->Proc);
  window->Proc = std::move(proc);
  return previous;
}

WindowId WindowSystemBase::NativeRoot(WindowId id) const {
  const Window* window = Find(id);
  // Climbs until a window has no parent or a foreign one; a break in the chain yields 0.
  while (window && window->Parent != 0 && !window->ForeignParent) {
    id = window->Parent;
    window = Find(id);
  }
  return window ? id : 0;
}

LRESULT WindowSystemBase::DefWindowProc(WindowId id, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(id);
  if (!window) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(id);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before the comparison.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        SendMessage(id, WM_CLOSE, 0, 0);
      } else if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        NativeMinimize(*window);
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & KF_ALTDOWN_LPARAM)) {
        // Closes the top-level window, unless that belongs to another program.
        const WindowId root = NativeRoot(id);
        // Posted, not sent, so the close runs after the key handler has returned.
        if (!Find(root)->ForeignParent) PostMessage(root, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_NCACTIVATE:
      // Returning 1 accepts the change; Activate and NativeDeactivated treat 0 as a refusal.
      return 1;
    case WM_ACTIVATE:
      // The low word holds the activation state.
      if ((wParam & 0xFFFF) != WA_INACTIVE) {
        // Keeps the focus when it is already inside the activated window.
        WindowId f = Focus;
        // Walks up from the focused window; the walk ends at this window, at 0, or at a foreign
        // boundary.
        while (f != 0 && f != id) {
          const Window* w = Find(f);
          f = (w && !w->ForeignParent) ? w->Parent : 0;
        }
        if (f != id) SetFocus(id);
      }
      return 0;
    case WM_SETCURSOR:
      // Returning 1 marks the cursor as set.
      SetCursor(window->Cursor);
      return 1;
    default:
      return 0;
  }
}

LRESULT WindowSystemBase::SendMessage(WindowId id, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(id);
  if (!window) return 0;
  // A copy: the procedure may replace itself (subclassing) while it runs.
  WindowProc proc = window->Proc;
  // A window without a procedure gets the default handling.
  if (!proc) return DefWindowProc(id, msg, wParam, lParam);
  return proc(id, msg, wParam, lParam);
}

bool WindowSystemBase::PostMessage(WindowId id, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // The table belongs to the main thread; posts from other threads are checked on dispatch.
  if (id != 0 && OnMainThread() && !Find(id)) return false;
  {
    std::lock_guard lock(QueueLock);
    // An entry with no call is a message; PostCall entries carry a call instead.
    Queue.push_back(Entry{Message{id, msg, wParam, lParam}, nullptr});
  }
  QueueChanged.notify_all();
  // Only posts from other threads wake the loop; the main thread reaches the queue on its next
  // TakeMessage.
  if (!OnMainThread()) WakeUp();
  return true;
}

// Unlike PostMessage, this checks no window and wakes nothing.
void WindowSystemBase::QueueInput(WindowId id, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(QueueLock);
    Queue.push_back(Entry{Message{id, msg, wParam, lParam}, nullptr});
  }
  QueueChanged.notify_all();
}

WindowSystemBase::KeyMessage WindowSystemBase::MakeKeyMessage(uint16_t vk, bool down, bool altHeld,
                                                             bool repeat) {
  KeyMessage message;
  // Alt or F10 makes a system key message; for example, releasing F10 gives WM_SYSKEYUP.
  message.Id = altHeld || vk == VK_F10 ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // Releasing 'A' without Alt gives WM_KEYUP with lParam 1 | 1<<30 | 1<<31.
  message.LParam = 1;  // repeat count
  if (altHeld) message.LParam |= KF_ALTDOWN_LPARAM;
  if (repeat || !down) message.LParam |= LPARAM(1) << 30;  // previous state
  if (!down) message.LParam |= LPARAM(1) << 31;             // transition
  return message;
}

void WindowSystemBase::KeyInput(WindowId target, uint16_t vk, bool down, bool repeat) {
  // Read before SetKeyHeld, so releasing Alt itself still counts as Alt held and yields
  // WM_SYSKEYUP.
  const bool alt = GetKeyState(VK_MENU) || (vk == VK_MENU && down);
  SetKeyHeld(vk, down);
  // With no target the held-key state still changes but nothing is queued.
  if (target == 0) return;
  const KeyMessage message = MakeKeyMessage(vk, down, alt, repeat);
  QueueInput(target, message.Id, vk, message.LParam);
}

void WindowSystemBase::MouseInput(WindowId root, uint32_t msg, TPoint point, WPARAM keys) {
  // ChildAt takes root-relative points and returns the deepest visible child; the root itself when
  // no child contains the point.
  const WindowId target = ChildAt(root, point);
  if (target == 0) return;
  const TPoint offset = OffsetInRoot(target);
  // A child at (10,20) in the root turns the point (15,25) into client point (5,5).
  const TPoint client{point.X - offset.X, point.Y - offset.Y};
  if (msg == WM_MOUSEMOVE) {
    QueueMouseMove(target, client, keys);
  } else {
    QueueInput(target, msg, keys, MakePointLParam(client.X, client.Y));
  }
}

void WindowSystemBase::ForeignWindowGone(WindowId foreign) {
  std::vector<WindowId> inside;
  // Collected first, because DestroyWindow edits TopOrder.
  for (WindowId top : TopOrder) {
    if (GetParent(top) == foreign) inside.push_back(top);
  }
  for (WindowId window : inside) DestroyWindow(window);
}

void WindowSystemBase::QueueMouseMove(WindowId id, TPoint clientPoint, WPARAM keys) {
  // The target was found in today's layout: the changes before are told by this move.
  ChangedArea.reset();
  // These two let SynthesizeMouseMove skip a move that would repeat this one.
  MouseTarget = id;
  MousePoint = clientPoint;
  // WM_SETCURSOR is sent at once, ahead of the queued move; low word HTCLIENT, high word the mouse
  // message.
  SendMessage(id, WM_SETCURSOR, id, 1 /* HTCLIENT */ | LPARAM(WM_MOUSEMOVE) << 16);
  QueueInput(id, WM_MOUSEMOVE, keys, MakePointLParam(clientPoint.X, clientPoint.Y));
}

void WindowSystemBase::WindowChanged(WindowId id) {
  const Window* window = Find(id);
  // Hidden windows add nothing; callers bracket a change with two calls, so both the old and the
  // new area are covered.
  if (!window || !IsWindowVisible(id)) return;
  const TPoint origin = ScreenOrigin(id);
  const TRect area{origin.X, origin.Y, origin.X + window->Bounds.Width(),
                   origin.Y + window->Bounds.Height()};
  if (!ChangedArea) {
    ChangedArea = area;
    return;
  }
  // Union: {0,0,100,100} and {50,50,200,120} give {0,0,200,120}.
  ChangedArea = TRect{std::min(ChangedArea->Left, area.Left), std::min(ChangedArea->Top, area.Top),
                      std::max(ChangedArea->Right, area.Right),
                      std::max(ChangedArea->Bottom, area.Bottom)};
}

void WindowSystemBase::SynthesizeMouseMove() {
  // The area is kept until the main thread takes a message.
  if (!ChangedArea || !OnMainThread()) return;
  const TRect changed = *ChangedArea;
  ChangedArea.reset();
  const TPoint cursor = GetCursorPos();
  const WindowId target = WindowAt(cursor);
  if (target == 0) {
    // Clearing the target makes the next window found under the cursor always get a move.
    MouseTarget = 0;
    return;
  }
  const TPoint origin = ScreenOrigin(target);
  const TPoint point{cursor.X - origin.X, cursor.Y - origin.Y};
  // Outside the changed area, the same window and client point mean no move is needed.
  if (!Contains(changed, cursor) && target == MouseTarget && point == MousePoint) return;
  // Only Shift and Control are reported; mouse button bits are not.
  const WPARAM keys = (GetKeyState(VK_SHIFT) ? WPARAM(MK_SHIFT) : 0) | (GetKeyState(VK_CONTROL) ? WPARAM(MK_CONTROL) : 0);
  QueueMouseMove(target, point, keys);
}

void WindowSystemBase::PostQuitMessage(int exitCode) {
  {
    std::lock_guard lock(QueueLock);
    // A flag, not a queue entry: at most one quit is pending and a later call replaces the exit
    // code.
    QuitPending = true;
    QuitExitCode = exitCode;
  }
  QueueChanged.notify_all();
  if (!OnMainThread()) WakeUp();
}

void WindowSystemBase::PostCall(std::function<void()> call) {
  {
    std::lock_guard lock(QueueLock);
    Queue.push_back(Entry{Message{}, std::move(call)});
  }
  QueueChanged.notify_all();
  // Wakes the loop even when posted from the main thread.
  WakeUp();
}

bool WindowSystemBase::QueueEmpty() {
  std::lock_guard lock(QueueLock);
  return Queue.empty() && !QuitPending;
}

void WindowSystemBase::NoteRemoved(const Message& message) {
  if (message.Id != WM_TIMER) return;
  // Clearing Queued lets QueueDueTimers queue this timer again.
  for (Timer& timer : Timers) {
    if (timer.Window == message.Window && timer.Id == message.WParam) timer.Queued = false;
  }
}

// Posted messages and calls first, in the order they came; then the quit message; the timer
// messages last, as they are the least urgent.
bool WindowSystemBase::TakeMessage(Message& message, const MessageFilter& filter,
                                   TakeOptions options) {
  // Window 0 in the filter accepts every window.
  const auto matches = [&](const Message& m) {
    return (filter.Window == 0 || m.Window == filter.Window) &&
           InRange(m.Id, filter.First, filter.Last);
  };
  // Both touch main-thread state and return at once on other threads.
  SynthesizeMouseMove();
  QueueDueTimers();
  for (;;) {
    std::unique_lock lock(QueueLock);
    bool ranCall = false;
    // First pass: calls and non-timer messages in arrival order. Skipped calls do not block later
    // messages.
    for (auto it = Queue.begin(); it != Queue.end(); ++it) {
      if (it->Call) {
        if (!options.RunCalls) continue;
        auto call = std::move(it->Call);
        Queue.erase(it);
        lock.unlock();
        // The call runs unlocked so it may post; afterwards the scan restarts from the front,
        // since the queue may have changed.
        call();
        ranCall = true;
        break;
      }
      if (it->Msg.Id == WM_TIMER) continue;
      if (matches(it->Msg)) {
        message = it->Msg;
        if (options.Remove) Queue.erase(it);
        return true;
      }
    }
    if (ranCall) continue;
    // The quit goes only to a look with no window filter whose range includes WM_QUIT, and
    // LeaveQuit holds it back.
    if (QuitPending && !options.LeaveQuit && filter.Window == 0 &&
        InRange(WM_QUIT, filter.First, filter.Last)) {
      message = Message{0, WM_QUIT, WPARAM(QuitExitCode), 0};
      if (options.Remove) {
        QuitPending = false;
        // Peeking without removal leaves the quit pending.
        QuitSeen = true;
      }
      return true;
    }
    for (auto it = Queue.begin(); it != Queue.end(); ++it) {
      if (it->Call || it->Msg.Id != WM_TIMER) continue;
      if (matches(it->Msg)) {
        message = it->Msg;
        if (options.Remove) {
          Queue.erase(it);
          lock.unlock();
          // Unlocked first: NoteRemoved touches Timers, not the queue. Without removal the timer
          // stays Queued.
          NoteRemoved(message);
        }
        return true;
      }
    }
    return false;
  }
}

void WindowSystemBase::DispatchPending() {
  Message message;
  // LeaveQuit keeps a pending quit for GetMessage, so draining never swallows it.
  while (TakeMessage(message, MessageFilter{}, TakeOptions{.LeaveQuit = true})) {
    TranslateMessage(message);
    DispatchMessage(message);
  }
}

bool WindowSystemBase::GetMessage(Message& message) {
  for (;;) {
    // The quit is still returned in message, with false.
    if (TakeMessage(message, MessageFilter{}, TakeOptions{})) return message.Id != WM_QUIT;
    // Waits until the earliest unqueued timer is due, or for other work when none is; a failed
    // wait ends the loop as a quit with code 0.
    if (!WaitForWork(NextTimerDue())) {
      message = Message{0, WM_QUIT, 0, 0};
      return false;
    }
  }
}

bool WindowSystemBase::PeekMessage(Message& message, WindowId window, uint32_t first,
                                   uint32_t last, PeekRemove remove) {
  // A filtered look leaves the posted calls to the message loop.
  const MessageFilter filter{window, first, last};
  return TakeMessage(message, filter, TakeOptions{.Remove = remove == PM_REMOVE, .RunCalls = filter.Any()});
}

// No translation: key messages produce no character messages.
void WindowSystemBase::TranslateMessage(const Message&) {}

LRESULT WindowSystemBase::DispatchMessage(const Message& message) {
  // Messages with no window reach no procedure.
  if (message.Window == 0) return 0;
  return SendMessage(message.Window, message.Id, message.WParam, message.LParam);
}

bool WindowSystemBase::SetTimer(WindowId window, uintptr_t id, uint32_t intervalMs) {
  if (FailTimers) return false;
  // Window 0 is accepted for a timer not tied to any window.
  if (window != 0 && !Find(window)) return false;
  intervalMs = std::max(intervalMs, USER_TIMER_MINIMUM);
  const uint64_t now = Now();
  for (Timer& timer : Timers) {
    // Resetting an existing timer keeps its Order and its Queued state.
    if (timer.Window == window && timer.Id == id) {
      timer.Interval = intervalMs;
      timer.Due = now + intervalMs;
      return true;
    }
  }
  // Order breaks ties between timers due at the same time, earlier-created first.
  Timers.push_back(Timer{window, id, intervalMs, now + intervalMs, ++TimerOrder, false});
  return true;
}

bool WindowSystemBase::KillTimer(WindowId window, uintptr_t id) {
  // Like the system it stands in for, this leaves WM_TIMER messages already queued in place.
  return std::erase_if(Timers, [&](const Timer& t) { return t.Window == window && t.Id == id; }) > 0;
}

void WindowSystemBase::QueueDueTimers() {
  // Timers is main-thread state, so other threads never queue timers.
  if (!OnMainThread() || Timers.empty()) return;
  const uint64_t now = Now();
  std::vector<Timer*> due;
  for (Timer& timer : Timers) {
    if (!timer.Queued && timer.Due <= now) due.push_back(&timer);
  }
  if (due.empty()) return;
  // Pointers into Timers stay valid because the vector is not changed while they are used.
  std::sort(due.begin(), due.end(), [](const Timer* a, const Timer* b) {
    return a->Due != b->Due ? a->Due < b->Due : a->Order < b->Order;
  });
  {
    std::lock_guard lock(QueueLock);
    for (Timer* timer : due) {
      Queue.push_back(Entry{Message{timer->Window, WM_TIMER, timer->Id, 0}, nullptr});
      timer->Queued = true;
      // One message at most per timer: a late timer keeps its phase and does not catch up.
      while (timer->Due <= now) timer->Due += timer->Interval;
    }
  }
}

std::optional<uint64_t> WindowSystemBase::NextTimerDue() {
  std::optional<uint64_t> next;
  for (const Timer& timer : Timers) {
    // Queued timers are skipped; they cannot fire again until their message is removed.
    if (!timer.Queued && (!next || timer.Due < *next)) next = timer.Due;
  }
  return next;
}

int WindowSystemBase::ShowCursor(bool show) {
  // The count is not clamped and may go negative.
  CursorCount += show ? 1 : -1;
  NativeCursorChanged();
  return CursorCount;
}

void WindowSystemBase::SetCursor(CursorShape shape) {
  // Unchanged shapes skip the native update.
  if (CursorNow == shape) return;
  CursorNow = shape;
  NativeCursorChanged();
}

void WindowSystemBase::SetWindowCursor(WindowId id, CursorShape shape) {
  if (Window* window = Find(id)) window->Cursor = shape;
}

bool WindowSystemBase::GetKeyState(uint16_t vk) {
  // Reports only whether the key is held, from HeldKeys.
  return std::find(HeldKeys.begin(), HeldKeys.end(), vk) != HeldKeys.end();
}

void WindowSystemBase::SetKeyHeld(uint16_t vk, bool held) {
  // Erasing first keeps each key in the list at most once.
  std::erase(HeldKeys, vk);
  if (held) HeldKeys.push_back(vk);
}

TRect WindowSystemBase::GetClientRect(WindowId id) {
  if (const Window* window = Find(id)) {
    // The client area is the whole bounds, without frame.
    return TRect{0, 0, window->Bounds.Width(), window->Bounds.Height()};
  }
  if (ForeignIsWindow(id)) {
    const TRect r = ForeignScreenRect(id);
    return TRect{0, 0, r.Width(), r.Height()};
  }
  return TRect{};
}

TRect WindowSystemBase::GetWindowRect(WindowId id) {
  // For a child window the bounds are relative to its parent, not to the screen.
  if (const Window* window = Find(id)) return window->Bounds;
  if (ForeignIsWindow(id)) return ForeignScreenRect(id);
  return TRect{};
}

TPoint WindowSystemBase::ScreenOrigin(WindowId id) {
  const Window* window = Find(id);
  if (!window) {
    const TRect r = ForeignIsWindow(id) ? ForeignScreenRect(id) : TRect{};
    return TPoint{r.Left, r.Top};
  }
  // Offsets add up the chain: a child at (10,20) under a top-level at (100,50) gives (110,70); a
  // foreign parent adds its screen rect's corner.
  TPoint origin{window->Bounds.Left, window->Bounds.Top};
  if (window->Parent != 0) {
    const TPoint parent = ScreenOrigin(window->Parent);
    origin.X += parent.X;
    origin.Y += parent.Y;
  }
  return origin;
}

bool WindowSystemBase::IsFullScreen(WindowId id) {
  const Window* window = Find(id);
  // Full screen means a top-level popup without caption whose bounds equal one monitor's bounds
  // exactly.
  if (!window || window->Parent != 0 || !(window->Style & WS_POPUP) || (window->Style & WS_CAPTION)) {
    return false;
  }
  const std::vector<Monitor> monitors = Monitors();
  return std::any_of(monitors.begin(), monitors.end(),
                     [&](const Monitor& m) { return m.Bounds == window->Bounds; });
}

TPoint WindowSystemBase::ClientToScreen(WindowId id, TPoint point) {
  const TPoint origin = ScreenOrigin(id);
  return TPoint{origin.X + point.X, origin.Y + point.Y};
}

WindowId WindowSystemBase::GetParent(WindowId id) {
  const Window* window = Find(id);
  // A foreign parent's id is returned too.
  return window ? window->Parent : 0;
}

void WindowSystemBase::SetParent(WindowId id, WindowId parent) {
  Window* window = Find(id);
  // Same parent, the window itself or an unknown parent are ignored.
  if (!window || window->Parent == parent || parent == id) return;
  bool foreign = false;
  if (parent != 0 && !Find(parent)) {
    if (!ForeignIsWindow(parent)) return;
    foreign = true;
  }
  if (Window* old = (window->ForeignParent ? nullptr : Find(window->Parent))) {
    std::erase(old->Children, id);
  }
  // Called before and after, so the old and the new position both count as changed.
  WindowChanged(id);
  std::erase(TopOrder, id);
  window->Parent = parent;
  window->ForeignParent = foreign;
  if (parent != 0 && !foreign) {
    Find(parent)->Children.push_back(id);
  } else {
    TopOrder.push_back(id);
  }
  NativeReparented(*window);
  WindowChanged(id);
}

void WindowSystemBase::ForeignResized(WindowId parent) {
  const TRect area = ForeignScreenRect(parent);
  // A copy of TopOrder, since MoveWindow's messages may reorder it. Only windows at (0,0) are
  // stretched to the host's new size.
  for (WindowId top : std::vector<WindowId>(TopOrder)) {
    if (GetParent(top) != parent) continue;
    const TRect bounds = GetWindowRect(top);
    if (bounds.Left == 0 && bounds.Top == 0) MoveWindow(top, TRect{0, 0, area.Width(), area.Height()});
  }
}

void WindowSystemBase::MoveWindow(WindowId id, const TRect& bounds) {
  Window* window = Find(id);
  if (!window) return;
  const TRect old = window->Bounds;
  // Equal bounds send no messages.
  if (old == bounds) return;
  WindowChanged(id);
  window->Bounds = bounds;
  NativeMoved(*window);
  WindowChanged(id);
  const bool sized = old.Width() != bounds.Width() || old.Height() != bounds.Height();
  const bool moved = old.Left != bounds.Left || old.Top != bounds.Top;
  // The flags mark what stayed the same; the structure lives only for this send.
  WINDOWPOS pos{id, bounds.Left, bounds.Top, bounds.Width(), bounds.Height(),
                (sized ? 0u : SWP_NOSIZE) | (moved ? 0u : SWP_NOMOVE)};
  SendMessage(id, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // WM_SIZE then WM_MOVE follow WM_WINDOWPOSCHANGED, each only when that part changed.
  if (sized) SendMessage(id, WM_SIZE, 0, MakePointLParam(bounds.Width(), bounds.Height()));
  if (moved) SendMessage(id, WM_MOVE, 0, MakePointLParam(bounds.Left, bounds.Top));
}

void WindowSystemBase::ChangeVisible(Window& window, bool show) {
  const WindowId id = window.Id;
  // Sent before the state changes; the handler may destroy the window, checked next.
  SendMessage(id, WM_SHOWWINDOW, show ? 1 : 0, 0);
  Window* w = Find(id);
  if (!w) return;
  WindowChanged(id);
  // Visible and the WS_VISIBLE bit are kept in step.
  w->Visible = show;
  if (show) {
    w->Style |= WS_VISIBLE;
  } else {
    w->Style &= ~WS_VISIBLE;
  }
  NativeShown(*w);
  WindowChanged(id);
  WINDOWPOS pos{id, w->Bounds.Left, w->Bounds.Top, w->Bounds.Width(), w->Bounds.Height(),
                SWP_NOMOVE | SWP_NOSIZE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW)};
  SendMessage(id, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (!show) {
    // Focus and activation leave a window that is hidden.
    for (WindowId f = Focus; f != 0;) {
      if (f == id) {
        Focus = 0;
        break;
      }
      const Window* fw = Find(f);
      f = (fw && !fw->ForeignParent) ? fw->Parent : 0;
    }
    // Losing activation to hiding cannot be refused.
    if (Foreground == id) Deactivated(id);
  }
}

void WindowSystemBase::ShowWindow(WindowId id, bool show) {
  Window* window = Find(id);
  // An unchanged state sends no messages.
  if (!window || window->Visible == show) return;
  ChangeVisible(*window, show);
}

bool WindowSystemBase::IsWindowVisible(WindowId id) {
  // Visible only when every ancestor of ours is visible too.
  for (const Window* window = Find(id); window;) {
    if (!window->Visible) return false;
    // A foreign parent counts as visible.
    if (window->Parent == 0 || window->ForeignParent) return true;
    window = Find(window->Parent);
  }
  return false;
}

void WindowSystemBase::SetWindowStyle(WindowId id, uint32_t style, uint32_t exStyle) {
  Window* window = Find(id);
  if (!window) return;
  // A WS_VISIBLE in the new style is ignored; the bit follows Visible.
  window->Style = (style & ~WS_VISIBLE) | (window->Visible ? uint32_t(WS_VISIBLE) : 0u);
  window->ExStyle = exStyle;
  NativeStyleChanged(*window);
}

void WindowSystemBase::SetTopmost(WindowId id, bool topmost) {
  Window* window = Find(id);
  if (!window) return;
  if (topmost) {
    window->ExStyle |= WS_EX_TOPMOST;
  } else {
    window->ExStyle &= ~WS_EX_TOPMOST;
  }
  NativeTopmostChanged(*window);
  // WindowAt hit-tests topmost windows in a band above the rest.
  WindowChanged(id);
}

void WindowSystemBase::Deactivated(WindowId id) {
  Foreground = 0;
  SendMessage(id, WM_NCACTIVATE, 0, 0);
  SendMessage(id, WM_ACTIVATE, WA_INACTIVE, 0);
}

bool WindowSystemBase::Activate(WindowId id) {
  // Already foreground: no messages.
  if (Foreground == id) return true;
  const WindowId old = Foreground;
  if (old != 0 && Find(old)) {
    // The old window refuses by returning 0 from WM_NCACTIVATE; the default procedure returns 1.
    if (SendMessage(old, WM_NCACTIVATE, 0, 0) == 0) return false;  // refused
    Foreground = 0;
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(id));
  }
  Window* window = Find(id);
  if (!window) return false;
  Foreground = id;
  std::erase(TopOrder, id);
  // Last in TopOrder is highest in its band.
  TopOrder.push_back(id);
  WindowChanged(id);
  NativeActivated(*window);
  SendMessage(id, WM_NCACTIVATE, 1, 0);
  SendMessage(id, WM_ACTIVATE, WA_ACTIVE, LPARAM(old));
  // False when a handler moved the foreground elsewhere during activation.
  return Foreground == id;
}

bool WindowSystemBase::NativeDeactivated(WindowId id) {
  // Nothing to do counts as success; false only when the window refuses.
  if (Foreground != id || !Find(id)) return true;
  if (SendMessage(id, WM_NCACTIVATE, 0, 0) == 0) return false;
  Foreground = 0;
  SendMessage(id, WM_ACTIVATE, WA_INACTIVE, 0);
  return true;
}

WindowId WindowSystemBase::ChildAt(WindowId root, TPoint point) {
  const Window* window = Find(root);
  if (!window) return 0;
  WindowId id = root;
  for (bool descended = true; descended;) {
    descended = false;
    const Window* current = Find(id);
    // Later children lie on top, so they are tried first; each hit makes the point relative to
    // that child.
    for (auto it = current->Children.rbegin(); it != current->Children.rend(); ++it) {
      const Window* child = Find(*it);
      if (child && child->Visible && Contains(child->Bounds, point)) {
        point.X -= child->Bounds.Left;
        point.Y -= child->Bounds.Top;
        id = *it;
        descended = true;
        break;
      }
    }
  }
  return id;
}

TPoint WindowSystemBase::OffsetInRoot(WindowId id) {
  TPoint offset;
  // Sums offsets up to, but not including, the root or a foreign boundary.
  for (const Window* window = Find(id); window && window->Parent != 0 && !window->ForeignParent;
       window = Find(window->Parent)) {
    offset.X += window->Bounds.Left;
    offset.Y += window->Bounds.Top;
  }
  return offset;
}

bool WindowSystemBase::SetForegroundWindow(WindowId id) {
  // A child activates its top-level window; an unknown id fails.
  const WindowId root = NativeRoot(id);
  if (root == 0) return false;
  return Activate(root);
}

void WindowSystemBase::SetFocus(WindowId id) {
  // 0 clears the focus; an unknown id leaves it unchanged; no focus messages are sent.
  if (id != 0 && !Find(id)) return;
  Focus = id;
}

WindowId WindowSystemBase::WindowAt(TPoint screen, WindowId root) {
  auto inside = [&](WindowId id) {
    const Window* window = Find(id);
    if (!window || !window->Visible) return false;
    const TPoint origin = ScreenOrigin(id);
    return Contains(TRect{origin.X, origin.Y, origin.X + window->Bounds.Width(),
                          origin.Y + window->Bounds.Height()},
                    screen);
  };
  auto deepest = [&](WindowId id) {
    const TPoint origin = ScreenOrigin(id);
    return ChildAt(id, TPoint{screen.X - origin.X, screen.Y - origin.Y});
  };
  // With a root, only its tree is hit-tested.
  if (root != 0) return inside(root) ? deepest(root) : 0;
  // Topmost windows lie above the others; within each band the later one is on top.
  for (int band = 1; band >= 0; --band) {
    for (auto it = TopOrder.rbegin(); it != TopOrder.rend(); ++it) {
      const Window* window = Find(*it);
      if (!window || ((window->ExStyle & WS_EX_TOPMOST) != 0) != (band == 1)) continue;
      if (inside(*it)) return deepest(*it);
    }
  }
  return 0;
}

std::string WindowSystemBase::ClassNameOf(WindowId id) const {
  const Window* window = Find(id);
  return window ? window->ClassName : std::string();
}

std::string WindowSystemBase::TitleOf(WindowId id) const {
  const Window* window = Find(id);
  return window ? window->Title : std::string();
}

uint32_t WindowSystemBase::StyleOf(WindowId id) const {
  const Window* window = Find(id);
  return window ? window->Style : 0;
}

uint32_t WindowSystemBase::ExStyleOf(WindowId id) const {
  const Window* window = Find(id);
  return window ? window->ExStyle : 0;
}

bool WindowSystemBase::IsTopmost(WindowId id) const {
  return (ExStyleOf(id) & WS_EX_TOPMOST) != 0;
}

CursorShape WindowSystemBase::CursorOf(WindowId id) const {
  const Window* window = Find(id);
  return window ? window->Cursor : CursorShape::Arrow;
}

std::vector<WindowId> WindowSystemBase::AllWindows() const {
  std::vector<WindowId> all;
  for (const auto& [id, window] : Table) all.push_back(id);
  return all;
}

std::vector<WindowId> WindowSystemBase::ChildrenOf(WindowId id) const {
  // Children are in insertion order; ChildAt treats the last as topmost.
  const Window* window = Find(id);
  return window ? window->Children : std::vector<WindowId>{};
}

}  // namespace platform
