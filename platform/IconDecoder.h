#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/PixelBuffer.h"

namespace platform {

// Decodes PNG-coded icon images; returns Bgra32 with premultiplied colours.
using IconPngReader = std::function<PixelBuffer(const uint8_t* data, size_t size)>;

// The largest image of an icon (or cursor) file, as Bgra32 with premultiplied colours:
// bitmap-coded images honour their alpha channel (32 bits) or their transparency mask,
// PNG-coded images go through readPng. Raises EPictureError "Icon is invalid" for a
// damaged directory, and the bitmap reader's errors for a damaged image.
PixelBuffer DecodeIcon(const uint8_t* data, size_t size, const IconPngReader& readPng);

}  // namespace platform
