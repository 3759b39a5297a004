/*
 * Provides a window system with no display, for tests. The clock is a plain counter moved only by
 * AdvanceClock, ElapseTime and WaitForWork, so time passes instantly unless HoldClock pauses it.
 * Input comes from calls that set a simulated cursor, buttons and keys, which feed the base
 * class's input path. Windows of other programs are entries in ForeignWindows, the root window
 * covering the screen among them. Each Present is kept per window as a frame of 0x00RRGGBB pixels,
 * together with a count of presents.
 */
#include "platform/headless/HeadlessWindowSystem.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Reads one pixel of any supported layout as 0x00RRGGBB (alpha is dropped: the window has
// nothing behind it to blend with).
uint32_t ReadPixel(const PixelView& view, int32_t x, int32_t y) {
  const uint8_t* row = view.Row(y);
  switch (view.Format) {
    case PixelFormat::Bgr24: {
      const uint8_t* p = row + size_t(x) * 3;
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    case PixelFormat::Bgrx32:
    case PixelFormat::Bgra32: {
      const uint8_t* p = row + size_t(x) * 4;
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
  }
  return 0;
}

}  // namespace

HeadlessWindowSystem::HeadlessWindowSystem(int32_t screenWidth, int32_t screenHeight)
    : Layout{Monitor{TRect{0, 0, screenWidth, screenHeight}, true}} {
  // The root window has an empty class name, so ForeignFindWindow never returns it.
  ForeignWindows[kRootWindow] = Foreign{TRect{0, 0, screenWidth, screenHeight}, {}, {}};
}

void HeadlessWindowSystem::SetMonitors(std::vector<Monitor> monitors) { Layout = std::move(monitors); }

bool HeadlessWindowSystem::ProcessMessages() {
  Message message;
  // The queue is drained with no filter; WM_QUIT stops the drain at once and leaves whatever
  // follows it queued.
  while (PeekMessage(message, 0, 0, 0, PM_REMOVE)) {
    if (message.Id == WM_QUIT) return false;
    TranslateMessage(message);
    DispatchMessage(message);
  }
  return true;
}

// The clock stops at each timer's due time in turn, and messages are processed at each stop: with
// timers due at 30 and 70 and ms 100, the clock goes 30, 70, then 100. std::max keeps an overdue
// timer from moving the clock backwards. Returns false as soon as WM_QUIT is met.
bool HeadlessWindowSystem::AdvanceClock(uint64_t ms) {
  const uint64_t target = Clock + ms;
  for (;;) {
    if (!ProcessMessages()) return false;
    const auto next = NextTimerDue();
    if (!next || *next > target) break;
    Clock = std::max(Clock, *next);
  }
  Clock = target;
  return ProcessMessages();
}

void HeadlessWindowSystem::ElapseTime(uint64_t ms) {
  // This moves time and queues the due timers but dispatches nothing; the caller's loop does that.
  Clock += ms;
  QueueDueTimers();
}

void HeadlessWindowSystem::HoldClock() {
  std::lock_guard lock(QueueLock);
  ++Holds;
}

// Waking every waiter after the count drops lets a WaitForWork that was blocked by the hold go on.
void HeadlessWindowSystem::ReleaseClock() {
  {
    std::lock_guard lock(QueueLock);
    if (Holds > 0) --Holds;
  }
  QueueChanged.notify_all();
}

bool HeadlessWindowSystem::WaitForWork(std::optional<uint64_t> deadline) {
  std::unique_lock lock(QueueLock);
  // While the clock is held, waiting blocks until another thread queues something or the hold
  // ends, instead of jumping ahead in time.
  if (Holds > 0) {
    QueueChanged.wait(lock, [&] { return !QueueEmptyLocked() || Holds == 0; });
    return true;
  }
  if (!QueueEmptyLocked()) return true;
  // With nothing queued and no timer set, nothing can ever arrive, so GetMessage ends.
  if (!deadline) return false;
  // Time jumps straight to the next timer instead of being waited out.
  Clock = std::max(Clock, *deadline);
  return true;
}

void HeadlessWindowSystem::MoveCursor(int32_t x, int32_t y) {
  Cursor = TPoint{x, y};
  PointerInput(WM_MOUSEMOVE);
}

void HeadlessWindowSystem::PointerInput(uint32_t msg) {
  // Nothing is queued when no visible window lies under the cursor; otherwise the point is made
  // relative to the hit window's native root, e.g. a root client origin of (100,50) and a cursor
  // at (130,70) give (30,20).
  const WindowId hit = WindowAt(Cursor);
  if (hit == 0) return;
  const WindowId root = NativeRoot(hit);
  const TPoint origin = ScreenOrigin(root);
  MouseInput(root, msg, TPoint{Cursor.X - origin.X, Cursor.Y - origin.Y}, MouseKeys());
}

void HeadlessWindowSystem::MoveCursorBy(int32_t dx, int32_t dy) {
  MoveCursor(Cursor.X + dx, Cursor.Y + dy);
}

WindowId HeadlessWindowSystem::KeyTarget() {
  // Keys go to the focused window, or to the foreground window when nothing has focus.
  return GetFocus() != 0 ? GetFocus() : GetForegroundWindow();
}

void HeadlessWindowSystem::KeyDown(uint16_t vk) { KeyInput(KeyTarget(), vk, true); }
void HeadlessWindowSystem::KeyUp(uint16_t vk) { KeyInput(KeyTarget(), vk, false); }

void HeadlessWindowSystem::PressKey(uint16_t vk) {
  KeyDown(vk);
  KeyUp(vk);
}

WPARAM HeadlessWindowSystem::MouseKeys() const {
  WPARAM keys = 0;
  if (Buttons[0]) keys |= MK_LBUTTON;
  if (Buttons[1]) keys |= MK_RBUTTON;
  if (Buttons[2]) keys |= MK_MBUTTON;
  // GetKeyState is not const, hence the cast.
  auto self = const_cast<HeadlessWindowSystem*>(this);
  if (self->GetKeyState(VK_SHIFT)) keys |= MK_SHIFT;
  if (self->GetKeyState(VK_CONTROL)) keys |= MK_CONTROL;
  return keys;
}

void HeadlessWindowSystem::QueueButton(MouseButton button, bool down) {
  static constexpr uint32_t kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr uint32_t kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  const int index = int(button);
  // The button state changes before the message is queued, so MouseKeys includes the button on its
  // own down message and leaves it out of its up message.
  Buttons[index] = down;
  PointerInput(down ? kDown[index] : kUp[index]);
}

void HeadlessWindowSystem::ButtonDown(MouseButton button) { QueueButton(button, true); }
void HeadlessWindowSystem::ButtonUp(MouseButton button) { QueueButton(button, false); }

void HeadlessWindowSystem::Click(MouseButton button) {
  ButtonDown(button);
  ButtonUp(button);
}

void HeadlessWindowSystem::AddForeignWindow(WindowId id, const TRect& screenRect) {
  ForeignWindows[id] = Foreign{screenRect, {}, {}};
}

void HeadlessWindowSystem::AddForeignTopLevel(WindowId id, const std::string& className,
                                              const std::string& title) {
  // A top-level foreign window covers the primary monitor and carries a class and title, so
  // FindWindow can find it.
  ForeignWindows[id] = Foreign{PrimaryMonitorRect(), className, title};
}

PixelBuffer HeadlessWindowSystem::DesktopPicture(WindowId hostWindow) {
  auto it = DesktopPictures.find(hostWindow);
  return it == DesktopPictures.end() ? PixelBuffer{} : it->second;
}

void HeadlessWindowSystem::ResizeForeignWindow(WindowId id, const TRect& screenRect) {
  auto it = ForeignWindows.find(id);
  // Unknown ids are ignored, and no window of ours is told.
  if (it == ForeignWindows.end()) return;
  it->second.Rect = screenRect;
  ForeignResized(id);
}

void HeadlessWindowSystem::DestroyForeignWindow(WindowId id) {
  // Only a known id notifies the windows inside it.
  if (ForeignWindows.erase(id)) ForeignWindowGone(id);
}

bool HeadlessWindowSystem::ForeignIsWindow(WindowId id) { return ForeignWindows.count(id) != 0; }

TRect HeadlessWindowSystem::ForeignScreenRect(WindowId id) {
  auto it = ForeignWindows.find(id);
  return it == ForeignWindows.end() ? TRect{} : it->second.Rect;
}

WindowId HeadlessWindowSystem::ForeignFindWindow(const std::string& className,
                                                 const std::string& title) {
  const std::string wanted = WindowNameKey(className, title);
  for (const auto& [id, foreign] : ForeignWindows) {
    // The map is ordered by id, so among equal names the smallest id wins; entries without a class
    // name never match.
    if (!foreign.ClassName.empty() && WindowNameKey(foreign.ClassName, foreign.Title) == wanted) {
      return id;
    }
  }
  return 0;
}

void HeadlessWindowSystem::NativeDestroyed(Window& window) {
  // Afterwards LastFrame returns null and PresentCount 0 for this id.
  Frames.erase(window.Id);
  Presents.erase(window.Id);
}

bool HeadlessWindowSystem::Present(WindowId id, const PixelView& src, const TRect& dst) {
  if (!IsWindow(id) || src.Empty()) return false;
  const TRect client = GetClientRect(id);
  Frame& frame = Frames[id];
  // A change of client size reallocates the frame in black; otherwise the frame is kept, and
  // pixels outside dst keep what earlier presents left there.
  if (frame.Width != client.Width() || frame.Height != client.Height()) {
    frame.Width = client.Width();
    frame.Height = client.Height();
    frame.Pixels.assign(size_t(std::max(0, frame.Width)) * size_t(std::max(0, frame.Height)), 0);
  }
  // The count grows even when dst is empty and nothing is drawn.
  ++Presents[id];
  if (dst.Width() <= 0 || dst.Height() <= 0) return true;
  if (dst.Width() == src.Width && dst.Height() == src.Height && src.Format != PixelFormat::Bgr24) {
    // The usual case, a back buffer of the window's size: whole rows, the fourth byte dropped.
    const int32_t x0 = std::max(0, dst.Left), x1 = std::min(frame.Width, dst.Right);
    // Rows and columns are clipped to the frame, while the source is read from the matching offset
    // inside dst.
    for (int32_t y = std::max(0, dst.Top); y < std::min(frame.Height, dst.Bottom); ++y) {
      const uint8_t* from = src.Row(y - dst.Top) + size_t(x0 - dst.Left) * 4;
      uint32_t* to = frame.Pixels.data() + size_t(y) * size_t(frame.Width);
      for (int32_t x = x0; x < x1; ++x, from += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, from, 4);
        to[x] = pixel & 0x00FFFFFFu;
      }
    }
    return true;
  }
  // Nearest pixel scaling; a plain copy when the sizes match.
  for (int32_t y = std::max(0, dst.Top); y < std::min(frame.Height, dst.Bottom); ++y) {
    // Nearest pixel: a 320-pixel source stretched over a 640-pixel dst gives sx = x*320/640, so
    // each source pixel fills two frame pixels.
    const int32_t sy = int32_t(int64_t(y - dst.Top) * src.Height / dst.Height());
    for (int32_t x = std::max(0, dst.Left); x < std::min(frame.Width, dst.Right); ++x) {
      const int32_t sx = int32_t(int64_t(x - dst.Left) * src.Width / dst.Width());
      frame.Pixels[size_t(y) * size_t(frame.Width) + size_t(x)] = ReadPixel(src, sx, sy);
    }
  }
  return true;
}

const HeadlessWindowSystem::Frame* HeadlessWindowSystem::LastFrame(WindowId window) const {
  auto it = Frames.find(window);
  return it == Frames.end() ? nullptr : &it->second;
}

int HeadlessWindowSystem::PresentCount(WindowId window) const {
  auto it = Presents.find(window);
  return it == Presents.end() ? 0 : it->second;
}

}  // namespace platform
