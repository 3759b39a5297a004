/*
 * Checks a picture's size against MaxPicturePixels and allocates zero-filled pixel buffers whose
 * rows are padded to whole 4-byte groups. View describes the same bytes without owning them, and
 * it stays empty for an empty buffer.
 */
#include "platform/PixelBuffer.h"

namespace platform {

void CheckPictureSize(int64_t width, int64_t height) {
  if (width < 1 || height < 1)
    throw EPictureError(Format("Picture has no pixels (%lldx%lld)", static_cast<long long>(width),
                               static_cast<long long>(height)));
  // Each side is checked on its own before the product is formed, so width * height is at most
  // 2^26 * 2^26 = 2^52 and cannot overflow int64_t.
  if (width > MaxPicturePixels || height > MaxPicturePixels || width * height > MaxPicturePixels)
    throw EPictureError(Format("Picture is too large (%lldx%lld)", static_cast<long long>(width),
                               static_cast<long long>(height)));
}

int32_t BytesPerPixel(PixelFormat format) { return format == PixelFormat::Bgr24 ? 3 : 4; }

PixelBuffer PixelBuffer::Make(int32_t width, int32_t height, PixelFormat format) {
  CheckPictureSize(width, height);
  PixelBuffer buffer;
  buffer.Width = width;
  buffer.Height = height;
  buffer.Format = format;
  // Rows padded to 4 bytes, like every bitmap of the platform.
  buffer.Stride = (static_cast<std::ptrdiff_t>(width) * BytesPerPixel(format) + 3) / 4 * 4;
  buffer.Bytes.assign(static_cast<size_t>(buffer.Stride) * static_cast<size_t>(height), 0);
  return buffer;
}

PixelView PixelBuffer::View() const {
  PixelView view;
  if (Empty()) return view;
  view.Row0 = const_cast<uint8_t*>(Bytes.data());
  view.Step = Stride;
  view.Width = Width;
  view.Height = Height;
  view.Format = Format;
  return view;
}

}  // namespace platform
