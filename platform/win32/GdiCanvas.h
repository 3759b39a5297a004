#pragma once
#include <memory>

#include "platform/Canvas.h"

namespace platform {

// The drawing layer over GDI. GDI draws only into bitmaps it owns, so every operation draws
// the affected rectangle in a DIB section and copies it into the target's own memory.
std::unique_ptr<Canvas> MakeGdiCanvas(const PixelView& target);

}  // namespace platform
