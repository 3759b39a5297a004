/*
 * Builds a reduced picture by summing each reduction x reduction square of incoming pixels and
 * writing the square's rounded average once it is complete. Row-by-row input keeps sums for one
 * row of squares and flushes them when y moves into the next row of squares. Scattered input keeps
 * sums for every square until Finish.
 */
#include "loader/SquareReduction.h"

#include <algorithm>

TSquareReduction::TSquareReduction(platform::PixelBuffer& out, platform::PixelFormat format,
                                   int32_t width, int32_t height, int32_t reduction, Order order)
    : Out(out), Width(width), Height(height), Reduction(reduction), Kind(order) {
  // Sizes round up: a picture 100 wide reduced by 16 gives 7 columns, and the last square holds
  // only 4 pixels across.
  Out = platform::PixelBuffer::Make((width + reduction - 1) / reduction, (height + reduction - 1) / reduction,
                                    format);
  const size_t squareRows = order == Order::Scattered ? size_t(Out.Height) : 1;
  Sum.assign(size_t(Out.Width) * 4 * squareRows, 0);
}

uint16_t* TSquareReduction::Sums(int32_t squareRow) {
  const size_t row = Kind == Order::Scattered ? size_t(squareRow) : 0;
  return Sum.data() + row * size_t(Out.Width) * 4;
}

void TSquareReduction::Add(int32_t y, const uint8_t* pixels, int32_t count, int32_t first, int32_t step) {
  const int32_t squareRow = y / Reduction;
  if (Kind == Order::RowByRow && squareRow != Pending) {
    if (Pending >= 0) WriteSquareRow(Pending);
    Pending = squareRow;
  }
  uint16_t* sums = Sums(squareRow);
  for (int32_t i = 0, x = first; i < count; ++i, x += step, pixels += 4) {
    uint16_t* sum = sums + size_t(x / Reduction) * 4;
    for (int k = 0; k < 4; ++k) sum[k] = uint16_t(sum[k] + pixels[k]);
  }
}

void TSquareReduction::WriteSquareRow(int32_t squareRow) {
  // Edge squares are averaged over the pixels they really hold. With width 100 and reduction 16,
  // column 6 divides by rows x 4, not rows x 16.
  const int32_t rows = std::min(Reduction, Height - squareRow * Reduction);
  uint16_t* sums = Sums(squareRow);
  uint8_t* to = Out.Row(squareRow);
  for (int32_t x = 0; x < Out.Width; ++x) {
    const uint32_t count = uint32_t(rows * std::min(Reduction, Width - x * Reduction));
    for (int k = 0; k < 4; ++k) {
      uint16_t& sum = sums[size_t(x) * 4 + k];
      to[x * 4 + k] = uint8_t((sum + count / 2) / count);
      // The sum is zeroed so that, row by row, the same buffer can take the next row of squares.
      sum = 0;
    }
  }
}

void TSquareReduction::Finish() {
  if (Kind == Order::RowByRow) {
    if (Pending >= 0) WriteSquareRow(Pending);
    Pending = -1;
    return;
  }
  for (int32_t squareRow = 0; squareRow < Out.Height; ++squareRow) WriteSquareRow(squareRow);
  Sum = {};
}
