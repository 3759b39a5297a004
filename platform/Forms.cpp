/*
 * Builds a small window-control layer over the window system from Windows(). Components delete
 * what they own, controls make their windows on demand and route messages to virtual handlers,
 * forms pick their window style by where they are hosted, and timers tick through hidden windows
 * of their own. One class procedure finds a window's control in a shared map, binding a new window
 * during its WM_CREATE through the thread-local Creating pointer that Handle sets. Each window
 * records the window-system generation it was made on, so windows from a replaced system are
 * forgotten rather than addressed. Exceptions from handlers go to Application::HandleException.
 */
#include "platform/Forms.h"

#include <algorithm>
#include <map>

#include "platform/Exception.h"

namespace platform {
namespace {

// Controls by window, for the class procedure; a window is bound during its WM_CREATE.
std::map<WindowId, TWinControl*>& Controls() {
  // Entries are erased on WM_DESTROY or in the control's destructor, and each time only if the
  // entry still names that control.
  static std::map<WindowId, TWinControl*> controls;
  return controls;
}

// Handle saves and restores the outer value, so a nested creation binds its own window and then
// hands the pointer back.
thread_local TWinControl* Creating = nullptr;

// Alt comes from the key message's flags, while Shift and Ctrl come from the window system's key
// state.
uint32_t KeyShift(LPARAM lParam) {
  uint32_t shift = ssNone;
  if (lParam & KF_ALTDOWN_LPARAM) shift |= ssAlt;
  if (Windows().GetKeyState(VK_SHIFT)) shift |= ssShift;
  if (Windows().GetKeyState(VK_CONTROL)) shift |= ssCtrl;
  return shift;
}

// Buttons, Shift and Ctrl come from the mouse message's key flags, and Alt from the key state.
uint32_t MouseShift(WPARAM keys) {
  uint32_t shift = ssNone;
  if (keys & MK_SHIFT) shift |= ssShift;
  if (keys & MK_CONTROL) shift |= ssCtrl;
  if (keys & MK_LBUTTON) shift |= ssLeft;
  if (keys & MK_RBUTTON) shift |= ssRight;
  if (keys & MK_MBUTTON) shift |= ssMiddle;
  if (Windows().GetKeyState(VK_MENU)) shift |= ssAlt;
  return shift;
}

// True when a window made on generation `generation` may still be addressed.
bool Current(uint64_t generation) {
  return generation == WindowSystemGeneration() && WindowSystemInstalled();
}

}  // namespace

TComponent::TComponent(TComponent* owner) : OwnerComponent(owner) {
  if (owner) owner->Owned.push_back(this);
}

// Owned components are deleted newest first. Clearing each one's owner before deleting it stops
// its destructor from erasing it from Owned while this loop runs.
TComponent::~TComponent() {
  while (!Owned.empty()) {
    TComponent* last = Owned.back();
    Owned.pop_back();
    last->OwnerComponent = nullptr;
    delete last;
  }
  if (OwnerComponent) std::erase(OwnerComponent->Owned, this);
}

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {}

// Children are detached, not deleted, since deletion follows ownership. The window is destroyed
// only while its window system is current.
TWinControl::~TWinControl() {
  for (TWinControl* child : Children) child->ParentControl = nullptr;
  Children.clear();
  if (ParentControl) std::erase(ParentControl->Children, this);
  ParentControl = nullptr;
  if (Window != 0) {
    const WindowId window = Window;
    if (Current(Generation)) Windows().DestroyWindow(window);
    auto it = Controls().find(window);
    if (it != Controls().end() && it->second == this) Controls().erase(it);
    Window = 0;
  }
}

LRESULT TWinControl::ClassProc(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  auto& controls = Controls();
  TWinControl* control = nullptr;
  // Binding happens inside CreateWindow, before it returns, so messages sent during creation
  // already reach the control.
  if (msg == WM_CREATE && Creating) {
    control = Creating;
    controls[window] = control;
    control->Window = window;
    control->Generation = WindowSystemGeneration();
  } else {
    auto it = controls.find(window);
    if (it != controls.end()) control = it->second;
  }
  if (!control) return Windows().DefWindowProc(window, msg, wParam, lParam);
  LRESULT result = 0;
  try {
    result = control->WndProc(msg, wParam, lParam);
  } catch (...) {
    Application::HandleException();
  }
  // The control forgets the window and sets WindowGone, so from then on Handle returns 0 instead
  // of making a new window.
  if (msg == WM_DESTROY) {
    // The window system takes the window away after this message; children follow.
    auto it = controls.find(window);
    if (it != controls.end() && it->second == control) controls.erase(it);
    control->Window = 0;
    control->WindowGone = true;
  }
  return result;
}

WindowId TWinControl::Handle() {
  // A window from a replaced or uninstalled window system is dropped, and a new one is made below.
  if (Window != 0 && !Current(Generation)) {
    Window = 0;  // made on a window system that has since been replaced
  }
  if (Window != 0 || WindowGone) return Window;
  const CreateParams params = MakeCreateParams();
  Windows().RegisterClass(WindowClass{params.ClassName, &TWinControl::ClassProc});
  TWinControl* outer = Creating;
  Creating = this;
  WindowId window = 0;
  // Creating is restored on both paths so an outer creation in progress stays bound.
  try {
    window = Windows().CreateWindow(params);
  } catch (...) {
    Creating = outer;
    throw;
  }
  Creating = outer;
  if (window == 0) {
    throw Exception(Format("Error creating window of %s", Name.empty() ? "a control" : Name.c_str()));
  }
  Window = window;
  Generation = WindowSystemGeneration();
  Windows().SetWindowCursor(window, CursorValue);
  // HandleCreated runs before children get windows. Children are created over a copy of the list,
  // then Client-aligned children are fitted.
  HandleCreated();
  for (TWinControl* child : std::vector<TWinControl*>(Children)) child->Handle();
  AlignChildren();
  return Window;
}

void TWinControl::SetParent(TWinControl* parent) {
  // Passing this control or its current parent does nothing. The window is reparented when both
  // sides have windows, or made now when only the parent has one.
  if (parent == ParentControl || parent == this) return;
  if (ParentControl) std::erase(ParentControl->Children, this);
  ParentControl = parent;
  if (!parent) return;
  parent->Children.push_back(this);
  if (parent->HandleAllocated()) {
    if (HandleAllocated()) {
      Windows().SetParent(Window, parent->Handle());
    } else {
      Handle();
    }
  }
  parent->AlignChildren();
}

TCustomForm* TWinControl::OwnerForm() {
  // The walk includes this control itself.
  for (TWinControl* control = this; control; control = control->ParentControl) {
    if (auto* form = dynamic_cast<TCustomForm*>(control)) return form;
  }
  return nullptr;
}

void TWinControl::SetBounds(const TRect& bounds) {
  const TRect old = Bounds;
  // With a window, Bounds takes the rect the window system reports after the move.
  if (HandleAllocated()) {
    // The size messages bring the new bounds in (BoundsChanged).
    Windows().MoveWindow(Window, bounds);
    Bounds = Windows().GetWindowRect(Window);
    return;
  }
  Bounds = bounds;
  BoundsChanged(old);
}

void TWinControl::BoundsChanged(const TRect& old) {
  // Only a change of size realigns children and calls Resized; a pure move does neither.
  if (old.Width() == Bounds.Width() && old.Height() == Bounds.Height()) return;
  AlignChildren();
  Resized();
}

TPoint TWinControl::ClientOrigin() { return Windows().ClientToScreen(Handle(), TPoint{0, 0}); }

void TWinControl::SetAlign(TAlign align) {
  Alignment = align;
  if (ParentControl) ParentControl->AlignChildren();
}

void TWinControl::AlignChildren() {
  // Works over a copy because a child's SetBounds can lead back here. Only Client-aligned children
  // are sized, each to the whole client rect.
  for (TWinControl* child : std::vector<TWinControl*>(Children)) {
    if (child->Alignment == TAlign::Client) child->SetBounds(ClientRect());
  }
}

void TWinControl::SetCursor(CursorShape cursor) {
  CursorValue = cursor;
  if (HandleAllocated()) Windows().SetWindowCursor(Window, cursor);
}

CreateParams TWinControl::MakeCreateParams() {
  if (!ParentControl) {
    throw Exception(Format("Control '%s' has no parent window", Name.c_str()));
  }
  CreateParams params;
  params.ClassName = "TWinControl";
  params.Style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  params.Bounds = Bounds;
  // Asking for the parent's handle makes the parent's window first if it has none.
  params.Parent = ParentControl->Handle();
  return params;
}

bool TWinControl::DoKeyDown(uint16_t& key, uint32_t shift) {
  // With KeyPreview, the form sees the key first, and if it handles the key, this control's
  // KeyDown is skipped. A handler marks a key handled by setting it to 0.
  TCustomForm* form = ParentControl ? ParentControl->OwnerForm() : nullptr;
  if (form && form->KeyPreview && form->DoKeyDown(key, shift)) return true;
  KeyDown(key, shift);
  return key == 0;
}

LRESULT TWinControl::WndProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
    case WM_MOVE: {
      const TRect old = Bounds;
      Bounds = Windows().GetWindowRect(Window);
      BoundsChanged(old);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Mouse messages are consumed only when a handler is set; otherwise they go to the default
      // procedure.
      if (OnMouseDown) {
        const TPoint point = PointFromLParam(lParam);
        const TMouseButton button = msg == WM_LBUTTONDOWN   ? TMouseButton::mbLeft
                                    : msg == WM_RBUTTONDOWN ? TMouseButton::mbRight
                                                            : TMouseButton::mbMiddle;
        OnMouseDown(this, button, MouseShift(wParam), point.X, point.Y);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (OnMouseMove) {
        const TPoint point = PointFromLParam(lParam);
        OnMouseMove(this, MouseShift(wParam), point.X, point.Y);
        return 0;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      uint16_t key = uint16_t(wParam);
      if (DoKeyDown(key, KeyShift(lParam))) return 0;
      break;
    }
    default:
      break;
  }
  return Windows().DefWindowProc(Window, msg, wParam, lParam);
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {}

// For a form with a window, style and parent are switched at once, between a child of the host and
// a top-level window.
void TCustomForm::SetParentWindow(WindowId parent) {
  if (parent == HostWindow) return;
  HostWindow = parent;
  if (HandleAllocated()) {
    const CreateParams params = MakeCreateParams();
    Windows().SetWindowStyle(Window, params.Style, params.ExStyle);
    Windows().SetParent(Window, parent);
  }
}

void TCustomForm::SetBorderStyle(TBorderStyle style) {
  Border = style;
  if (HandleAllocated()) {
    const CreateParams params = MakeCreateParams();
    Windows().SetWindowStyle(Window, params.Style, params.ExStyle);
  }
}

void TCustomForm::SetWindowState(TWindowState state) {
  State = state;
  // Only a visible form with a window is shown again, which refits it to the maximised area.
  if (HandleAllocated() && Visible() && state == TWindowState::Maximized) Show();
}

CreateParams TCustomForm::MakeCreateParams() {
  CreateParams params;
  params.ClassName = "TForm";
  params.Title = Caption;
  params.Bounds = BoundsRect();
  // A form hosted in a foreign window or parented to a control becomes a child window. Otherwise
  // it is a top-level app window: a popup without a border, or captioned and resizable with one.
  if (HostWindow != 0) {
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    params.Parent = HostWindow;
  } else if (Parent()) {
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    params.Parent = Parent()->Handle();
  } else {
    params.Style = (Border == TBorderStyle::None ? WS_POPUP : WS_CAPTION | WS_THICKFRAME) |
                   WS_CLIPCHILDREN;
    params.ExStyle = WS_EX_APPWINDOW;
  }
  return params;
}

void TCustomForm::Show() {
  const WindowId window = Handle();
  if (window == 0) return;
  // A maximised form fills the host's client area, the parent's client rect, or the primary
  // monitor, in that order.
  if (State == TWindowState::Maximized) {
    TRect area = Windows().PrimaryMonitorRect();
    if (HostWindow != 0) {
      area = Windows().GetClientRect(HostWindow);
    } else if (Parent()) {
      area = Parent()->ClientRect();
    }
    SetBounds(area);
  }
  Windows().ShowWindow(window, true);
  if (HostWindow == 0 && !Parent()) Windows().SetForegroundWindow(window);
}

void TCustomForm::Hide() {
  if (HandleAllocated()) Windows().ShowWindow(Window, false);
}

bool TCustomForm::Visible() { return HandleAllocated() && Windows().IsWindowVisible(Window); }

// Closing only hides the form; its window and object remain.
void TCustomForm::Close() {
  Hide();
}

void TCustomForm::FinishCreation() {
  try {
    // Owned components get Loaded before the form does and before OnCreate. An exception from any
    // of them stops the rest and is shown.
    for (TComponent* component : std::vector<TComponent*>(Components())) component->Loaded();
    Loaded();
    if (OnCreate) OnCreate(this);
  } catch (...) {
    Application::HandleException();
  }
}

void TCustomForm::KeyDown(uint16_t& key, uint32_t shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

LRESULT TCustomForm::WndProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // WM_CLOSE never reaches the default procedure.
  if (msg == WM_CLOSE) {
    Close();
    return 0;
  }
  return TWinControl::WndProc(msg, wParam, lParam);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) { Update(); }

TTimer::~TTimer() {
  if (TimerWindow != 0 && Current(Generation)) Windows().DestroyWindow(TimerWindow);
}

void TTimer::SetInterval(uint32_t ms) {
  if (ms == IntervalMs) return;
  IntervalMs = ms;
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == IsEnabled) return;
  IsEnabled = enabled;
  Update();
}

// A hidden window is made when there is none or when it belongs to a replaced window system. Its
// procedure captures this, and the destructor destroys the window while its system is current.
void TTimer::Update() {
  WindowSystem& windows = Windows();
  if (TimerWindow == 0 || !Current(Generation)) {
    // A hidden window of its own carries the timer, so it ticks whatever the form does.
    windows.RegisterClass(WindowClass{"TTimerWindow",
                                      [](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) {
                                        return Windows().DefWindowProc(w, m, wp, lp);
                                      }});
    CreateParams params;
    params.ClassName = "TTimerWindow";
    TimerWindow = windows.CreateWindow(params);
    Generation = WindowSystemGeneration();
    if (TimerWindow == 0) throw Exception("Not enough timers available");
    windows.SetWindowProc(TimerWindow, [this](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_TIMER && wp == 1) {
        try {
          if (OnTimer) OnTimer(this);
        } catch (...) {
          Application::HandleException();
        }
        return 0;
      }
      return Windows().DefWindowProc(w, m, wp, lp);
    });
  }
  // Timer 1 is always killed first and set again only when enabled with a non-zero interval, so a
  // disabled timer or zero interval leaves none running.
  windows.KillTimer(TimerWindow, 1);
  if (IsEnabled && IntervalMs > 0 && !windows.SetTimer(TimerWindow, 1, IntervalMs)) {
    throw Exception("Not enough timers available");
  }
}

void Application::ShowException(const std::exception& error) {
  Windows().ShowErrorBox(error.what());
}

// Must run inside a catch block, since it rethrows the current exception to sort it. A
// std::exception shows its own message; anything else shows a fixed text.
void Application::HandleException() {
  try {
    throw;
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    Windows().ShowErrorBox("Unknown error");
  }
}

}  // namespace platform
