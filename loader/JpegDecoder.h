#pragma once
#include <cstddef>
#include <cstdint>

#include "loader/TPicture.h"
#include "platform/PixelBuffer.h"

struct TDecodedJpeg {
  platform::PixelBuffer Pixels;  // Bgr24, possibly at a reduced scale
  int32_t Width = 0;             // the file's own size
  int32_t Height = 0;
};

// Decodes a JPEG file (baseline, progressive, greyscale, CMYK) with libjpeg. When the hint
// shows the picture will be drawn far smaller, libjpeg decodes at 1/2, 1/4 or 1/8 scale,
// never below the hinted size. Errors read "JPEG error #%d" with libjpeg's message code; a
// truncated file is an error, not a grey bottom.
TDecodedJpeg DecodeJpeg(const uint8_t* data, size_t size, const TPictureSizeHint& hint);
