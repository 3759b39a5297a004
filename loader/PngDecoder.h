#pragma once
#include <cstddef>
#include <cstdint>

#include "loader/TPicture.h"
#include "platform/PixelBuffer.h"

enum class PngAlpha {
  OverBlack,      // transparency composited over black: opaque Bgrx32
  Premultiplied,  // transparency kept: Bgra32 with premultiplied colours (icon images)
};

// Decodes a PNG file with libpng: palette, grey, 16-bit and interlaced images included.
// Raises platform::EPictureError "PNG is invalid (...)" with libpng's reason.
platform::PixelBuffer DecodePng(const uint8_t* data, size_t size, PngAlpha alpha);

struct TDecodedPng {
  platform::PixelBuffer Pixels;
  int32_t Width = 0;   // the picture's own size; Pixels may be smaller
  int32_t Height = 0;
};

// The same, for a picture that will be drawn at most the hinted size: a file at least twice
// as large is reduced by the largest whole factor (up to 16) that still covers the hinted size
// as its rows are read (each pixel the average of its square), so the
// picture is never held at its full size; an interlaced file gives the same pixels.
TDecodedPng DecodePng(const uint8_t* data, size_t size, PngAlpha alpha, const TPictureSizeHint& hint);
