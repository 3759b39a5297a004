#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/PixelBuffer.h"

enum class PngAlpha {
  OverBlack,      // transparency composited over black: opaque Bgrx32
  Premultiplied,  // transparency kept: Bgra32 with premultiplied colours (icon images)
};

// Decodes a PNG file with libpng: palette, grey, 16-bit and interlaced images included.
// Raises platform::EPictureError "PNG is invalid (...)" with libpng's reason.
platform::PixelBuffer DecodePng(const uint8_t* data, size_t size, PngAlpha alpha);
