#pragma once
#include <cstdint>
#include <vector>

#include "platform/PixelBuffer.h"

// A picture reduced by an integer factor while it is decoded: each pixel of the result is the
// rounded average of its square of reduction x reduction pixels (the squares at the right and
// bottom edges cut short), channel by channel, 4 bytes a pixel. The full-size picture is never
// held: only sums for the squares the pixels still to come fall into.
class TSquareReduction {
 public:
  enum class Order {
    RowByRow,  // every row comes whole and the rows come in order (either direction)
    Scattered  // pixels come in any order (interlaced passes): sums for the whole picture
  };
  // Writes into out, made here in `format` (4 bytes a pixel), for a width x height picture.
  TSquareReduction(platform::PixelBuffer& out, platform::PixelFormat format, int32_t width,
                   int32_t height, int32_t reduction, Order order);
  // Adds `count` pixels of row y, at columns first, first + step, ...
  void Add(int32_t y, const uint8_t* pixels, int32_t count, int32_t first = 0, int32_t step = 1);
  // Writes the squares not written yet; every pixel of the picture has been added.
  void Finish();

 private:
  void WriteSquareRow(int32_t squareRow);
  uint16_t* Sums(int32_t squareRow);

  platform::PixelBuffer& Out;
  int32_t Width, Height, Reduction;
  Order Kind;
  int32_t Pending = -1;  // RowByRow: the row of squares being summed
  std::vector<uint16_t> Sum;  // 16 x 16 x 255 fits
};
