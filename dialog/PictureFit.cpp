/*
 * Computes where a preview picture lands, either stretched to the area or scaled with its aspect
 * ratio kept, and optionally centred in the area.
 */
#include "dialog/PictureFit.h"

TRect PictureDestRect(int32_t pictureWidth, int32_t pictureHeight, int32_t areaWidth,
                      int32_t areaHeight, bool proportional, bool center) {
  int32_t w = areaWidth;
  int32_t h = areaHeight;
  // A picture without a positive size is stretched even when proportional; a fitted picture may
  // also grow beyond its own size.
  if (proportional && pictureWidth > 0 && pictureHeight > 0) {
    // The longer side takes the area's size; if the other one then overflows, the
    // shorter side takes it instead.
    const double aspect = static_cast<double>(pictureWidth) / pictureHeight;
    if (pictureWidth > pictureHeight) {
      // For example, 4000 x 3000 into 1920 x 1080 gives h = 1440, which overflows, so h = 1080 and
      // w = 1440.
      h = static_cast<int32_t>(areaWidth / aspect);
      if (h > areaHeight) {
        h = areaHeight;
        w = static_cast<int32_t>(areaHeight * aspect);
      }
    } else {
      w = static_cast<int32_t>(areaHeight * aspect);
      if (w > areaWidth) {
        w = areaWidth;
        h = static_cast<int32_t>(areaWidth / aspect);
      }
    }
  }
  TRect rect{0, 0, w, h};
  if (center) {
    // Centring 1440 in 1920 gives dx = 240; integer division drops an odd leftover pixel.
    const int32_t dx = (areaWidth - w) / 2;
    const int32_t dy = (areaHeight - h) / 2;
    rect = TRect{dx, dy, dx + w, dy + h};
  }
  return rect;
}
