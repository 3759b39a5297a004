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
enum TShiftState : uint32_t { ssNone = 0, ssShift = 1, ssAlt = 2, ssCtrl = 4 };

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
enum class TBorderStyle { None, Sizeable };
enum class TWindowState { Normal, Maximized, Minimized };

class TCustomForm;

// A control with a window of its own. The window is made on first use of Handle().
class TWinControl : public TComponent {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;  // destroys the window

  WindowId Handle();
  bool HandleAllocated() const { return Window != 0; }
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

  std::function<void(TComponent* sender, uint32_t shift, int32_t x, int32_t y)> OnMouseMove;

 protected:
  // The window procedure of the control; the default hands messages to DefWindowProc
  // and turns them into the control's events.
  virtual LRESULT WndProc(uint32_t msg, WPARAM wParam, LPARAM lParam);
  virtual CreateParams MakeCreateParams();
  virtual void Resized() {}  // the bounds changed
  virtual void HandleCreated() {}
  void AlignChildren();

 private:
  friend class TCustomForm;
  WindowId Window = 0;
  TWinControl* ParentControl = nullptr;
  std::vector<TWinControl*> Children;
  TRect Bounds{0, 0, 100, 100};
  TAlign Alignment = TAlign::None;
  CursorShape Cursor = CursorShape::Arrow;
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

  void Show();
  void Hide();
  bool Visible();
  // Close of a form that is not the application's main form hides it.
  void Close();

  TNotifyEvent OnCreate;
  std::function<void(TComponent* sender, uint16_t& key, uint32_t shift)> OnKeyDown;

  // Runs Loaded on every component, then OnCreate; errors go to the standard error box.
  void FinishCreation();

 protected:
  LRESULT WndProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
  CreateParams MakeCreateParams() override;

 private:
  WindowId HostWindow = 0;
  TBorderStyle Border = TBorderStyle::Sizeable;
  TWindowState State = TWindowState::Normal;
};

// A timer component: ticks on the window system's timers from the moment it is enabled.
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
};

// The application object: the standard error box and the main form's message loop.
class Application {
 public:
  static void ShowException(const std::exception& error);
  static void HandleException();  // call from a catch block
  // Runs the message loop until the quit message.
  static void Run();
};

}  // namespace platform
