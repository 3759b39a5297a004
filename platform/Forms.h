#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/WindowSystem.h"

// The application framework the program's forms derive from: components with an owner,
// windowed controls on the window system, forms, timers and the application object.
namespace platform {

class TComponent;
using TNotifyEvent = std::function<void(TComponent* sender)>;

// Shift state bits of key and mouse events.
enum TShiftState : uint32_t {
  ssNone = 0,
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
};

class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();  // frees the owned components, last first
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return OwnerComponent; }
  const std::vector<TComponent*>& Components() const { return Owned; }
  std::string Name;
  // Called once on every owned component after the owner's description has been read.
  virtual void Loaded() {}

 private:
  TComponent* OwnerComponent;
  std::vector<TComponent*> Owned;
};

enum class TAlign { None, Client };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum class TBorderStyle { None, Sizeable };
enum class TWindowState { Normal, Maximized, Minimized };

class TCustomForm;

// A control with a window of its own. The window is made on first use of Handle(), or
// when it gets a parent that has one; the windows of its child controls are made with it.
// Errors raised by the control's handlers go to the application's standard error box.
class TWinControl : public TComponent {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;  // destroys the window

  // The control's window, made on first use. 0 once the window system has destroyed it
  // (with its parent window): it is not made again.
  WindowId Handle();
  bool HandleAllocated() const { return Window != 0; }
  bool HandleDestroyed() const { return WindowGone; }
  TWinControl* Parent() const { return ParentControl; }
  virtual void SetParent(TWinControl* parent);
  // The nearest form among this control and its parents, or none.
  TCustomForm* OwnerForm();

  TRect BoundsRect() const { return Bounds; }
  void SetBounds(const TRect& bounds);
  int32_t Width() const { return Bounds.Width(); }
  int32_t Height() const { return Bounds.Height(); }
  TRect ClientRect() const { return TRect{0, 0, Bounds.Width(), Bounds.Height()}; }
  TPoint ClientOrigin();  // screen coordinates of the client area's top-left corner
  void SetAlign(TAlign align);
  TAlign Align() const { return Alignment; }
  void SetCursor(CursorShape cursor);
  CursorShape Cursor() const { return CursorValue; }

  std::function<void(TComponent* sender, uint32_t shift, int32_t x, int32_t y)> OnMouseMove;
  // A mouse button went down over the control (client coordinates).
  std::function<void(TComponent* sender, TMouseButton button, uint32_t shift, int32_t x, int32_t y)>
      OnMouseDown;

 protected:
  // The window procedure of the control; the default hands messages to DefWindowProc
  // and turns them into the control's events.
  virtual LRESULT WndProc(uint32_t msg, WPARAM wParam, LPARAM lParam);
  virtual CreateParams MakeCreateParams();
  virtual void Resized() {}  // the size changed
  virtual void HandleCreated() {}
  // A key reached this control: first the key preview of the parent form, then KeyDown.
  // True when a handler consumed it (set key to 0).
  bool DoKeyDown(uint16_t& key, uint32_t shift);
  virtual void KeyDown(uint16_t& key, uint32_t shift) { (void)key, (void)shift; }
  void AlignChildren();

 private:
  friend class TCustomForm;
  static LRESULT ClassProc(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam);
  void BoundsChanged(const TRect& old);
  WindowId Window = 0;
  bool WindowGone = false;
  uint64_t Generation = 0;  // of the window system the window was made on
  TWinControl* ParentControl = nullptr;
  std::vector<TWinControl*> Children;
  TRect Bounds{0, 0, 100, 100};
  TAlign Alignment = TAlign::None;
  CursorShape CursorValue = CursorShape::Arrow;
};

class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* owner);

  // A native parent window (the host window); the form becomes its child window.
  void SetParentWindow(WindowId parent);
  WindowId ParentWindow() const { return HostWindow; }
  void SetBorderStyle(TBorderStyle style);
  TBorderStyle BorderStyle() const { return Border; }
  void SetWindowState(TWindowState state);
  TWindowState WindowState() const { return State; }
  bool KeyPreview = false;
  uint32_t Color = 0;  // 0x00BBGGRR
  std::string Caption;  // the window title

  void Show();
  void Hide();
  bool Visible();
  // Hides the form; it and its timers stay alive. WM_CLOSE comes here too.
  void Close();

  TNotifyEvent OnCreate;
  std::function<void(TComponent* sender, uint16_t& key, uint32_t shift)> OnKeyDown;

  // Runs Loaded on every component, then OnCreate; errors go to the standard error box.
  void FinishCreation();

 protected:
  LRESULT WndProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
  CreateParams MakeCreateParams() override;
  void KeyDown(uint16_t& key, uint32_t shift) override;

 private:
  WindowId HostWindow = 0;
  TBorderStyle Border = TBorderStyle::Sizeable;
  TWindowState State = TWindowState::Normal;
};

// A timer component: ticks on the window system's timers from its creation while it is
// enabled with an interval above 0. Errors raised by OnTimer go to the standard error box.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  void SetInterval(uint32_t ms);
  uint32_t Interval() const { return IntervalMs; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return IsEnabled; }
  TNotifyEvent OnTimer;

 private:
  void Update();
  uint32_t IntervalMs = 1000;
  bool IsEnabled = true;
  WindowId TimerWindow = 0;
  uint64_t Generation = 0;
};

// The application object: the standard error box.
class Application {
 public:
  static void ShowException(const std::exception& error);
  static void HandleException();  // call from a catch block
};

}  // namespace platform
