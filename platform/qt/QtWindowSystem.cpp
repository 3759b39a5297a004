#include "platform/qt/QtWindowSystem.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QCloseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qt/QtDisplay.h"
#include "platform/qt/WindowFrame.h"

namespace platform {
namespace {

xcb_connection_t* Connection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const std::string& name, bool create) {
  xcb_connection_t* c = Connection();
  if (!c) return XCB_ATOM_NONE;
  auto cookie = xcb_intern_atom(c, create ? 0 : 1, uint16_t(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  free(reply);
  return atom;
}

// The connection frames go straight to windows on: the display's, when its screen is true
// colour (as any X server of today's is); else none, and Qt paints the frames.
xcb_connection_t* FrameConnection() {
  xcb_connection_t* c = Connection();
  if (!c) return nullptr;
  const uint8_t depth = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root_depth;
  return depth == 24 || depth == 32 ? c : nullptr;
}

// The selection that marks a top-level window for FindWindow; names compare without case.
std::string MarkerName(const std::string& className, const std::string& title) {
  return "_LUMENMERE_WINDOW " + WindowSystemBase::WindowNameKey(className, title);
}

uint16_t VirtualKey(const QKeyEvent* event) {
  const int key = event->key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return uint16_t('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return uint16_t('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return uint16_t(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0xFF;  // a key without a code of its own still counts as a key
  }
}

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

}  // namespace

// The native widget of a top-level window or of a window inside a foreign one. It keeps
// the last presented pixels of the windows inside it and shows them. On X they go from its
// frame straight to the X window, and Qt paints nothing (no backing store of its own, no
// second copy of each frame); on Qt's other platforms Qt paints the frame.
//
// Qt measures a widget in pixels scaled by its screen's factor (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS, a desktop's DPI); our windows, their frames and their input are
// in the screen's own pixels, so a lake is never drawn small and blown up.
class NativeWindow final : public QWidget {
 public:
  NativeWindow(QtWindowSystem& owner, WindowId id)
      : Direct(FrameConnection() != nullptr),
        Frame(FrameConnection(), FrameTransport::SharedMemory),
        Owner(owner),
        Id(id) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    if (Direct) setAttribute(Qt::WA_PaintOnScreen);
  }

  const bool Direct;  // frames go straight to the X window
  WindowFrame Frame;  // in the screen's own pixels: the black class background at first
  bool Syncing = false;

  double Scale() const { return devicePixelRatioF(); }
  QSize DeviceSize() const { return QSize(qRound(width() * Scale()), qRound(height() * Scale())); }
  // Qt's rectangle that covers `device`, and the other way round.
  QRect ToLogical(const QRect& device) const {
    const double s = Scale();
    return QRectF(device.x() / s, device.y() / s, device.width() / s, device.height() / s).toAlignedRect();
  }
  QRect ToDevice(const QRect& logical) const {
    const double s = Scale();
    return QRectF(logical.x() * s, logical.y() * s, logical.width() * s, logical.height() * s).toAlignedRect();
  }
  // Shows `device` of the frame: now on X, at Qt's next paint elsewhere.
  void Show(const QRect& device) {
    if (Direct) {
      Frame.Show(uint32_t(winId()), device);
    } else {
      update(ToLogical(device));
    }
  }

  // Places the widget on `bounds`, in the screen's pixels, or in its foreign parent's.
  void Place(const TRect& bounds, bool inForeign) {
    const double s = Scale();
    // Qt keeps a screen's origin where it is and scales from there.
    const QPoint origin = inForeign || !screen() ? QPoint() : screen()->geometry().topLeft();
    Syncing = true;
    setGeometry(origin.x() + qRound((bounds.Left - origin.x()) / s),
                origin.y() + qRound((bounds.Top - origin.y()) / s),
                std::max(1, qRound(bounds.Width() / s)), std::max(1, qRound(bounds.Height() / s)));
    Syncing = false;
  }

  void FitFrame() { Frame.Resize(DeviceSize()); }

  QPaintEngine* paintEngine() const override { return Direct ? nullptr : QWidget::paintEngine(); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    FitFrame();
    const QRect area = event->rect();
    if (Direct) {
      Show(ToDevice(area));
      return;
    }
    const double s = Scale();
    QPainter painter(this);
    painter.drawImage(QRectF(area), Frame.Pixels(),
                      QRectF(area.x() * s, area.y() * s, area.width() * s, area.height() * s));
  }

  void resizeEvent(QResizeEvent*) override {
    FitFrame();
    if (Syncing) return;
    // The window manager or the foreign parent changed the size: tell the window.
    const TRect bounds = Owner.GetWindowRect(Id);
    const QSize size = DeviceSize();
    if (bounds.Width() != size.width() || bounds.Height() != size.height()) {
      Syncing = true;
      Owner.MoveWindow(Id,
                       TRect{bounds.Left, bounds.Top, bounds.Left + size.width(), bounds.Top + size.height()});
      Syncing = false;
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    Owner.MouseInput(Id, WM_MOUSEMOVE, Point(event), MouseKeys(event->buttons(), event->modifiers()));
  }

  void mousePressEvent(QMouseEvent* event) override { Button(event, true); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { Button(event, true); }
  void mouseReleaseEvent(QMouseEvent* event) override { Button(event, false); }

  void keyPressEvent(QKeyEvent* event) override { Key(event, true); }
  void keyReleaseEvent(QKeyEvent* event) override { Key(event, false); }

  void closeEvent(QCloseEvent* event) override {
    // The window manager's close button: a close command, which the window may swallow.
    event->ignore();
    Owner.PostMessage(Id, WM_SYSCOMMAND, SC_CLOSE, 0);
  }

  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || Syncing) return;
    if (isActiveWindow()) {
      if (Owner.GetForegroundWindow() != Id) Owner.Activate(Id);
    } else if (Owner.GetForegroundWindow() == Id && !Owner.NativeDeactivated(Id)) {
      // The window refused to lose the activation: take it back.
      raise();
      activateWindow();
    }
  }

 private:
  // The widget is its window's root, so the window's position is the widget's; unlike
  // position() it keeps the half pixels that a scale factor of 2 makes of odd ones.
  TPoint Point(const QMouseEvent* event) const {
    const QPointF p = event->scenePosition() * Scale();
    return TPoint{qRound(p.x()), qRound(p.y())};
  }

  void Button(QMouseEvent* event, bool down) {
    uint32_t msg = 0;
    switch (event->button()) {
      case Qt::LeftButton: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
      case Qt::RightButton: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
      case Qt::MiddleButton: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
      default: return;
    }
    Owner.MouseInput(Id, msg, Point(event), MouseKeys(event->buttons(), event->modifiers()));
  }

  void Key(QKeyEvent* event, bool down) {
    // The modifiers as the event reports them, which catches presses made while another
    // window had the focus; the key itself is noted by the shared path.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const uint16_t vk = VirtualKey(event);
    if (vk != VK_SHIFT) Owner.SetKeyHeld(VK_SHIFT, modifiers & Qt::ShiftModifier);
    if (vk != VK_CONTROL) Owner.SetKeyHeld(VK_CONTROL, modifiers & Qt::ControlModifier);
    if (vk != VK_MENU) Owner.SetKeyHeld(VK_MENU, modifiers & Qt::AltModifier);
    Owner.KeyInput(Owner.KeyTarget(Id), vk, down, event->isAutoRepeat());
  }

  QtWindowSystem& Owner;
  WindowId Id;
};

// Follows the foreign windows our windows live in: their destruction takes our windows
// with them, and their new size is passed on. Drops the errors of frames copied into a
// window that went before its end was seen.
class ParentWatch final : public QAbstractNativeEventFilter {
 public:
  explicit ParentWatch(QtWindowSystem& owner) : Owner(owner) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
      case 0:
        // A frame's row copies into a window that went meanwhile (a host closed it): the
        // window's end is noticed by its own event, so these are nobody's business.
        return reinterpret_cast<xcb_generic_error_t*>(event)->major_code == XCB_COPY_AREA;
      case XCB_DESTROY_NOTIFY: {
        const WindowId window = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
        if (Watched(window)) {
          std::erase(Owner.WatchedParents, window);
          Owner.ForeignRects.erase(window);
          Owner.ForeignWindowGone(window);
        }
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const WindowId window = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
        if (Watched(window)) {
          Owner.ForeignRects.erase(window);
          Owner.ForeignResized(window);
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  bool Watched(WindowId window) const {
    const auto& list = Owner.WatchedParents;
    return std::find(list.begin(), list.end(), window) != list.end();
  }
  QtWindowSystem& Owner;
};

QtWindowSystem::QtWindowSystem() {
  if (!QApplication::instance()) {
    OwnedApp = OpenDisplay();
    QApplication::setQuitOnLastWindowClosed(false);
  }
  Dispatcher = QAbstractEventDispatcher::instance(QApplication::instance()->thread());
  Deadline = std::make_unique<QTimer>();
  Deadline->setSingleShot(true);
  Deadline->setTimerType(Qt::PreciseTimer);
  Watch = std::make_unique<ParentWatch>(*this);
  QApplication::instance()->installNativeEventFilter(Watch.get());
  StartMs = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch()).count());
}

QtWindowSystem::~QtWindowSystem() {
  if (QApplication::instance()) QApplication::instance()->removeNativeEventFilter(Watch.get());
  if (CursorHidden) QGuiApplication::restoreOverrideCursor();
  for (auto& [id, widget] : Widgets) delete widget;
  Widgets.clear();
  for (NativeWindow* widget : Doomed) delete widget;
  Doomed.clear();
  Deadline.reset();
  OwnedApp.reset();
}

uint64_t QtWindowSystem::Now() {
  const uint64_t now = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch()).count());
  return now - StartMs;
}

bool QtWindowSystem::WaitForWork(std::optional<uint64_t> deadline) {
  for (NativeWindow* widget : Doomed) delete widget;
  Doomed.clear();
  if (!QueueEmpty()) return true;
  if (deadline) {
    const uint64_t now = Now();
    Deadline->start(int(std::min<uint64_t>(*deadline > now ? *deadline - now : 0, 1u << 30)));
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  Deadline->stop();
  return true;
}

void QtWindowSystem::WakeUp() {
  if (Dispatcher) Dispatcher->wakeUp();
}

TPoint QtWindowSystem::GetCursorPos() {
  // The X server's own pixels: Qt's scaled position would lose the odd ones.
  if (xcb_connection_t* c = Connection()) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr)) {
      const TPoint p{pointer->root_x, pointer->root_y};
      free(pointer);
      return p;
    }
  }
  const QPoint p = QCursor::pos();
  QScreen* screen = QGuiApplication::screenAt(p);
  if (!screen) return TPoint{p.x(), p.y()};
  const QPoint origin = screen->geometry().topLeft();  // unscaled, as in NativeWindow::Place
  const double s = screen->devicePixelRatio();
  return TPoint{origin.x() + qRound((p.x() - origin.x()) * s),
                origin.y() + qRound((p.y() - origin.y()) * s)};
}

// In the screen's own pixels, as every window is.
int32_t QtWindowSystem::ScreenWidth() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->geometry().width() * screen->devicePixelRatio()) : 0;
}

int32_t QtWindowSystem::ScreenHeight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->geometry().height() * screen->devicePixelRatio()) : 0;
}

std::vector<Monitor> QtWindowSystem::Monitors() {
  std::vector<Monitor> monitors;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    // In the screen's own pixels: Qt keeps a screen's origin and scales its size.
    const QRect r = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    monitors.push_back(Monitor{TRect{r.left(), r.top(), r.left() + qRound(r.width() * ratio),
                                     r.top() + qRound(r.height() * ratio)},
                               screen == primary});
  }
  return monitors;
}

WindowId QtWindowSystem::RootWindow() {
  xcb_connection_t* c = Connection();
  if (!c) return 0;
  // The saver runs on the display's first screen, as its full-screen window does.
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

WindowId QtWindowSystem::VirtualRootWindow() {
  xcb_connection_t* c = Connection();
  const xcb_atom_t vroot = Atom("__SWM_VROOT", false);
  if (!c || vroot == XCB_ATOM_NONE) return 0;
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(RootWindow())), nullptr);
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  WindowId found = 0;
  for (int i = 0; i < count && found == 0; ++i) {
    auto* property = xcb_get_property_reply(
        c, xcb_get_property(c, 0, children[i], vroot, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!property) continue;
    if (property->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(property) >= 4) {
      found = *static_cast<const xcb_window_t*>(xcb_get_property_value(property));
    }
    free(property);
  }
  free(tree);
  return found;
}

PixelBuffer QtWindowSystem::DesktopPicture(WindowId hostWindow) {
  xcb_connection_t* c = Connection();
  if (!c) return {};
  xcb_drawable_t source = xcb_drawable_t(RootWindow());
  if (hostWindow != 0) {
    source = XCB_NONE;
    const xcb_atom_t screenshot = Atom("_SCREENSAVER_SCREENSHOT", false);
    for (xcb_window_t window = xcb_window_t(hostWindow);
         window != XCB_NONE && screenshot != XCB_ATOM_NONE && source == XCB_NONE;) {
      auto* property = xcb_get_property_reply(
          c, xcb_get_property(c, 0, window, screenshot, XCB_ATOM_PIXMAP, 0, 1), nullptr);
      if (property && property->type == XCB_ATOM_PIXMAP && xcb_get_property_value_length(property) >= 4) {
        source = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property));
      }
      free(property);
      auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
      window = tree ? tree->parent : XCB_NONE;  // none above the root
      free(tree);
    }
    if (source == XCB_NONE) return {};
  }
  auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, source), nullptr);
  if (!geometry) return {};
  const int32_t width = geometry->width;
  const int32_t height = geometry->height;
  const uint8_t depth = geometry->depth;
  free(geometry);
  // True-colour screens keep a pixel in 32 bits, blue first: our own pixel layout.
  if ((depth != 24 && depth != 32) || width <= 0 || height <= 0) return {};
  auto* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, source, 0, 0, uint16_t(width), uint16_t(height), ~0u),
      nullptr);
  if (!image) return {};
  PixelBuffer picture;
  const size_t rowBytes = size_t(width) * 4;
  if (size_t(xcb_get_image_data_length(image)) >= rowBytes * size_t(height)) {
    picture = PixelBuffer::Make(width, height, PixelFormat::Bgrx32);
    const uint8_t* data = xcb_get_image_data(image);
    for (int32_t y = 0; y < height; ++y) std::memcpy(picture.Row(y), data + rowBytes * size_t(y), rowBytes);
  }
  free(image);
  return picture;
}

bool QtWindowSystem::ForeignIsWindow(WindowId id) {
  if (ForeignRects.count(id)) return true;
  xcb_connection_t* c = Connection();
  if (!c || id == 0 || id >= kFirstOwnWindowId) return false;
  xcb_generic_error_t* error = nullptr;
  auto* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(id)), &error);
  free(error);
  if (!reply) return false;
  free(reply);
  return true;
}

// A foreign window reports no useful geometry through Qt: ask the X server. The answer for a
// parent of our windows is kept until the server says it changed: frames ask for it each time.
TRect QtWindowSystem::ForeignScreenRect(WindowId id) {
  if (auto known = ForeignRects.find(id); known != ForeignRects.end()) return known->second;
  xcb_connection_t* c = Connection();
  if (!c || id == 0 || id >= kFirstOwnWindowId) return TRect{};
  auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(id)), nullptr);
  if (!geometry) return TRect{};
  const xcb_window_t root = geometry->root;
  const int32_t width = geometry->width;
  const int32_t height = geometry->height;
  free(geometry);
  auto* origin = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, xcb_window_t(id), root, 0, 0), nullptr);
  int32_t x = 0;
  int32_t y = 0;
  if (origin) {
    x = origin->dst_x;
    y = origin->dst_y;
    free(origin);
  }
  const TRect rect{x, y, x + width, y + height};
  if (std::find(WatchedParents.begin(), WatchedParents.end(), id) != WatchedParents.end()) ForeignRects[id] = rect;
  return rect;
}

WindowId QtWindowSystem::ForeignFindWindow(const std::string& className, const std::string& title) {
  xcb_connection_t* c = Connection();
  if (!c) return 0;
  const xcb_atom_t atom = Atom(MarkerName(className, title), false);
  if (atom == XCB_ATOM_NONE) return 0;
  auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
  if (!reply) return 0;
  const WindowId owner = reply->owner;
  free(reply);
  return owner;
}

bool QtWindowSystem::IsNativeRoot(const Window& window) const {
  return window.Parent == 0 || window.ForeignParent;
}

NativeWindow* QtWindowSystem::Widget(WindowId id) {
  auto it = Widgets.find(id);
  return it == Widgets.end() ? nullptr : it->second;
}

void QtWindowSystem::ApplyFlags(Window& window, NativeWindow& widget) {
  Qt::WindowFlags flags = Qt::Window;
  if (window.ForeignParent || (window.Style & WS_POPUP) || !(window.Style & WS_CAPTION)) {
    flags |= Qt::FramelessWindowHint;
  }
  if (window.ExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  if (widget.windowFlags() != flags) widget.setWindowFlags(flags);
}

// A window manager keeps panels above ordinary windows, even topmost ones: a full-screen
// window asks it for the full-screen state (with "above" from the stays-on-top flag).
void QtWindowSystem::ApplyFullScreen(Window& window, NativeWindow& widget) {
  const Qt::WindowStates states = widget.windowState();
  const bool wanted = IsFullScreen(window.Id);
  if (wanted == states.testFlag(Qt::WindowFullScreen)) return;
  widget.Syncing = true;
  widget.setWindowState(wanted ? states | Qt::WindowFullScreen : states & ~Qt::WindowFullScreen);
  widget.Syncing = false;
}

// Widgets are made when a window first needs to be seen, so hidden helper windows (timers)
// never reach the X server.
NativeWindow* QtWindowSystem::EnsureWidget(Window& window) {
  if (!IsNativeRoot(window)) return nullptr;
  if (NativeWindow* existing = Widget(window.Id)) return existing;
  auto* widget = new NativeWindow(*this, window.Id);
  Widgets[window.Id] = widget;
  ApplyFlags(window, *widget);
  widget->setWindowTitle(QString::fromStdString(window.Title));
  widget->Place(window.Bounds, false);
  widget->FitFrame();
  ApplyFullScreen(window, *widget);
  widget->winId();
  if (window.ForeignParent) {
    widget->windowHandle()->setParent(QWindow::fromWinId(WId(window.Parent)));
    widget->Place(window.Bounds, true);
    WatchParent(window.Parent);
  }
  return widget;
}

// Another process's FindWindow asks for the owner of the marker selection. A small unmapped
// window of its own owns it, so the mark exists from creation on, before the window's
// creation message runs (and before there is any widget to see).
void QtWindowSystem::Mark(const Window& window) {
  xcb_connection_t* c = Connection();
  if (!c || Markers.count(window.Id)) return;
  const xcb_atom_t atom = Atom(MarkerName(window.ClassName, window.Title), true);
  if (atom == XCB_ATOM_NONE) return;
  const xcb_window_t marker = xcb_generate_id(c);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_create_window(c, 0, marker, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_set_selection_owner(c, marker, atom, XCB_CURRENT_TIME);
  // A round trip: the server has made the mark before the creation message runs.
  free(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
  Markers[window.Id] = marker;
}

void QtWindowSystem::Unmark(WindowId id) {
  auto it = Markers.find(id);
  if (it == Markers.end()) return;
  if (xcb_connection_t* c = Connection()) {
    xcb_destroy_window(c, it->second);  // gives up the selection with it
    xcb_flush(c);
  }
  Markers.erase(it);
}

void QtWindowSystem::WatchParent(WindowId parent) {
  xcb_connection_t* c = Connection();
  if (!c || std::find(WatchedParents.begin(), WatchedParents.end(), parent) != WatchedParents.end()) {
    return;
  }
  // Adds to the events this client already takes from that window (Qt selects some on root).
  auto* attributes = xcb_get_window_attributes_reply(
      c, xcb_get_window_attributes(c, xcb_window_t(parent)), nullptr);
  if (!attributes) return;
  const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  free(attributes);
  xcb_change_window_attributes(c, xcb_window_t(parent), XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  WatchedParents.push_back(parent);
}

void QtWindowSystem::DropWidget(WindowId id) {
  NativeWindow* widget = Widget(id);
  if (!widget) return;
  Widgets.erase(id);
  widget->hide();
  Doomed.push_back(widget);
}

void QtWindowSystem::NativeCreated(Window& window) {
  if (window.ForeignParent) WatchParent(window.Parent);
  if (window.Parent == 0) Mark(window);
}

void QtWindowSystem::NativeDestroyed(Window& window) {
  Unmark(window.Id);
  DropWidget(window.Id);
  if (!IsNativeRoot(window)) Repaint(NativeRoot(window.Parent));
}

void QtWindowSystem::NativeShown(Window& window) {
  if (!IsNativeRoot(window)) {
    Repaint(NativeRoot(window.Id));
    return;
  }
  if (window.Visible) {
    NativeWindow* widget = EnsureWidget(window);
    if (widget) widget->show();
  } else if (NativeWindow* widget = Widget(window.Id)) {
    widget->hide();
  }
}

void QtWindowSystem::NativeMoved(Window& window) {
  NativeWindow* widget = Widget(window.Id);
  if (!widget || widget->Syncing) return;
  // Leaving the full-screen state restores the old geometry, so it goes before the move;
  // entering it goes after, on the monitor the window now covers.
  if (!IsFullScreen(window.Id)) ApplyFullScreen(window, *widget);
  widget->Place(window.Bounds, window.ForeignParent);
  ApplyFullScreen(window, *widget);
}

void QtWindowSystem::NativeReparented(Window& window) {
  if (window.Parent == 0) {
    Mark(window);
  } else {
    Unmark(window.Id);  // FindWindow looks at top-level windows only
  }
  if (!IsNativeRoot(window)) {
    DropWidget(window.Id);
  } else if (window.Visible) {
    DropWidget(window.Id);  // a new parent needs a new native window
    NativeShown(window);
  }
}

void QtWindowSystem::NativeStyleChanged(Window& window) {
  NativeWindow* widget = Widget(window.Id);
  if (!widget) return;
  const bool visible = widget->isVisible();
  ApplyFlags(window, *widget);
  ApplyFullScreen(window, *widget);
  if (visible) widget->show();  // new flags hide a widget
}

void QtWindowSystem::NativeTopmostChanged(Window& window) { NativeStyleChanged(window); }

void QtWindowSystem::NativeActivated(Window& window) {
  NativeWindow* widget = Widget(window.Id);
  if (!widget) return;
  widget->Syncing = true;  // our own activation: no messages back from Qt
  widget->raise();
  widget->activateWindow();
  widget->setFocus(Qt::ActiveWindowFocusReason);
  widget->Syncing = false;
}

void QtWindowSystem::NativeMinimize(Window& window) {
  if (NativeWindow* widget = Widget(window.Id)) widget->showMinimized();
}

void QtWindowSystem::NativeCursorChanged() {
  const bool hide = CursorCounter() < 0 || CurrentCursor() == CursorShape::None;
  if (hide == CursorHidden) return;
  CursorHidden = hide;
  if (hide) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

WindowId QtWindowSystem::KeyTarget(WindowId root) {
  if (GetFocus() != 0 && NativeRoot(GetFocus()) == root) return GetFocus();
  if (GetForegroundWindow() != 0 && NativeRoot(GetForegroundWindow()) == root) return GetForegroundWindow();
  return root;
}

void QtWindowSystem::Repaint(WindowId window) {
  if (NativeWindow* widget = Widget(window)) widget->update();
}

bool QtWindowSystem::Present(WindowId id, const PixelView& src, const TRect& dst) {
  const WindowId root = NativeRoot(id);
  NativeWindow* widget = Widget(root);
  if (!widget || !IsWindowVisible(id)) return false;
  if (src.Empty() || dst.Width() <= 0 || dst.Height() <= 0) return true;
  QImage::Format format = QImage::Format_RGB32;
  switch (src.Format) {
    case PixelFormat::Bgrx32: format = QImage::Format_RGB32; break;
    case PixelFormat::Bgra32: format = QImage::Format_ARGB32_Premultiplied; break;
    case PixelFormat::Bgr24: format = QImage::Format_BGR888; break;
  }
  // Bottom-up memory is wrapped from its lowest row and drawn mirrored.
  const bool bottomUp = src.Step < 0;
  const uchar* first = bottomUp ? src.Row(src.Height - 1) : src.Row0;
  const QImage image(first, src.Width, src.Height, qsizetype(bottomUp ? -src.Step : src.Step), format);
  widget->FitFrame();
  const QRect clip = AreaInFrame(id);
  const QRect target(clip.x() + dst.Left, clip.y() + dst.Top, dst.Width(), dst.Height());
  // Pixels drawn in memory this window system lent are already in place.
  const bool inPlace = clip.contains(target) && target.size() == QSize(src.Width, src.Height) &&
                       widget->Frame.Holds(src, target.topLeft());
  widget->Frame.Uncompose(target);
  if (!inPlace) {
    QPainter painter(&widget->Frame.Pixels());
    painter.setClipRect(clip);
    if (bottomUp) {
      painter.translate(0, target.top() * 2 + target.height());
      painter.scale(1, -1);
    }
    painter.drawImage(target, image);
  }
  widget->Show(target.intersected(clip));
  return true;
}

PixelView QtWindowSystem::LendFrame(WindowId id, std::shared_ptr<void>& hold) {
  hold.reset();
  NativeWindow* widget = Widget(NativeRoot(id));
  if (!widget) return PixelView{};
  widget->FitFrame();
  return widget->Frame.Lend(AreaInFrame(id), hold);
}

QRect QtWindowSystem::AreaInFrame(WindowId id) {
  const TPoint offset = OffsetInRoot(id);
  const TRect client = GetClientRect(id);
  return QRect(offset.X, offset.Y, client.Width(), client.Height());
}

bool QtWindowSystem::ComposesRows(WindowId id) {
  NativeWindow* widget = Widget(NativeRoot(id));
  return widget && widget->Direct;
}

bool QtWindowSystem::PresentRows(WindowId id, const PixelView& frame, int32_t top, int32_t bottom,
                                 const PixelView& source, uint64_t sourceVersion,
                                 const std::vector<int32_t>& from) {
  NativeWindow* widget = Widget(NativeRoot(id));
  if (!widget || !widget->Direct || !IsWindowVisible(id)) return false;
  widget->FitFrame();
  const QRect area = AreaInFrame(id);
  if (frame.Width != area.width() || frame.Height != area.height() ||
      !widget->Frame.Holds(frame, area.topLeft()) ||
      !widget->Frame.Compose(uint32_t(widget->winId()), area, source, sourceVersion, from))
    return false;
  if (top < bottom) widget->Show(QRect(area.x(), area.y() + top, area.width(), bottom - top));
  return true;
}

void QtWindowSystem::ShowErrorBox(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Lumenmere"), QString::fromStdString(text),
                  QMessageBox::Ok);
  // Above a topmost saver window, and with the program's timers and messages going on
  // meanwhile, as under a modal box of the system.
  box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  QTimer pump;
  QObject::connect(&pump, &QTimer::timeout, [this] { DispatchPending(); });
  pump.start(5);
  box.exec();
}

}  // namespace platform
