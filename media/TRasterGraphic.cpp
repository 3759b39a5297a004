/*
 * Keeps decoded pixels and a separate picture size, and draws by smoothly stretching all the
 * pixels into the target rectangle.
 */
#include "media/TRasterGraphic.h"

#include <utility>

// A size of 0 or less falls back to the pixels' size.
TRasterGraphic::TRasterGraphic(platform::PixelBuffer pixels, int32_t width, int32_t height)
    : Pixels(std::move(pixels)),
      PictureWidth(width > 0 ? width : Pixels.Width),
      PictureHeight(height > 0 ? height : Pixels.Height) {}

void TRasterGraphic::Draw(platform::Canvas& canvas, const TRect& rect) const {
  if (Pixels.Empty()) return;
  canvas.StretchDraw(Pixels.View(), TRect{0, 0, Pixels.Width, Pixels.Height}, rect,
                     platform::Scaling::Smooth);
}
