/*
 * Builds a top-down 32-bit DIB section selected into its own memory DC and undoes each step on
 * destruction. Row flushes GDI's pending drawing before handing out memory.
 */
#include "platform/win32/GdiDibSection.h"

#include "platform/Exception.h"

namespace platform {

GdiDibSection::GdiDibSection(int32_t width, int32_t height) : W(width), H(height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // With the height negative, row 0 is the top row, and every row is exactly 4 bytes per pixel
  // wide.
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  MemoryDc = CreateCompatibleDC(nullptr);
  if (MemoryDc != nullptr) Bitmap = CreateDIBSection(MemoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The DC is deleted here because a throwing constructor never reaches the destructor.
  if (Bitmap == nullptr || bits == nullptr) {
    if (MemoryDc != nullptr) DeleteDC(MemoryDc);
    throw Exception("A drawing surface could not be made");
  }
  Bits = static_cast<uint8_t*>(bits);
  Previous = SelectObject(MemoryDc, Bitmap);
}

GdiDibSection::~GdiDibSection() {
  // The original bitmap is selected back first, because a bitmap still selected into a DC cannot
  // be deleted.
  SelectObject(MemoryDc, Previous);
  DeleteObject(Bitmap);
  DeleteDC(MemoryDc);
}

uint8_t* GdiDibSection::Row(int32_t y) {
  GdiFlush();
  return Bits + y * Stride();
}

}  // namespace platform
