/*
 * Tests that a canvas drawing into a pixel view fills, copies, stretches, clips, skips transparent
 * pixels and draws text correctly, whatever the pixel format and whether rows run top-down or
 * bottom-up. The Image helper owns a buffer pre-filled with a marker byte and gives the canvas a
 * view in either row order. It reads pixels back by logical row, so any pixel the canvas did not
 * touch still shows the marker. Numbered gives each position its own colour, so a pixel copied to
 * the wrong place shows up as a wrong value.
 */
#include "platform/Canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/PixelBuffer.h"
#include "tests/Wine.h"
#include "tests/platform/DrawingText.h"

namespace {

using platform::Canvas;
using platform::MakeCanvas;
using platform::PixelBuffer;
using platform::PixelFormat;
using platform::PixelView;
using platform::Scaling;
using Bgr = std::vector<uint8_t>;

// A buffer seen top-down, or bottom-up like a bitmap (row 0 at the highest address).
struct Image {
  PixelBuffer Buffer;
  // When set, View and At treat the last row in memory as logical row 0, so tests address pixels
  // the same way in both layouts.
  bool BottomUp;
  // The fill byte marks untouched pixels: tests expect 0x55 in all three colour bytes wherever
  // nothing was drawn.
  Image(int32_t width, int32_t height, PixelFormat format, bool bottomUp, uint8_t fill = 0x55)
      : Buffer(PixelBuffer::Make(width, height, format)), BottomUp(bottomUp) {
    std::fill(Buffer.Bytes.begin(), Buffer.Bytes.end(), fill);
  }
  // For bottom-up images Row0 points at the last buffer row and Step is the negative stride, so
  // Row(y) walks toward lower addresses. For example, with height 2 and stride S, Row(0) is the
  // base plus S and Row(1) is the base.
  PixelView View() const {
    PixelView view = Buffer.View();
    if (BottomUp) {
      view.Row0 = const_cast<uint8_t*>(Buffer.Row(Buffer.Height - 1));
      view.Step = -Buffer.Stride;
    }
    return view;
  }
  // Going through View makes y a logical row in either layout; the column offset is x times the
  // format's bytes per pixel.
  uint8_t* At(int32_t x, int32_t y) {
    return View().Row(y) + x * platform::BytesPerPixel(Buffer.Format);
  }
  // Only the first three bytes are read, so the fourth byte of 32-bit formats never affects a
  // comparison.
  Bgr Get(int32_t x, int32_t y) {
    const uint8_t* p = At(x, y);
    return {p[0], p[1], p[2]};
  }
  // For four-byte formats the fourth byte is set to 0xFF, which makes Bgra32 sources written here
  // fully opaque.
  void Set(int32_t x, int32_t y, Bgr bgr) {
    uint8_t* p = At(x, y);
    std::memcpy(p, bgr.data(), 3);
    if (Buffer.Format != PixelFormat::Bgr24) p[3] = 0xFF;
  }
};

// For example, (2, 1) gives {21, 101, 202}; every position in the small images used here gets a
// distinct colour.
Bgr Numbered(int32_t x, int32_t y) { return {uint8_t(10 * x + y), uint8_t(100 + y), uint8_t(200 + x)}; }

#ifndef _WIN32
// Declared first: it must run before any test creates the application.
TEST(Canvas, TextNeedsTheApplicationButEmptyTextDoesNot) {
  // An existing application would make the throw check below meaningless, so the test stops
  // instead.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  Image image(4, 4, PixelFormat::Bgr24, true);
  auto canvas = MakeCanvas(image.View());
  // Empty text returns before anything needs the application, while any real text throws.
  EXPECT_NO_THROW(canvas->TextOut(0, 0, ""));
  EXPECT_THROW(canvas->TextOut(0, 0, "x"), Exception);
}
#endif

TEST(Canvas, FillRectPaintsTopRowFirstInEveryLayout) {
  for (PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Bgrx32, PixelFormat::Bgra32})
    for (bool bottomUp : {false, true}) {
      Image image(3, 2, format, bottomUp);
      // {1, 0, 2, 1} covers only pixel (1, 0); in bottom-up images that row sits at the highest
      // address. The colour's lowest byte lands in the third pixel byte and its third byte in the
      // first.
      MakeCanvas(image.View())->FillRect({1, 0, 2, 1}, 0x00332211);
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
          const Bgr expected = (x == 1 && y == 0) ? Bgr{0x33, 0x22, 0x11} : Bgr{0x55, 0x55, 0x55};
          EXPECT_EQ(image.Get(x, y), expected)
              << "format " << int(format) << (bottomUp ? " bottom-up" : " top-down") << " at " << x << "," << y;
        }
    }
}

// A 1:1 draw into {1, 1, 4, 3} of a 5 by 4 target must reproduce every value exactly for each
// format and row-order pair. Smooth draws last over the ColourOnColour result, so it too must copy
// without blending at this size.
TEST(Canvas, SameSizeDrawCopiesExactlyBetweenLayouts) {
  for (PixelFormat from : {PixelFormat::Bgr24, PixelFormat::Bgrx32})
    for (PixelFormat to : {PixelFormat::Bgr24, PixelFormat::Bgrx32})
      for (bool sourceUp : {false, true})
        for (bool targetUp : {false, true}) {
          Image source(3, 2, from, sourceUp);
          for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) source.Set(x, y, Numbered(x, y));
          Image target(5, 4, to, targetUp);
          for (Scaling scaling : {Scaling::ColourOnColour, Scaling::Smooth})
            MakeCanvas(target.View())->StretchDraw(source.View(), {0, 0, 3, 2}, {1, 1, 4, 3}, scaling);
          for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) {
              // Target pixel (x, y) inside the rectangle came from source pixel (x - 1, y - 1).
              const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
              EXPECT_EQ(target.Get(x, y), (inside ? Numbered(x - 1, y - 1) : Bgr{0x55, 0x55, 0x55}))
                  << (sourceUp ? "up" : "down") << "->" << (targetUp ? "up" : "down") << " at " << x << "," << y;
            }
        }
}

TEST(Canvas, ColourOnColourEnlargesByRepeatingPixels) {
  for (bool bottomUp : {false, true}) {
    Image source(2, 2, PixelFormat::Bgr24, bottomUp);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x) source.Set(x, y, Numbered(x, y));
    // The target uses the opposite row order and the other pixel format, so the enlargement is
    // checked across layouts too.
    Image target(4, 4, PixelFormat::Bgrx32, !bottomUp);
    // Doubling turns each source pixel into a 2 by 2 block; for example, target (3, 1) shows
    // Numbered(1, 0).
    MakeCanvas(target.View())->StretchDraw(source.View(), {0, 0, 2, 2}, {0, 0, 4, 4}, Scaling::ColourOnColour);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(target.Get(x, y), Numbered(x / 2, y / 2)) << x << "," << y;
  }
}

TEST(Canvas, SmoothShrinkAveragesAndColourOnColourDoesNot) {
#ifdef _WIN32
  // Wine's GDI (8.0) picks pixels in the halftone mode that Windows averages in.
  if (RunsUnderWine()) GTEST_SKIP() << "Wine's halftone stretching does not average";
#endif
  // Columns alternate black and white, and each of the four target columns covers eight of them,
  // half white.
  Image source(32, 2, PixelFormat::Bgr24, true);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const uint8_t v = x % 2 ? 255 : 0;
      source.Set(x, y, {v, v, v});
    }
  Image smooth(4, 2, PixelFormat::Bgr24, false);
  MakeCanvas(smooth.View())->StretchDraw(source.View(), {0, 0, 32, 2}, {0, 0, 4, 2}, Scaling::Smooth);
  Image sharp(4, 2, PixelFormat::Bgr24, false);
  MakeCanvas(sharp.View())->StretchDraw(source.View(), {0, 0, 32, 2}, {0, 0, 4, 2}, Scaling::ColourOnColour);
  for (int32_t x = 0; x < 4; ++x) {
    // Averaging eight columns, half black and half white, gives about 127.5, so a small tolerance
    // around 128 passes.
    EXPECT_NEAR(smooth.Get(x, 1)[0], 128, 10) << x;
    // Picking single pixels can only yield pure black or pure white.
    EXPECT_TRUE(sharp.Get(x, 1)[0] == 0 || sharp.Get(x, 1)[0] == 255) << x;
  }
}

TEST(Canvas, DrawingIsClippedToTheTargetAndTheSource) {
  Image source(4, 4, PixelFormat::Bgr24, true);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) source.Set(x, y, Numbered(x, y));
  Image target(4, 4, PixelFormat::Bgrx32, false);
  auto canvas = MakeCanvas(target.View());
  // The same-size destination {-2, -2, 2, 2} leaves only its lower-right quarter inside the
  // target, so target (x, y) shows source (x + 2, y + 2).
  canvas->StretchDraw(source.View(), {0, 0, 4, 4}, {-2, -2, 2, 2}, Scaling::ColourOnColour);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(target.Get(x, y), (x < 2 && y < 2 ? Numbered(x + 2, y + 2) : Bgr{0x55, 0x55, 0x55}));

  // A source rectangle reaching past the source draws only its inside part, unscaled here.
  Image strip(4, 1, PixelFormat::Bgr24, false);
  // Columns 4 and 5 lie outside the 4-wide source, so source columns 2 and 3 land unscaled in
  // target columns 0 and 1.
  MakeCanvas(strip.View())->StretchDraw(source.View(), {2, 0, 6, 1}, {0, 0, 4, 1}, Scaling::Smooth);
  EXPECT_EQ(strip.Get(0, 0), Numbered(2, 0));
  EXPECT_EQ(strip.Get(1, 0), Numbered(3, 0));
  EXPECT_EQ(strip.Get(2, 0), (Bgr{0x55, 0x55, 0x55}));

  // Huge destination rectangles are clipped, not materialised.
  canvas->StretchDraw(source.View(), {0, 0, 4, 4}, {0, 0, 400000, 400000}, Scaling::ColourOnColour);
  // Each source pixel would cover 100000 by 100000 target pixels, so the whole visible target,
  // including (3, 3), shows source pixel (0, 0).
  EXPECT_EQ(target.Get(3, 3), Numbered(0, 0));
}

TEST(Canvas, TransparentPixelsLeaveTheTargetAlone) {
  // Filling with 0 leaves pixel 0 with alpha 0; pixel 1 is then made opaque by hand.
  Image source(2, 1, PixelFormat::Bgra32, false, 0);
  uint8_t* opaque = source.At(1, 0);
  opaque[0] = 9, opaque[1] = 8, opaque[2] = 7, opaque[3] = 255;
  Image target(2, 1, PixelFormat::Bgr24, true);
  MakeCanvas(target.View())->StretchDraw(source.View(), {0, 0, 2, 1}, {0, 0, 2, 1}, Scaling::Smooth);
  EXPECT_EQ(target.Get(0, 0), (Bgr{0x55, 0x55, 0x55}));
  EXPECT_EQ(target.Get(1, 0), (Bgr{9, 8, 7}));
}

TEST(Canvas, AnEmptyTargetDrawsNothing) {
  // A default view has no pixels; every call must return without throwing, including TextOut with
  // non-empty text.
  auto canvas = MakeCanvas(PixelView{});
  Image source(2, 2, PixelFormat::Bgr24, false);
  EXPECT_NO_THROW(canvas->StretchDraw(source.View(), {0, 0, 2, 2}, {0, 0, 2, 2}, Scaling::Smooth));
  EXPECT_NO_THROW(canvas->FillRect({0, 0, 2, 2}, 0));
  EXPECT_NO_THROW(canvas->TextOut(0, 0, "text"));
  EXPECT_NO_THROW(canvas->Flush());
}

TEST(Canvas, TextIsDrawnUprightOnBottomUpBitmaps) {
  StartTextDrawing();
  // A white background makes ink any pixel whose first byte falls below 128.
  Image image(60, 30, PixelFormat::Bgr24, true, 0xFF);
  MakeCanvas(image.View())->TextOut(2, 2, "Wg");
  int topInk = 0, bottomInk = 0, firstRow = -1;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 60; ++x)
      if (image.Get(x, y)[0] < 128) {
        (y < 15 ? topInk : bottomInk)++;
        if (firstRow < 0) firstRow = y;
      }
  EXPECT_GT(topInk + bottomInk, 10);
  EXPECT_GE(firstRow, 2);       // nothing above the given top
  EXPECT_GT(topInk, bottomInk);  // the text hangs from its top, not from the bottom row
}

}  // namespace
