#pragma once
#include <cstdint>

#include "media/TGraphic.h"
#include "platform/PixelBuffer.h"

// A decoded picture file held as pixels. It draws itself smoothly (area averaging when
// shrinking), since user pictures are usually far larger than where they are drawn.
class TRasterGraphic : public TGraphic {
 public:
  // width and height are the picture's own size; the pixels may be smaller when the file
  // was decoded at a reduced scale. 0 means the pixels' size.
  explicit TRasterGraphic(platform::PixelBuffer pixels, int32_t width = 0, int32_t height = 0);

  int32_t Width() const override { return PictureWidth; }
  int32_t Height() const override { return PictureHeight; }
  void Draw(platform::Canvas& canvas, const TRect& rect) const override;
  platform::PixelView RasterView() const override { return Pixels.View(); }
  const platform::PixelBuffer& Buffer() const { return Pixels; }

 private:
  platform::PixelBuffer Pixels;
  int32_t PictureWidth;
  int32_t PictureHeight;
};
