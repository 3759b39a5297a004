#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// A top-down 32-bit DIB section selected into its own memory device context: the place GDI
// draws into before the pixels are copied where they belong. Raises when GDI refuses.
class GdiDibSection {
 public:
  GdiDibSection(int32_t width, int32_t height);
  ~GdiDibSection();
  GdiDibSection(const GdiDibSection&) = delete;
  GdiDibSection& operator=(const GdiDibSection&) = delete;

  HDC Dc() const { return MemoryDc; }
  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  std::ptrdiff_t Stride() const { return std::ptrdiff_t{W} * 4; }
  // The rows are read and written only after GDI has finished drawing into them.
  uint8_t* Row(int32_t y);

 private:
  int32_t W;
  int32_t H;
  HDC MemoryDc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Previous = nullptr;
  uint8_t* Bits = nullptr;
};

}  // namespace platform
