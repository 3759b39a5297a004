#include "platform/qt/WindowFrame.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace platform {
namespace {

constexpr int kPixelBytes = 4;
// Image requests are cut into strips of at most this many bytes, so that one frame does not
// hold the server for long.
constexpr size_t kStripBytes = size_t(1) << 20;

bool ServerSharesMemory(xcb_connection_t* c) {
  // Asking a server for an extension it lacks would break the connection.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
  if (!extension || !extension->present) return false;
  auto* reply = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
  const bool offered = reply != nullptr;
  free(reply);
  return offered;
}

}  // namespace

WindowFrame::WindowFrame(xcb_connection_t* connection, FrameTransport wanted)
    : Connection(connection),
      Shared(connection && wanted == FrameTransport::SharedMemory && ServerSharesMemory(connection)) {
  Resize(QSize(1, 1));
}

WindowFrame::~WindowFrame() {
  WaitUntilRead();
  Release(Current);
  if (Connection && Composed.Pixmap != 0) xcb_free_pixmap(Connection, Composed.Pixmap);
  if (Connection && Gc != 0) xcb_free_gc(Connection, Gc);
  if (Connection) xcb_flush(Connection);
}

WindowFrame::Memory WindowFrame::Allocate(QSize size) {
  const size_t bytes = size_t(size.width()) * size_t(size.height()) * kPixelBytes;
  if (Shared) {
    // Fresh shared memory is zero, black, and costs nothing until it is written.
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (address != reinterpret_cast<void*>(-1)) {
      const uint32_t segment = xcb_generate_id(Connection);
      xcb_generic_error_t* error =
          xcb_request_check(Connection, xcb_shm_attach_checked(Connection, segment, uint32_t(id), 1));
      // Gone with the last detach, ours or the server's, even if the program ends abruptly.
      shmctl(id, IPC_RMID, nullptr);
      if (!error) {
        return Memory{std::shared_ptr<uint8_t>(static_cast<uint8_t*>(address), [](uint8_t* bytes) { shmdt(bytes); }),
                      segment};
      }
      free(error);
      shmdt(address);
    } else if (id >= 0) {
      shmctl(id, IPC_RMID, nullptr);
    }
    Shared = false;  // a server on another machine, or no segments left: plain requests
  }
  return Memory{std::shared_ptr<uint8_t>(static_cast<uint8_t*>(std::calloc(bytes, 1)), std::free), 0};
}

// The server lets go of the segment now; our mapping goes with its last holder.
void WindowFrame::Release(Memory& memory) {
  if (memory.Segment != 0) {
    xcb_shm_detach(Connection, memory.Segment);
    xcb_flush(Connection);
  }
  memory = Memory{};
}

void WindowFrame::Resize(QSize size) {
  size = size.expandedTo(QSize(1, 1));
  if (size == Image.size()) return;
  WaitUntilRead();
  Memory next = Allocate(size);
  if (!next.Bytes) throw std::bad_alloc();
  QImage image(next.Bytes.get(), size.width(), size.height(), qsizetype(size.width()) * kPixelBytes,
               QImage::Format_RGB32);
  const int rows = std::min(size.height(), Image.height());
  const size_t rowBytes = size_t(std::min(size.width(), Image.width())) * kPixelBytes;
  for (int y = 0; y < rows; ++y) std::memcpy(image.scanLine(y), Image.constScanLine(y), rowBytes);
  Release(Current);
  Current = next;
  Image = image;
  Composed.From.clear();  // the rows were placed in the old frame
}

QImage& WindowFrame::Pixels() {
  WaitUntilRead();
  return Image;
}

PixelView WindowFrame::Lend(const QRect& rect, std::shared_ptr<void>& hold) {
  hold.reset();
  if (rect.isEmpty() || !Image.rect().contains(rect)) return PixelView{};
  WaitUntilRead();
  hold = Current.Bytes;
  // constScanLine: the image wraps our memory and must never detach into a copy of it.
  uint8_t* first = const_cast<uint8_t*>(Image.constScanLine(rect.y())) + size_t(rect.x()) * kPixelBytes;
  return PixelView{first, Image.bytesPerLine(),
                   rect.width(), rect.height(), PixelFormat::Bgrx32};
}

bool WindowFrame::Holds(const PixelView& view, QPoint at) const {
  return view.Format == PixelFormat::Bgrx32 && view.Step == Image.bytesPerLine() &&
         Image.rect().contains(QRect(at, QSize(view.Width, view.Height))) &&
         view.Row0 == Image.constScanLine(at.y()) + size_t(at.x()) * kPixelBytes;
}

bool WindowFrame::Compose(uint32_t window, const QRect& area, const PixelView& picture, uint64_t version,
                          const std::vector<int32_t>& from) {
  if (!Connection || picture.Empty() || picture.Format != PixelFormat::Bgrx32 || picture.Step < 0 ||
      !Image.rect().contains(area) || from.size() != size_t(area.height()))
    return false;
  if (window != Target) Bind(window);
  if (Gc == 0) return false;
  const QSize size(picture.Width, picture.Height);
  if (Composed.Pixmap == 0 || Composed.PixmapSize != size) {
    if (Composed.Pixmap != 0) xcb_free_pixmap(Connection, Composed.Pixmap);
    Composed.Pixmap = xcb_generate_id(Connection);
    // A server short of memory refuses: the rows are then sent as pixels, as without this.
    if (xcb_generic_error_t* error = xcb_request_check(
            Connection, xcb_create_pixmap_checked(Connection, Depth, Composed.Pixmap, window,
                                                  uint16_t(size.width()), uint16_t(size.height())))) {
      free(error);
      Composed = Composition{};
      return false;
    }
    Composed.PixmapSize = size;
    Composed.Version = 0;
  }
  if (Composed.Version != version) {
    PutRows(Composed.Pixmap, picture.Row0, picture.Step, picture.Width, picture.Height, 0, 0);
    Composed.Version = version;
  }
  Composed.Area = area;
  Composed.From = from;
  return true;
}

void WindowFrame::Uncompose(const QRect& rect) {
  const int first = std::max(rect.top(), Composed.Area.top()) - Composed.Area.top();
  const int last = std::min(rect.bottom(), Composed.Area.bottom()) - Composed.Area.top();
  for (int i = std::max(first, 0); i <= last && i < int(Composed.From.size()); ++i) Composed.From[size_t(i)] = -1;
}

int WindowFrame::ComposedRow(int y) const {
  const int i = y - Composed.Area.top();
  return i >= 0 && i < int(Composed.From.size()) ? Composed.From[size_t(i)] : -1;
}

// A round trip was sent after each put from shared memory: its reply says the server is done
// reading. It has usually come long before the next frame is drawn.
void WindowFrame::WaitUntilRead() {
  if (!ReadPending) return;
  ReadPending = false;
  free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus_cookie_t{ReadCheck}, nullptr));
  // A window destroyed meanwhile (a preview whose host closed) is no fault of the frame. The
  // answers are all in by now, so claiming them costs no wait.
  if (PutPending) free(xcb_request_check(Connection, xcb_void_cookie_t{PutCheck}));
  PutPending = false;
}

void WindowFrame::Bind(uint32_t window) {
  if (Gc != 0) xcb_free_gc(Connection, Gc);
  Gc = 0;
  Target = window;
  auto* geometry = xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, window), nullptr);
  Depth = geometry ? geometry->depth : 0;
  free(geometry);
  // True-colour windows keep a pixel in 32 bits, blue first, as the frame does.
  if (Depth != 24 && Depth != 32) return;
  Gc = xcb_generate_id(Connection);
  const uint32_t noExposures = 0;
  xcb_create_gc(Connection, Gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

void WindowFrame::Show(uint32_t window, const QRect& wanted) {
  const QRect rect = wanted.intersected(Image.rect());
  if (!Connection || rect.isEmpty()) return;
  if (window != Target) Bind(window);
  if (Gc == 0) return;
  WaitUntilRead();
  bool sent = false;
  bool copies = false;
  // Runs of rows, each from the frame's memory or from neighbouring rows of the kept picture.
  for (int y = rect.top(); y <= rect.bottom();) {
    const int from = ComposedRow(y);
    int end = y + 1;
    while (end <= rect.bottom() && (from < 0 ? ComposedRow(end) < 0 : ComposedRow(end) == from + (end - y)))
      ++end;
    const QRect rows(rect.x(), y, rect.width(), end - y);
    const QRect copied = rows.intersected(QRect(Composed.Area.x(), y, Composed.Area.width(), end - y));
    if (from < 0 || copied.isEmpty()) {
      Send(window, rows, sent);
    } else {
      // Unchecked: a checked request costs the client an allocation and a claim each, and a
      // window gone meanwhile is no fault of the frame (the window system drops the errors).
      xcb_copy_area(Connection, Composed.Pixmap, window, Gc, int16_t(copied.x() - Composed.Area.x()),
                    int16_t(from), int16_t(copied.x()), int16_t(y), uint16_t(copied.width()),
                    uint16_t(copied.height()));
      copies = true;
      if (copied.left() > rows.left())
        Send(window, QRect(rows.left(), y, copied.left() - rows.left(), rows.height()), sent);
      if (copied.right() < rows.right())
        Send(window, QRect(copied.right() + 1, y, rows.right() - copied.right(), rows.height()), sent);
    }
    y = end;
  }
  // The round trip also after copies alone: the next frame waits for it, so the saver never
  // runs ahead of a busy server.
  if (sent || copies) {
    ReadCheck = xcb_get_input_focus(Connection).sequence;
    ReadPending = true;
    // Lent memory is drawn in again without asking first: the server must be done with it.
    if (sent && Current.Bytes.use_count() > 1) {
      xcb_flush(Connection);
      WaitUntilRead();
    }
  }
  xcb_flush(Connection);
}

void WindowFrame::Send(uint32_t window, const QRect& rect, bool& sent) {
  if (!Shared) {
    PutRows(window, Image.constScanLine(rect.y()) + size_t(rect.x()) * kPixelBytes, Image.bytesPerLine(),
            rect.width(), rect.height(), rect.x(), rect.y());
    return;
  }
  // Only the last put is checked: one answer says the server has read them all.
  if (PutPending) xcb_discard_reply(Connection, PutCheck);
  PutCheck = xcb_shm_put_image_checked(Connection, window, Gc, uint16_t(Image.width()),
                                       uint16_t(Image.height()), uint16_t(rect.x()), uint16_t(rect.y()),
                                       uint16_t(rect.width()), uint16_t(rect.height()), int16_t(rect.x()),
                                       int16_t(rect.y()), Depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, Current.Segment, 0)
                 .sequence;
  PutPending = sent = true;
}

void WindowFrame::PutRows(uint32_t drawable, const uint8_t* first, std::ptrdiff_t step, int width, int rows,
                          int x, int y) {
  const size_t rowBytes = size_t(width) * kPixelBytes;
  const size_t limit = std::min(kStripBytes, size_t(xcb_get_maximum_request_length(Connection)) * 4 - 64);
  const int stripRows = int(std::max<size_t>(1, limit / rowBytes));
  const bool packed = step == std::ptrdiff_t(rowBytes);
  std::vector<uint8_t> strip(packed ? 0 : rowBytes * size_t(std::min(stripRows, rows)));
  for (int top = 0; top < rows; top += stripRows) {
    const int count = std::min(stripRows, rows - top);
    const uint8_t* data = first + std::ptrdiff_t(top) * step;
    if (!packed) {
      for (int i = 0; i < count; ++i)
        std::memcpy(strip.data() + rowBytes * size_t(i), data + std::ptrdiff_t(i) * step, rowBytes);
      data = strip.data();
    }
    const xcb_void_cookie_t put = xcb_put_image_checked(
        Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, Gc, uint16_t(width), uint16_t(count), int16_t(x),
        int16_t(y + top), 0, Depth, uint32_t(rowBytes * size_t(count)), data);
    // Errors (a window gone meanwhile) are nobody's business.
    xcb_discard_reply(Connection, put.sequence);
  }
}

}  // namespace platform
