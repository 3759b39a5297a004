#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/Geometry.h"

namespace platform {

// Pixel layouts the drawing layer understands. All are little-endian byte orders.
enum class PixelFormat {
  Bgr24,   // 3 bytes per pixel: blue, green, red (the 24-bit bitmap layout)
  Bgrx32,  // 4 bytes per pixel: blue, green, red, unused (surfaces and the back buffer)
  Bgra32,  // 4 bytes per pixel, premultiplied alpha (pictures with transparency)
};

// A view of pixel memory owned by someone else. Row y starts at Row0 + y * Step; Step is
// negative for bottom-up bitmaps.
struct PixelView {
  uint8_t* Row0 = nullptr;
  std::ptrdiff_t Step = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  PixelFormat Format = PixelFormat::Bgrx32;
  uint8_t* Row(int32_t y) const { return Row0 + y * Step; }
  bool Empty() const { return Row0 == nullptr || Width <= 0 || Height <= 0; }
};

enum class Scaling {
  ColourOnColour,  // nearest pixel: eliminated pixels are dropped, nothing averaged
  Smooth,          // area averaging when shrinking, bilinear when enlarging
};

// The drawing context over pixel memory (stands in for a device context). Drawing is
// clipped to the target; the caller keeps the memory alive while the canvas exists.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual const PixelView& Target() const = 0;
  // Draws srcRect of src scaled into dstRect (a plain copy when the sizes match).
  virtual void StretchDraw(const PixelView& src, const TRect& srcRect, const TRect& dstRect,
                           Scaling scaling) = 0;
  virtual void FillRect(const TRect& rect, uint32_t colourBGR) = 0;  // colour 0x00BBGGRR
  virtual void TextOut(int32_t x, int32_t y, std::string_view utf8) = 0;
  // Makes pending drawing visible in the memory (before rows are read directly).
  virtual void Flush() = 0;
};

using CanvasFactory = std::function<std::unique_ptr<Canvas>(const PixelView& target)>;

// The drawing backend is installed once at start-up, before any thread draws (a program's
// main, a test's set-up); an empty factory removes it.
void InstallCanvasFactory(CanvasFactory factory);
// A canvas over the target from the installed backend; raises when none is installed.
std::unique_ptr<Canvas> MakeCanvas(const PixelView& target);

}  // namespace platform
