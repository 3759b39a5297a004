#include "platform/DibReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/PixelBuffer.h"
#include "tests/media/BitmapBytes.h"

// Every allocation of this program passes here, so a test can see the largest one a reader
// made.
namespace {
std::atomic<size_t> LargestAllocation{0};
}  // namespace

void* operator new(size_t size) {
  size_t seen = LargestAllocation.load();
  while (size > seen && !LargestAllocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a bitmap file's bytes as the file readers do: the pixel data where its header says.
platform::DibImage Read(const Bytes& file) {
  platform::DibOptions options;
  options.BitsOffset = platform::ReadU32(file.data() + 10) - 14;
  return platform::ReadDib(file.data() + 14, file.size() - 14, options);
}

std::string Message(const Bytes& file) {
  try {
    Read(file);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

uint8_t Index(const platform::DibImage& image, int32_t x, int32_t y) {
  const uint8_t* row = image.Row(y);
  if (image.BitCount == 8) return row[x];
  return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
}

TEST(DibReader, ShortFileClaimingAHugePictureFailsWithoutTakingItsMemory) {
  struct Case {
    const char* Name;
    uint16_t BitCount;
    uint32_t Compression;
    Bytes Bits;
  };
  const Case cases[] = {
      {"24 bits", 24, 0, Bytes(6, 0)},
      {"RLE8 without its end", 8, 1, {16, 0}},
      {"RLE4 without its end", 4, 2, {16, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BitmapLayout layout;
    layout.Width = 8192;
    layout.Height = 8192;
    layout.BitCount = c.BitCount;
    layout.Compression = c.Compression;
    if (c.BitCount <= 8) {
      layout.ColoursUsed = 1;
      layout.Colours = {0xFF0000};
    }
    layout.Bits = c.Bits;
    const Bytes file = MakeBitmap(layout);
    ASSERT_LE(file.size(), 60u);
    LargestAllocation = 0;
    EXPECT_EQ(Message(file), "DIB is invalid");
    EXPECT_LT(LargestAllocation.load(), size_t{1} << 16);
  }
}

// Run-length data is far shorter than the picture: a whole stream still gets all its rows.
TEST(DibReader, ShortRunLengthDataOfALargePictureIsRead) {
  BitmapLayout layout;
  layout.Width = 3000;
  layout.Height = 2000;
  layout.BitCount = 8;
  layout.Compression = 1;
  layout.ColoursUsed = 2;
  layout.Colours = {0, 0xFFFFFF};
  layout.Bits = {5, 1, 0, 1};
  const platform::DibImage image = Read(MakeBitmap(layout));
  EXPECT_EQ(image.Width, 3000);
  EXPECT_EQ(image.Height, 2000);
  EXPECT_EQ(Index(image, 4, 1999), 1);
  EXPECT_EQ(Index(image, 5, 1999), 0);
  EXPECT_EQ(Index(image, 0, 0), 0);
}

// Some writers fill each row's runs up to its padded width: the runs are cut at the row's
// end, and nothing is ever written outside the bitmap.
TEST(DibReader, RunsPastTheRowEndAreCutThere) {
  struct Case {
    const char* Name;
    uint16_t BitCount;
    Bytes Bits;
    std::vector<uint8_t> Bottom;  // the bottom row's indices; the top row stays 0
  };
  const Case cases[] = {
      {"RLE8 run", 8, {8, 7, 0, 0, 0, 1}, {7, 7, 7, 7, 7}},
      {"RLE8 literal", 8, {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1}, {1, 2, 3, 4, 5}},
      {"RLE8 move past the row, then a run there", 8, {2, 9, 0, 2, 10, 1, 3, 8, 0, 1}, {9, 9, 0, 0, 0}},
      {"RLE4 run", 4, {8, 0x12, 0, 1}, {1, 2, 1, 2, 1}},
      {"RLE4 literal", 4, {0, 8, 0x12, 0x34, 0x56, 0x78, 0, 1}, {1, 2, 3, 4, 5}},
      {"RLE4 move past the row, then a literal there", 4, {1, 0x90, 0, 2, 9, 1, 0, 3, 0x12, 0x30, 0, 1},
       {9, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BitmapLayout layout;
    layout.Width = 5;
    layout.Height = 2;
    layout.BitCount = c.BitCount;
    layout.Compression = c.BitCount == 8 ? 1 : 2;
    layout.ColoursUsed = 10;
    layout.Colours = std::vector<uint32_t>(10, 0);
    layout.Bits = c.Bits;
    platform::DibImage image;
    ASSERT_NO_THROW(image = Read(MakeBitmap(layout)));
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(Index(image, x, 1), c.Bottom[x]) << "x " << x;
      EXPECT_EQ(Index(image, x, 0), 0) << "x " << x;
    }
    // The row padding beyond the picture stays clear.
    for (int32_t b = (c.BitCount * 5 + 7) / 8; b < image.WidthBytes; ++b) EXPECT_EQ(image.Row(1)[b], 0);
  }
}

}  // namespace
