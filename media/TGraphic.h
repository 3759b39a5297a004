#pragma once
#include <cstdint>

#include "platform/Canvas.h"
#include "platform/Geometry.h"

// A picture that can report its size and draw itself scaled into a rectangle of a canvas
// (the base of TDIB and of every decoded picture file).
class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }
  // Fills exactly rect of the canvas with the whole picture.
  virtual void Draw(platform::Canvas& canvas, const TRect& rect) const = 0;
  // The pixels, for pictures held as a raster the drawing layer can read directly; an empty
  // view otherwise. Its size may be smaller than Width x Height when the picture was decoded
  // at a reduced scale.
  virtual platform::PixelView RasterView() const { return {}; }
};
