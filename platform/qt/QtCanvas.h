#pragma once
#include <memory>

#include "platform/Canvas.h"

namespace platform {

// The drawing layer over QtGui raster painting, on the target's own memory. Text needs a
// running QGuiApplication (fonts).
std::unique_ptr<Canvas> MakeQtCanvas(const PixelView& target);

}  // namespace platform
