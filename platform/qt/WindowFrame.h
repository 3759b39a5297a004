#pragma once
#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Canvas.h"

typedef struct xcb_connection_t xcb_connection_t;

namespace platform {

// How a frame's pixels reach the X server.
enum class FrameTransport {
  SharedMemory,  // an MIT-SHM segment the server reads from: no copy through the socket
  Requests,      // plain image requests, in strips
};

// The last frame shown in an X window, in the window's own pixels (32 bits, blue first, as
// the back buffer). It is what the window shows, so it also repaints the window on Expose.
// Where the server offers MIT-SHM the memory is shared with it; else frames go in strips of
// image requests. Without a connection it is only memory (Qt platforms other than X).
class WindowFrame {
 public:
  WindowFrame(xcb_connection_t* connection, FrameTransport wanted);
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

  // Follows the window's size: what was there stays top left, new pixels are black.
  void Resize(QSize size);
  QSize Size() const { return Image.size(); }
  FrameTransport Transport() const { return Shared ? FrameTransport::SharedMemory : FrameTransport::Requests; }
  // The pixels to draw into. Waits, when needed, until the server has read the frame last
  // sent from them, so that a frame is never changed while it is being shown.
  QImage& Pixels();
  // Sends `rect` of the frame to the same place in `window`. While the memory is lent it
  // returns only once the server has read it, since the borrower may draw in it at once.
  void Show(uint32_t window, const QRect& rect);
  // `rect` of the frame as memory for someone else to draw in, so that what they show there
  // needs no copy first; empty when rect does not lie within the frame. The memory stays
  // valid while `hold` lives, also after the frame has moved on to new memory (a resize).
  PixelView Lend(const QRect& rect, std::shared_ptr<void>& hold);
  // Whether `view` is the frame's own memory at `at`.
  bool Holds(const PixelView& view, QPoint at) const;
  // From now on Show shows row y of `area` as row from[y] of `picture` where that is not
  // negative, copied by the server from its own copy of the picture (sent to it again when
  // `version` changes), instead of the frame's own row there. False when the window cannot
  // take such copies.
  bool Compose(uint32_t window, const QRect& area, const PixelView& picture, uint64_t version,
               const std::vector<int32_t>& from);
  // The rows of `rect` show the frame's own memory again.
  void Uncompose(const QRect& rect);

 private:
  struct Memory {
    std::shared_ptr<uint8_t> Bytes;  // unmapped or freed with the last holder, frame or lender
    uint32_t Segment = 0;  // the server's name for shared memory; 0: our own heap memory
  };
  Memory Allocate(QSize size);
  void Release(Memory& memory);
  void WaitUntilRead();
  void Bind(uint32_t window);
  int ComposedRow(int y) const;
  // Sends `rect` of the frame's memory to the same place in `window`.
  void Send(uint32_t window, const QRect& rect, bool& sent);
  // Rows of pixels (`step` bytes apart) to (x, y) of a drawable, in strips of image requests.
  void PutRows(uint32_t drawable, const uint8_t* first, std::ptrdiff_t step, int width, int rows, int x,
               int y);

  xcb_connection_t* Connection;
  bool Shared = false;
  Memory Current;
  QImage Image;
  uint32_t Target = 0;  // the window Gc and Depth belong to
  uint32_t Gc = 0;
  uint8_t Depth = 0;
  bool ReadPending = false;
  unsigned int PutCheck = 0;   // the sequence of the last put from shared memory
  unsigned int ReadCheck = 0;  // and of the round trip sent after it
  bool PutPending = false;
  // Rows shown from a picture the server keeps (Compose).
  struct Composition {
    uint32_t Pixmap = 0;
    QSize PixmapSize;
    uint64_t Version = 0;  // of the picture in Pixmap
    QRect Area;
    std::vector<int32_t> From;  // per row of Area: the picture's row, or -1
  };
  Composition Composed;
};

}  // namespace platform
