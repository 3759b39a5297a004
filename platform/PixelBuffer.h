#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Exception.h"

namespace platform {

// Raised by every picture decoder for data it cannot read; the message says why.
class EPictureError : public Exception {
 public:
  using Exception::Exception;
};

// The most pixels one decoded picture may have: 2^26 (67,108,864, e.g. 8192 x 8192), at
// most 256 MiB at 4 bytes per pixel. Headers claiming more are refused before anything is
// allocated, which also defuses decompression bombs.
constexpr int64_t MaxPicturePixels = int64_t{1} << 26;

// Raises EPictureError unless 1 <= width, 1 <= height and width x height <= MaxPicturePixels.
void CheckPictureSize(int64_t width, int64_t height);

// Decoded pixels owned by the buffer, rows top row first, each Stride bytes long.
struct PixelBuffer {
  int32_t Width = 0;
  int32_t Height = 0;
  PixelFormat Format = PixelFormat::Bgrx32;
  std::ptrdiff_t Stride = 0;
  std::vector<uint8_t> Bytes;

  // A zero-filled buffer; checks the size against MaxPicturePixels first.
  static PixelBuffer Make(int32_t width, int32_t height, PixelFormat format);
  bool Empty() const { return Width <= 0 || Height <= 0; }
  uint8_t* Row(int32_t y) { return Bytes.data() + y * Stride; }
  const uint8_t* Row(int32_t y) const { return Bytes.data() + y * Stride; }
  PixelView View() const;
};

int32_t BytesPerPixel(PixelFormat format);

}  // namespace platform
