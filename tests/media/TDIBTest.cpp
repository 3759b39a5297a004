/*
 * Tests the TDIB bitmap: sizing and depth changes, row padding, bottom-up rows, scan-line bounds,
 * stores shared by copies until one writes, blending, mirroring, drawing through its canvas, and
 * loading bitmap streams built by MakeBitmap. The helpers read and write 24-bit pixels as blue,
 * green, red through ScanLineReadOnly and ScanLine, and Message turns a thrown exception into its
 * text so that errors are compared by message. Most tests of rejected input also check that the
 * earlier picture is still there.
 */
#include "media/TDIB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PixelBuffer.h"
#include "tests/media/BitmapBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only std::exception and its subclasses are caught; a call that throws nothing yields "(no
// error)", so the check fails on the text instead of aborting the test.
std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

// Blue, green, red of pixel x in row y of a 24-bit bitmap.
Bytes Pixel(TDIB& dib, int32_t x, int32_t y) {
  // Reads through the read-only scan line so that reading does not count as a write; it assumes a
  // 24-bit bitmap.
  const uint8_t* p = dib.ScanLineReadOnly(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

void SetPixel(TDIB& dib, int32_t x, int32_t y, Bytes bgr) {
  // ScanLine is the writing access; in CopiesShareUntilOneWrites it is what separates a copy from
  // its shared store.
  std::memcpy(dib.ScanLine(y) + 3 * x, bgr.data(), 3);
}

// Sets every pixel; the padding bytes keep whatever SetSize left there.
TDIB Solid(int32_t width, int32_t height, Bytes bgr) {
  TDIB dib;
  dib.SetSize(width, height, 24);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) SetPixel(dib, x, y, bgr);
  return dib;
}

// The bytes are wrapped in a string stream; headers chooses whether longer info headers are read
// (ExtendedHeadersAreReadWhenAsked).
void Load(TDIB& dib, const Bytes& bytes, platform::DibHeaders headers = platform::DibHeaders::Classic) {
  std::istringstream stream(std::string(bytes.begin(), bytes.end()));
  dib.LoadFromStream(stream, headers);
}

TEST(TDIB, FreshBitmapIsEmpty) {
  TDIB dib;
  EXPECT_TRUE(dib.Empty());
  EXPECT_EQ(dib.Width(), 0);
  EXPECT_EQ(dib.Height(), 0);
  EXPECT_EQ(dib.Size(), 0);
}

// A width on an empty bitmap makes it 1 x 1 at 8 bits with a grey ramp, entry i being i * 0x010101
// (128 gives 0x808080); the height then keeps the depth. y * 7 wraps modulo 256, so the 600 rows
// reach many grey levels, and the conversion to 24 bits must turn each into three equal bytes.
TEST(TDIB, WidthThenHeightMakesAnEightBitGreyRampThatConvertsToItsColours) {
  TDIB dib;
  dib.SetWidth(1);
  EXPECT_EQ(dib.Width(), 1);
  EXPECT_EQ(dib.Height(), 1);
  dib.SetHeight(600);
  ASSERT_EQ(dib.Width(), 1);
  ASSERT_EQ(dib.Height(), 600);
  ASSERT_EQ(dib.BitCount(), 8);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(dib.ColorTable()[i], i * 0x010101u);
  for (int32_t y = 0; y < 600; ++y) dib.ScanLine(y)[0] = uint8_t(y * 7);

  dib.SetBitCount(24);
  ASSERT_EQ(dib.BitCount(), 24);
  ASSERT_EQ(dib.Width(), 1);
  ASSERT_EQ(dib.Height(), 600);
  for (int32_t y = 0; y < 600; ++y) {
    const uint8_t grey = uint8_t(y * 7);
    ASSERT_EQ(Pixel(dib, 0, y), (Bytes{grey, grey, grey})) << "row " << y;
  }
}

TEST(TDIB, EightToTwentyFourUsesTheColourTable) {
  TDIB dib;
  dib.SetSize(3, 1, 8);
  std::array<uint32_t, 256> table = dib.ColorTable();
  // Table entries are 0x00RRGGBB, and the 24-bit pixel comes out in reverse as blue, green, red;
  // index 0 still holds the grey ramp's black.
  table[1] = 0x00112233;  // red 0x11, green 0x22, blue 0x33
  table[2] = 0x00FF0000;
  dib.SetColorTable(table);
  uint8_t* row = dib.ScanLine(0);
  row[0] = 1;
  row[1] = 2;
  row[2] = 0;
  dib.SetBitCount(24);
  EXPECT_EQ(Pixel(dib, 0, 0), (Bytes{0x33, 0x22, 0x11}));
  EXPECT_EQ(Pixel(dib, 1, 0), (Bytes{0x00, 0x00, 0xFF}));
  EXPECT_EQ(Pixel(dib, 2, 0), (Bytes{0, 0, 0}));
}

// A bit count on an empty bitmap makes it 1 x 1, and later size changes keep that depth.
TEST(TDIB, BitCountFirstMakesOneByOneAndSizesKeepTheDepth) {
  TDIB dib;
  dib.SetBitCount(24);
  EXPECT_EQ(dib.Width(), 1);
  EXPECT_EQ(dib.Height(), 1);
  EXPECT_EQ(dib.BitCount(), 24);
  dib.SetWidth(640);
  dib.SetHeight(480);
  EXPECT_EQ(dib.Width(), 640);
  EXPECT_EQ(dib.Height(), 480);
  EXPECT_EQ(dib.BitCount(), 24);
}

TEST(TDIB, WidthBytesPadsRowsToFourBytes) {
  struct Case {
    int32_t bitCount, width, widthBytes;
  };
  // Rows round up to whole 4-byte words: 1366 * 24 bits is 4098 bytes, so 4100; 33 one-bit pixels
  // fill 5 bytes, so 8; 16 bits needs PixelFormat565 first.
  for (const Case& c : {Case{24, 1366, 4100}, Case{24, 1, 4}, Case{24, 4, 12}, Case{1, 1, 4},
                        Case{1, 33, 8}, Case{4, 9, 8}, Case{8, 5, 8}, Case{16, 3, 8},
                        Case{32, 3, 12}}) {
    TDIB dib;
    if (c.bitCount == 16) dib.SetPixelFormat(PixelFormat565);
    dib.SetSize(c.width, 3, c.bitCount);
    EXPECT_EQ(dib.WidthBytes(), c.widthBytes) << c.bitCount << " bits, " << c.width << " wide";
    EXPECT_EQ(dib.Size(), c.widthBytes * 3);
  }
}

TEST(TDIB, FillBytesWritesEveryByteIncludingPadding) {
  TDIB dib;
  dib.SetSize(1366, 3, 24);
  dib.FillBytes(0xAB);
  // The lowest address is the start of the bottom row; the store runs Size bytes from there.
  const uint8_t* lowest = dib.ScanLine(2);
  for (int32_t i = 0; i < dib.Size(); ++i) ASSERT_EQ(lowest[i], 0xAB) << "byte " << i;
  EXPECT_EQ(dib.Size(), 4100 * 3);
}

TEST(TDIB, RowsAreBottomUp) {
  TDIB dib;
  dib.SetSize(5, 4, 24);
  // The address falls by WidthBytes as y grows, and the view starts at the top row with a negative
  // step.
  EXPECT_EQ(dib.ScanLine(0) - dib.ScanLine(1), dib.WidthBytes());
  EXPECT_EQ(dib.ScanLine(0), dib.ScanLine(3) + 3 * dib.WidthBytes());
  const platform::PixelView view = dib.View();
  EXPECT_EQ(view.Row0, dib.ScanLine(0));
  EXPECT_EQ(view.Step, -dib.WidthBytes());
  EXPECT_EQ(view.Format, platform::PixelFormat::Bgr24);
}

TEST(TDIB, ScanLineOutsideTheRowsRaises) {
  TDIB dib;
  dib.SetSize(4, 10, 24);
  struct Case {
    int32_t y;
    const char* message;
  };
  // The message carries the bad index, for y equal to the height as well as below zero.
  for (const Case& c : {Case{10, "Index of the scanning line exceeded the range. (10)"},
                        Case{-1, "Index of the scanning line exceeded the range. (-1)"}}) {
    EXPECT_EQ(Message([&] { dib.ScanLine(c.y); }), c.message);
    EXPECT_THROW(dib.ScanLineReadOnly(c.y), EDIBError);
  }
  // An empty bitmap has no rows, so even row 0 raises.
  TDIB empty;
  EXPECT_EQ(Message([&] { empty.ScanLine(0); }),
            "Index of the scanning line exceeded the range. (0)");
}

TEST(TDIB, SetSizeRejectsBadDepthsAndFormatsAndKeepsThePicture) {
  TDIB dib = Solid(2, 2, {1, 2, 3});
  struct Case {
    int32_t bitCount;
    TDIBPixelFormat format;
    const char* message;
  };
  // 7, 2 and 64 are not depths; 16 bits needs the 5-6-5 format and 24 bits rejects it. Each
  // failure must leave the 2 x 2, 24-bit picture unchanged.
  for (const Case& c : {Case{7, PixelFormat888, "Bitcount in invalid (7)"},
                        Case{2, PixelFormat888, "Bitcount in invalid (2)"},
                        Case{64, PixelFormat888, "Bitcount in invalid (64)"},
                        Case{16, PixelFormat888, "PixelFormat in invalid"},
                        Case{24, PixelFormat565, "PixelFormat in invalid"}}) {
    dib.SetPixelFormat(c.format);
    EXPECT_EQ(Message([&] { dib.SetSize(3, 3, c.bitCount); }), c.message);
    ASSERT_EQ(dib.Width(), 2);
    ASSERT_EQ(dib.BitCount(), 24);
    EXPECT_EQ(Pixel(dib, 1, 1), (Bytes{1, 2, 3}));
  }
  dib.SetPixelFormat(PixelFormat565);
  dib.SetSize(3, 3, 16);
  EXPECT_EQ(dib.BitCount(), 16);
  // A 16-bit 5-6-5 store reports compression 3, the bitfields value of the bitmap format.
  EXPECT_EQ(dib.Compression(), 3u);
}

TEST(TDIB, ImpossibleSizeCannotBeMade) {
  TDIB dib = Solid(1, 1, {9, 9, 9});
  // 100000 rows of 300000 bytes come to 3e10 bytes; the size is refused and the old pixel
  // survives.
  EXPECT_EQ(Message([&] { dib.SetSize(100000, 100000, 24); }), "DIB cannot be made");
  EXPECT_EQ(Pixel(dib, 0, 0), (Bytes{9, 9, 9}));
}

TEST(TDIB, SameSizeKeepsPixelsAndARealChangeDiscardsThem) {
  struct Case {
    int32_t width, height, bitCount;
    bool keeps;
  };
  // Only the same width, height and depth keep the store; any one change gives a new store whose
  // first byte is not the old 0x5A.
  for (const Case& c : {Case{4, 3, 24, true}, Case{5, 3, 24, false}, Case{4, 2, 24, false},
                        Case{4, 3, 32, false}}) {
    TDIB dib = Solid(4, 3, {0x5A, 0x5A, 0x5A});
    dib.SetSize(c.width, c.height, c.bitCount);
    const uint8_t first = dib.ScanLine(0)[0];
    EXPECT_EQ(first == 0x5A, c.keeps) << c.width << "x" << c.height << "x" << c.bitCount;
  }
}

TEST(TDIB, NonPositiveSizesClear) {
  struct Case {
    void (TDIB::*set)(int32_t);
    int32_t value;
  };
  // Zero or a negative value in any of the three setters empties the whole bitmap.
  for (const Case& c : {Case{&TDIB::SetWidth, 0}, Case{&TDIB::SetHeight, -1},
                        Case{&TDIB::SetBitCount, 0}}) {
    TDIB dib = Solid(3, 3, {1, 1, 1});
    (dib.*c.set)(c.value);
    EXPECT_TRUE(dib.Empty());
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_EQ(dib.Height(), 0);
  }
}

TEST(TDIB, CopiesShareUntilOneWrites) {
  TDIB original = Solid(2, 2, {10, 20, 30});
  TDIB copy(original);
  // Equal row addresses show that the copy shares the original's store.
  EXPECT_EQ(copy.ScanLineReadOnly(0), original.ScanLineReadOnly(0));  // one store
  SetPixel(copy, 0, 0, {1, 2, 3});
  EXPECT_EQ(Pixel(original, 0, 0), (Bytes{10, 20, 30}));
  EXPECT_EQ(Pixel(copy, 0, 0), (Bytes{1, 2, 3}));

  TDIB drawn;
  // An assigned copy is separated in the same way when drawn on through its canvas.
  drawn = original;
  drawn.Canvas().FillRect({0, 0, 2, 2}, 0x000000FF);
  EXPECT_EQ(Pixel(original, 1, 1), (Bytes{10, 20, 30}));
  EXPECT_EQ(Pixel(drawn, 1, 1), (Bytes{0, 0, 255}));
}

TEST(TDIB, BlendArithmeticAndKeyColour) {
  struct Case {
    Bytes destination, source;
    int32_t weight, key;
    Bytes expected;
  };
  // Each channel is (d * (256 - w) + s * w) >> 8: 255 * 255 >> 8 = 254, 255 * 30 >> 8 = 29, (100 +
  // 200) * 128 >> 8 = 150. A key of -1 matches no pixel; the key is red, green, blue packed red
  // highest, so bytes {0, 0, 101} match 0x65 while {101, 0, 0} blend to (5 + 101 * 255) >> 8 =
  // 100.
  const Case cases[] = {
      {{0, 0, 0}, {255, 255, 255}, 255, -1, {254, 254, 254}},
      {{0, 0, 0}, {255, 255, 255}, 30, -1, {29, 29, 29}},
      {{100, 100, 100}, {200, 200, 200}, 128, -1, {150, 150, 150}},
      {{7, 8, 9}, {200, 100, 50}, 0, -1, {7, 8, 9}},
      {{7, 8, 9}, {200, 100, 50}, 256, -1, {200, 100, 50}},
      {{0, 0, 0}, {255, 255, 255}, 255, 0xFFFFFF, {0, 0, 0}},  // white is the key
      {{5, 5, 5}, {0, 0, 101}, 255, 0x65, {5, 5, 5}},          // red 101 is the key 0x65
      {{5, 5, 5}, {101, 0, 0}, 255, 0x65, {100, 0, 0}},        // blue 101 is not
  };
  for (const Case& c : cases) {
    TDIB destination = Solid(2, 2, c.destination);
    const TDIB source = Solid(2, 2, c.source);
    // The arguments are source, destination x and y, width and height, source x and y, weight and
    // key.
    destination.Blend(source, 0, 0, 2, 2, 0, 0, c.weight, c.key);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x)
        EXPECT_EQ(Pixel(destination, x, y), c.expected) << "weight " << c.weight;
  }
}

TEST(TDIB, BlendStaysInsideBothBitmaps) {
  // 3 pixels = 9 bytes + 3 padding per row: a blend that ran past the row would show there.
  struct Case {
    int32_t x, y, w, h, sourceX, sourceY;
    std::vector<std::pair<int32_t, int32_t>> changed;
  };
  // The rectangle is clipped against both bitmaps: height 5 stops at the source's 2 rows, x = 1
  // with width 100 reaches only pixels 1 and 2, source x 2 leaves one column, x = -1 loses its
  // first column, and x = 3 lies outside.
  const Case cases[] = {
      {0, 0, 3, 5, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},  // source has 2 rows
      {1, 0, 100, 1, 0, 0, {{1, 0}, {2, 0}}},
      {0, 0, 100, 1, 2, 0, {{0, 0}}},
      {-1, 1, 3, 1, 0, 0, {{0, 1}, {1, 1}}},
      {0, 0, 2, 1, -1, 0, {{1, 0}}},
      {3, 0, 1, 1, 0, 0, {}},
      {0, 2, 1, 1, 0, 0, {{0, 2}}},
  };
  for (const Case& c : cases) {
    TDIB destination = Solid(3, 3, {0, 0, 0});
    destination.FillBytes(0);
    const TDIB source = Solid(3, 2, {255, 255, 255});
    // Weight 256 copies white exactly, so a changed pixel reads 255 and an unchanged one stays 0.
    destination.Blend(source, c.x, c.y, c.w, c.h, c.sourceX, c.sourceY, 256, -1);
    for (int32_t y = 0; y < 3; ++y) {
      const uint8_t* row = destination.ScanLineReadOnly(y);
      // Bytes 9 to 11 are the row padding, zeroed by FillBytes, and must stay 0.
      for (int32_t i = 9; i < 12; ++i) ASSERT_EQ(row[i], 0) << "padding of row " << y;
      for (int32_t x = 0; x < 3; ++x) {
        const bool expected =
            std::find(c.changed.begin(), c.changed.end(), std::make_pair(x, y)) != c.changed.end();
        EXPECT_EQ(row[3 * x] == 255, expected)
            << "pixel " << x << "," << y << " for blend at " << c.x << "," << c.y;
      }
    }
  }
}

TEST(TDIB, MirrorVerticalExchangesRows) {
  struct Case {
    int32_t height;
    std::vector<uint8_t> after;  // first byte of each row, top to bottom
  };
  // For odd heights the middle row stays in place, and one row stays as it is.
  for (const Case& c : {Case{3, {2, 1, 0}}, Case{4, {3, 2, 1, 0}}, Case{1, {0}}}) {
    TDIB dib;
    dib.SetSize(2, c.height, 24);
    // Each row is filled with its own index, padding included, so both ends of a row show where it
    // went.
    for (int32_t y = 0; y < c.height; ++y) std::memset(dib.ScanLine(y), y, dib.WidthBytes());
    dib.Mirror(TMirrorAxes::Vertical);
    for (int32_t y = 0; y < c.height; ++y) {
      EXPECT_EQ(dib.ScanLine(y)[0], c.after[y]) << "height " << c.height << " row " << y;
      EXPECT_EQ(dib.ScanLine(y)[dib.WidthBytes() - 1], c.after[y]);  // the padding moves too
    }
  }
}

TEST(TDIB, MirrorWithoutDirectionsChangesNothingAndHorizontalReversesRows) {
  TDIB dib;
  dib.SetSize(3, 2, 24);
  for (int32_t x = 0; x < 3; ++x) SetPixel(dib, x, 0, {uint8_t(x), uint8_t(10 + x), uint8_t(20 + x)});
  dib.Mirror(TMirrorAxes::None);
  EXPECT_EQ(Pixel(dib, 0, 0), (Bytes{0, 10, 20}));
  // Horizontal mirroring reverses the pixel order in each row while each pixel's three bytes keep
  // their order.
  dib.Mirror(TMirrorAxes::Horizontal);
  EXPECT_EQ(Pixel(dib, 0, 0), (Bytes{2, 12, 22}));
  EXPECT_EQ(Pixel(dib, 1, 0), (Bytes{1, 11, 21}));
  EXPECT_EQ(Pixel(dib, 2, 0), (Bytes{0, 10, 20}));
}

TEST(TDIB, CanvasDrawsOverTheBitmapsOwnMemoryTopRowFirst) {
  TDIB dib;
  dib.SetSize(4, 3, 24);
  dib.FillBytes(0);
  platform::Canvas& canvas = dib.Canvas();
  EXPECT_TRUE(dib.DeviceBound());
  // Canvas coordinates count rows from the top, so row 0 is ScanLine(0); only pixel 1 of that row
  // turns red.
  canvas.FillRect({1, 0, 2, 1}, 0x000000FF);  // red, in the 0x00BBGGRR layout
  EXPECT_EQ(Pixel(dib, 1, 0), (Bytes{0, 0, 255}));
  EXPECT_EQ(Pixel(dib, 1, 2), (Bytes{0, 0, 0}));
  EXPECT_EQ(Pixel(dib, 0, 0), (Bytes{0, 0, 0}));

  // The same canvas follows the bitmap to its next store, and the next store is device-bound.
  dib.SetSize(6, 6, 24);
  EXPECT_EQ(&dib.Canvas(), &canvas);
  EXPECT_TRUE(dib.DeviceBound());
  canvas.FillRect({5, 5, 6, 6}, 0x00FF0000);  // blue
  EXPECT_EQ(Pixel(dib, 5, 5), (Bytes{255, 0, 0}));
  EXPECT_EQ(canvas.Target().Width, 6);
  EXPECT_NO_THROW(canvas.TextOut(0, 0, ""));
}

TEST(TDIB, DrawIsColourOnColour) {
  TDIB dib;
  dib.SetSize(4, 1, 24);
  for (int32_t x = 0; x < 4; ++x) {
    const uint8_t v = x % 2 == 0 ? 0 : 255;
    SetPixel(dib, x, 0, {v, v, v});
  }
  struct Case {
    TRect rect;
    int32_t targetWidth;
  };
  // Whether shrunk, enlarged or cut, the target may hold only the source's 0 and 255, never a
  // mixed value such as 127.
  for (const Case& c : {Case{{0, 0, 2, 1}, 2}, Case{{0, 0, 8, 2}, 8}, Case{{0, 0, 3, 1}, 3}}) {
    TDIB target;
    // The target's height is the rectangle's bottom, so the rectangle covers it exactly.
    target.SetSize(c.targetWidth, c.rect.Bottom, 24);
    target.FillBytes(77);
    dib.Draw(target.Canvas(), c.rect);
    for (int32_t y = 0; y < c.rect.Bottom; ++y)
      for (int32_t x = 0; x < c.targetWidth; ++x) {
        const uint8_t v = Pixel(target, x, y)[0];
        EXPECT_TRUE(v == 0 || v == 255) << "averaged value " << int(v) << " at " << x;
      }
  }
  TDIB enlarged;
  enlarged.SetSize(8, 1, 24);
  dib.Draw(enlarged.Canvas(), {0, 0, 8, 1});
  // Doubling the width repeats each of the four source pixels twice.
  const uint8_t expected[] = {0, 0, 255, 255, 0, 0, 255, 255};
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel(enlarged, x, 0)[0], expected[x]) << x;
}

TEST(TDIB, EmptyBitmapDrawsNothing) {
  TDIB target = Solid(2, 2, {3, 3, 3});
  TDIB empty;
  // Drawing an empty bitmap leaves the target's pixels alone.
  empty.Draw(target.Canvas(), {0, 0, 2, 2});
  EXPECT_EQ(Pixel(target, 0, 0), (Bytes{3, 3, 3}));
}

// A 2 x 2 picture top row (red, green), bottom row (blue, white) in every stored form.
struct StreamCase {
  const char* name;
  BitmapLayout layout;
};

// Every case describes the same picture; the indexed ones use a table in which, as the expected
// pixels require, 0 is red, 1 green, 2 blue and 3 white, and they store the bottom row first (2,
// 3, then 0, 1).
std::vector<StreamCase> StreamCases() {
  const Bytes rows24 = {255, 0, 0, 255, 255, 255, 0, 0,   // bottom: blue, white, padding
                        0, 0, 255, 0, 255, 0, 0, 0};      // top: red, green, padding
  std::vector<StreamCase> cases;
  BitmapLayout s;
  s.Width = 2;
  s.Height = 2;
  s.Bits = rows24;
  cases.push_back({"24 bits", s});

  BitmapLayout top = s;
  // A negative height marks rows stored top first, so the top row's bytes come first.
  top.Height = -2;
  top.Bits = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  cases.push_back({"24 bits top-down", top});

  BitmapLayout indexed;
  indexed.Width = 2;
  indexed.Height = 2;
  indexed.BitCount = 8;
  indexed.ColoursUsed = 4;
  indexed.Colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  indexed.Bits = {2, 3, 0, 0, 0, 1, 0, 0};
  cases.push_back({"8 bits", indexed});

  BitmapLayout core = indexed;
  // The 12-byte core header has no count of colours used, so a full 256-entry table follows it.
  core.HeaderSize = 12;
  core.ColoursUsed = 0;
  core.Colours.resize(256, 0);
  cases.push_back({"8 bits, core header", core});

  BitmapLayout four = indexed;
  four.BitCount = 4;
  // Two pixels per byte, high nibble first, so 0x23 is indices 2 and 3; each row pads to 4 bytes.
  four.Bits = {0x23, 0, 0, 0, 0x01, 0, 0, 0};
  cases.push_back({"4 bits", four});

  BitmapLayout rle8 = indexed;
  rle8.Compression = 1;
  // Bottom row: one blue, one white, end of line; top row: one red, one green, end.
  rle8.Bits = {1, 2, 1, 3, 0, 0, 1, 0, 1, 1, 0, 1};
  cases.push_back({"RLE8", rle8});

  BitmapLayout rle4 = indexed;
  rle4.BitCount = 4;
  rle4.Compression = 2;
  // A run of 2 with 0x23 alternates 2 and 3; 0, 0 ends a line and 0, 1 ends the picture.
  rle4.Bits = {2, 0x23, 0, 0, 2, 0x01, 0, 1};  // runs of two alternating nibbles
  cases.push_back({"RLE4", rle4});

  BitmapLayout sixteen;
  sixteen.Width = 2;
  sixteen.Height = 2;
  sixteen.BitCount = 16;
  // 5-5-5: blue 0x001F, white 0x7FFF; red 0x7C00, green 0x03E0.
  sixteen.Bits = {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03};
  cases.push_back({"16 bits 5-5-5", sixteen});

  BitmapLayout sixteen565 = sixteen;
  sixteen565.Compression = 3;
  sixteen565.Masks = {0xF800, 0x07E0, 0x001F};
  sixteen565.Bits = {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07};
  cases.push_back({"16 bits 5-6-5 masks", sixteen565});

  BitmapLayout thirtyTwo;
  thirtyTwo.Width = 2;
  thirtyTwo.Height = 2;
  thirtyTwo.BitCount = 32;
  thirtyTwo.Bits = {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  cases.push_back({"32 bits", thirtyTwo});
  return cases;
}

// After loading, the depth must equal the stored one; the picture is then converted to 24 bits so
// that every form is compared as blue, green, red.
TEST(TDIB, ReadsEveryStoredForm) {
  for (const StreamCase& c : StreamCases()) {
    TDIB dib;
    Load(dib, MakeBitmap(c.layout));
    ASSERT_EQ(dib.Width(), 2) << c.name;
    ASSERT_EQ(dib.Height(), 2) << c.name;
    EXPECT_EQ(dib.BitCount(), c.layout.BitCount) << c.name;
    dib.SetPixelFormat(PixelFormat888);
    dib.SetBitCount(24);
    EXPECT_EQ(Pixel(dib, 0, 0), (Bytes{0, 0, 255})) << c.name << ": top left red";
    EXPECT_EQ(Pixel(dib, 1, 0), (Bytes{0, 255, 0})) << c.name << ": top right green";
    EXPECT_EQ(Pixel(dib, 0, 1), (Bytes{255, 0, 0})) << c.name << ": bottom left blue";
    EXPECT_EQ(Pixel(dib, 1, 1), (Bytes{255, 255, 255})) << c.name << ": bottom right white";
  }
}

// A run-length store is kept compressed after loading; the first writing access expands it to
// plain rows, so compression drops to 0.
TEST(TDIB, RunLengthStoreIsCopiedBeforeWriting) {
  for (const StreamCase& c : StreamCases()) {
    if (c.layout.Compression != 1) continue;
    TDIB dib;
    Load(dib, MakeBitmap(c.layout));
    EXPECT_EQ(dib.Compression(), 1u);
    dib.ScanLine(0);
    EXPECT_EQ(dib.Compression(), 0u);
  }
}

TEST(TDIB, RunLengthLiteralsAndDeltas) {
  struct Case {
    const char* name;
    uint16_t bitCount;
    uint32_t compression;
    Bytes bits;
  };
  // Bottom row 1, 2, 3, 3 (a literal of three, then a run); top row moved into by a delta
  // of two, then a run of two 1s: 0, 0, 1, 1.
  const Case cases[] = {
      {"RLE8", 8, 1, {0, 3, 1, 2, 3, 0, 1, 3, 0, 0, 0, 2, 2, 0, 2, 1, 0, 1}},
      {"RLE4", 4, 2, {0, 3, 0x12, 0x30, 1, 0x30, 0, 0, 0, 2, 2, 0, 2, 0x11, 0, 1}},
  };
  for (const Case& c : cases) {
    BitmapLayout s;
    s.Width = 4;
    s.Height = 2;
    s.BitCount = c.bitCount;
    s.Compression = c.compression;
    s.ColoursUsed = 4;
    s.Colours = {1, 2, 3, 4};
    s.Bits = c.bits;
    TDIB dib;
    Load(dib, MakeBitmap(s));
    // The bitmap stays indexed, so rows hold table indices, top row first as ScanLineReadOnly
    // counts them.
    const uint8_t expected[2][4] = {{0, 0, 1, 1}, {1, 2, 3, 3}};
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        const uint8_t* row = dib.ScanLineReadOnly(y);
        const uint8_t index = c.bitCount == 8 ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15);
        EXPECT_EQ(index, expected[y][x]) << c.name << " pixel " << x << "," << y;
      }
  }
}

TEST(TDIB, PixelsStartWhereTheFileHeaderSays) {
  BitmapLayout s;
  s.Width = 1;
  s.Height = 1;
  s.Bits = {9, 9, 9, 9, 1, 2, 3, 0};  // four bytes of something else, then the pixel
  Bytes bytes = MakeBitmap(s);
  // Byte 10 starts the pixel offset in the 14-byte file header; adding 4 skips the four 9s.
  bytes[10] += 4;  // the pixel data's offset
  TDIB dib;
  Load(dib, bytes);
  EXPECT_EQ(Pixel(dib, 0, 0), (Bytes{1, 2, 3}));

  // An offset pointing outside the file is not believed: the pixels follow the header.
  s.Bits = {4, 5, 6, 0};
  bytes = MakeBitmap(s);
  // Setting the offset's highest byte puts it far past the end of the file, so the reader takes
  // the pixels straight after the header.
  bytes[13] = 0x7F;
  Load(dib, bytes);
  EXPECT_EQ(Pixel(dib, 0, 0), (Bytes{4, 5, 6}));
}

TEST(TDIB, EmptyStreamLeavesTheBitmapAlone) {
  TDIB dib = Solid(3, 1, {4, 5, 6});
  // An empty stream throws nothing and the 3 x 1 picture stays as it was.
  Load(dib, {});
  EXPECT_EQ(dib.Width(), 3);
  EXPECT_EQ(Pixel(dib, 2, 0), (Bytes{4, 5, 6}));
}

TEST(TDIB, MalformedStreamsAreInvalidAndKeepThePicture) {
  BitmapLayout good;
  good.Width = 2;
  good.Height = 2;
  good.Bits = Bytes(16, 0);
  BitmapLayout good8 = good;  // indexed, with its colour table, so that only the runs are wrong
  good8.BitCount = 8;
  good8.ColoursUsed = 2;
  good8.Colours = {0, 0xFFFFFF};
  good8.Bits = Bytes(8, 0);
  {
    // The run-length control loads, so each run-length case below fails only because of its runs.
    BitmapLayout control = good8;
    control.Compression = 1;
    control.Bits = {2, 1, 0, 0, 2, 1, 0, 1};
    TDIB dib;
    ASSERT_NO_THROW(Load(dib, MakeBitmap(control)));
  }
  std::vector<std::pair<const char*, Bytes>> bad;
  {
    BitmapLayout s = good;
    s.Magic = "MB";
    bad.push_back({"not BM", MakeBitmap(s)});
  }
  {
    Bytes b = MakeBitmap(good);
    // 13 bytes are shorter than the 14-byte file header.
    b.resize(13);
    bad.push_back({"13 bytes", b});
  }
  {
    BitmapLayout s = good;
    // With classic headers a 108-byte info header is refused; ExtendedHeadersAreReadWhenAsked
    // reads one when asked.
    s.HeaderSize = 108;
    bad.push_back({"108-byte header in a dib", MakeBitmap(s)});
  }
  {
    BitmapLayout s = good;
    s.HeaderSize = 20;
    bad.push_back({"20-byte header", MakeBitmap(s)});
  }
  {
    BitmapLayout s = good;
    s.Compression = 4;
    bad.push_back({"compression 4", MakeBitmap(s)});
  }
  {
    BitmapLayout s = good;
    s.BitCount = 2;
    bad.push_back({"2 bits", MakeBitmap(s)});
  }
  {
    BitmapLayout s = good;
    s.Width = 0;
    bad.push_back({"no width", MakeBitmap(s)});
  }
  {
    Bytes b = MakeBitmap(good);
    b.resize(b.size() - 1);
    bad.push_back({"pixels cut short", b});
  }
  {
    Bytes b = MakeBitmap(good);
    // Keeps only 20 bytes after the file header, ending the stream inside the info header.
    b.resize(14 + 20);
    bad.push_back({"header cut short", b});
  }
  {
    BitmapLayout s = good8;
    s.Compression = 1;
    // A delta of three rows runs past a picture only two rows high.
    s.Bits = {0, 2, 0, 3, 0, 1};
    bad.push_back({"RLE8 delta below the picture", MakeBitmap(s)});
  }
  {
    BitmapLayout s = good8;
    s.Compression = 1;
    // The runs fill both rows but no end-of-picture code follows.
    s.Bits = {2, 1, 0, 0, 2, 1};
    bad.push_back({"RLE8 without its end", MakeBitmap(s)});
  }
  {
    BitmapLayout s = good8;
    s.Compression = 1;
    // Two ends of line pass the top row, so the run that follows has no row to land in.
    s.Bits = {0, 0, 0, 0, 1, 1, 0, 1};
    bad.push_back({"RLE8 run above the top row", MakeBitmap(s)});
  }
  {
    BitmapLayout s = good;
    s.BitCount = 24;
    s.Compression = 1;
    bad.push_back({"RLE8 on 24 bits", MakeBitmap(s)});
  }
  {
    BitmapLayout s = good;
    s.BitCount = 16;
    s.Compression = 3;
    s.Masks = {0xF00, 0xF0, 0xF};
    bad.push_back({"16-bit masks other than 5-5-5 and 5-6-5", MakeBitmap(s)});
  }
  // Every bad stream must raise "DIB is invalid" and keep the 1 x 1 picture.
  for (const auto& [name, bytes] : bad) {
    TDIB dib = Solid(1, 1, {8, 8, 8});
    EXPECT_EQ(Message([&] { Load(dib, bytes); }), "DIB is invalid") << name;
    EXPECT_EQ(Pixel(dib, 0, 0), (Bytes{8, 8, 8})) << name;
  }
}

// 60000 rows of 180000 bytes come to 1.08e10 bytes while the stream holds 16 bytes of pixels; the
// size must be refused before any store is made, and the bitmap stays empty.
TEST(TDIB, AbsurdSizesAreRefusedBeforeAllocating) {
  BitmapLayout s;
  s.Width = 60000;
  s.Height = -60000;
  s.Bits = Bytes(16, 0);
  TDIB dib;
  EXPECT_THROW(Load(dib, MakeBitmap(s)), platform::EPictureError);
  EXPECT_TRUE(dib.Empty());
}

TEST(TDIB, ExtendedHeadersAreReadWhenAsked) {
  BitmapLayout s;
  s.HeaderSize = 124;
  s.Width = 1;
  s.Height = 1;
  s.BitCount = 32;
  s.Compression = 3;
  // The stored bytes form the little-endian word 0x10203000, so these masks pick red 0x30, green
  // 0x20 and blue 0x10.
  s.Masks = {0x0000FF00, 0x00FF0000, 0xFF000000};  // inside the header
  s.Bits = {0, 0x30, 0x20, 0x10};
  TDIB dib;
  Load(dib, MakeBitmap(s), platform::DibHeaders::Extended);
  dib.SetPixelFormat(PixelFormat888);
  dib.SetBitCount(24);
  EXPECT_EQ(Pixel(dib, 0, 0), (Bytes{0x10, 0x20, 0x30}));
}

}  // namespace
