/*
 * Exercises the surface wrapper on a DirectX 7 draw object. Each test sizes surfaces with SetSize,
 * then drives Draw, Fill, the canvas, loss and restore, or LoadFromGraphic, and checks the results
 * by reading pixels straight from the platform surface's view. Draw and Fill return a bool and
 * record the platform result in LastResult, but a call on an empty surface fails without changing
 * that result. While Canvas() holds a context the surface refuses Draw and Fill, and it accepts
 * them again only after ReleaseCanvas, SetSize or the end of LoadFromGraphic gives the context
 * back.
 */
#include "media/TDirectDrawSurface.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/TDIB.h"
#include "media/TDirectDraw.h"
#include "tests/ProcessFixture.h"

namespace {

using platform::DD_OK;

// Every test starts and ends with a device that behaves normally.
class SurfaceTest : public ::testing::Test {
 protected:
  // Declared before Draw, so it is constructed first and destroyed last, and the draw object lives
  // entirely inside the process state it sets up.
  ProcessFixture<> Process;

  // Reads the 32-bit word at column x of row y and masks off the top byte, so only the three
  // colour bytes are compared; a stored 0xFF123456 reads as 0x123456.
  static uint32_t Pixel(const TDirectDrawSurface& surface, int32_t x, int32_t y) {
    const platform::PixelView view = surface.ISurface()->View();
    return reinterpret_cast<const uint32_t*>(view.Row(y))[x] & 0x00FFFFFF;
  }
  // Writes the whole 32-bit word unmasked, straight into the platform surface's memory.
  static void SetPixel(TDirectDrawSurface& surface, int32_t x, int32_t y, uint32_t value) {
    const platform::PixelView view = surface.ISurface()->View();
    reinterpret_cast<uint32_t*>(view.Row(y))[x] = value;
  }
  // Every pixel different, so a misplaced row or column shows.
  static void Number(TDirectDrawSurface& surface, uint32_t base) {
    // Pixel (x, y) gets base + y * 256 + x, so with base 0x100000 pixel (3, 2) holds 0x100203; the
    // values stay distinct while the width is below 256.
    for (int32_t y = 0; y < surface.Height(); ++y)
      for (int32_t x = 0; x < surface.Width(); ++x) SetPixel(surface, x, y, base + uint32_t(y * 256 + x));
  }

  // DirectX 7 mode, so surfaces made on it also get an IDirectDrawSurface7.
  TDirectDraw Draw{nullptr, TDirectDraw::TMode::DirectX7};
};

// Fill value for untouched pixels, chosen so it never equals a numbered source pixel (0x100000 up
// to 0x100507 for 8 x 6).
constexpr uint32_t Old = 0x00ABCDEF;

// X and Y are the destination position, Source is left, top, right, bottom in source coordinates
// with right and bottom exclusive, and Copies says whether Draw must succeed.
struct DrawCase {
  std::string Name;
  int32_t X, Y;
  TRect Source;
  bool Copies;
};
// Test names show the case, not the bytes of its parameters.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.Name; }

class DrawTest : public SurfaceTest, public ::testing::WithParamInterface<DrawCase> {};

// An 8 x 6 source onto an 8 x 6 destination: either the whole rectangle lands at (x, y) or
// the destination keeps every old pixel.
TEST_P(DrawTest, CopiesAllOrNothing) {
  const DrawCase& c = GetParam();
  TDirectDrawSurface source(Draw), target(Draw);
  source.SetSize(8, 6);
  target.SetSize(8, 6);
  Number(source, 0x100000);
  ASSERT_TRUE(target.Fill(Old));

  // Draw has no clipping: the rectangle lands whole or not at all.
  EXPECT_EQ(target.Draw(c.X, c.Y, c.Source, 0, source), c.Copies);
  // Success and a DD_OK result must go together, and any failure must record some other result.
  EXPECT_EQ(target.LastResult() == DD_OK, c.Copies);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      // For InnerBlock (X 2, Y 1, source 1,2 to 4,5) the copied area is target columns 2 to 4 and
      // rows 1 to 3, and target (2, 1) must equal source (1, 2).
      const bool inside = c.Copies && x >= c.X && x < c.X + c.Source.Width() && y >= c.Y &&
                          y < c.Y + c.Source.Height();
      const uint32_t expected =
          inside ? Pixel(source, c.Source.Left + x - c.X, c.Source.Top + y - c.Y) : Old;
      ASSERT_EQ(Pixel(target, x, y), expected) << "at " << x << "," << y;
    }
  }
}

// The failing rows cover a rectangle one pixel past either surface on any side, an empty or
// inverted rectangle, and a position where X plus the width passes INT32_MAX; the lambda turns
// each Name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, DrawTest,
    ::testing::Values(
        DrawCase{"Whole", 0, 0, {0, 0, 8, 6}, true},
        DrawCase{"InnerBlock", 2, 1, {1, 2, 4, 5}, true},
        DrawCase{"LastRow", 0, 5, {0, 0, 8, 1}, true},
        DrawCase{"LastRowOfSource", 0, 0, {0, 5, 8, 6}, true},
        DrawCase{"RowAtHeight", 0, 6, {0, 0, 8, 1}, false},
        DrawCase{"NegativeY", 0, -1, {0, 0, 8, 1}, false},
        DrawCase{"NegativeX", -1, 0, {0, 0, 4, 1}, false},
        DrawCase{"SourceOnePixelBelow", 0, 0, {0, 1, 8, 7}, false},
        DrawCase{"SourceOnePixelRight", 0, 0, {1, 0, 9, 1}, false},
        DrawCase{"SourceNegativeTop", 0, 0, {0, -1, 8, 0}, false},
        DrawCase{"DestinationOnePixelRight", 1, 0, {0, 0, 8, 1}, false},
        DrawCase{"TwoRowsAtLastRow", 0, 5, {0, 0, 8, 2}, false},
        DrawCase{"EmptyRectangle", 0, 0, {0, 0, 0, 1}, false},
        DrawCase{"InvertedRectangle", 0, 0, {4, 0, 2, 1}, false},
        DrawCase{"PositionNearIntLimit", INT32_MAX - 2, 0, {0, 0, 8, 1}, false}),
    [](const auto& info) { return info.param.Name; });

// Rows 0 and 1 move onto rows 1 and 2, so source and destination overlap; copying top-down row by
// row would overwrite row 1 before reading it and leave row 0 in row 2.
TEST_F(SurfaceTest, DrawOntoItselfMovesRowsWithoutSmearing) {
  TDirectDrawSurface surface(Draw);
  surface.SetSize(4, 4);
  Number(surface, 0);
  const uint32_t row0 = Pixel(surface, 2, 0), row1 = Pixel(surface, 2, 1);
  ASSERT_TRUE(surface.Draw(0, 1, TRect{0, 0, 4, 2}, 0, surface));
  EXPECT_EQ(Pixel(surface, 2, 1), row0);
  EXPECT_EQ(Pixel(surface, 2, 2), row1);
}

// The first Draw fails because row 4 lies outside a 4-row target, and that sets a non-OK result;
// once SetSize(0, 10) empties the target, neither Draw nor Fill changes that result.
TEST_F(SurfaceTest, DrawIntoEmptySurfaceLeavesLastResult) {
  TDirectDrawSurface source(Draw), target(Draw);
  source.SetSize(4, 4);
  target.SetSize(4, 4);
  ASSERT_FALSE(target.Draw(0, 4, TRect{0, 0, 4, 1}, 0, source));
  const platform::HRESULT failure = target.LastResult();
  ASSERT_NE(failure, DD_OK);
  target.SetSize(0, 10);
  EXPECT_FALSE(target.Draw(0, 0, TRect{0, 0, 4, 1}, 0, source));
  EXPECT_EQ(target.LastResult(), failure);
  EXPECT_FALSE(target.Fill(0));
  EXPECT_EQ(target.LastResult(), failure);
}

// The source was never sized, so the copy is refused and the target keeps its old pixels.
TEST_F(SurfaceTest, DrawFromEmptySourceFails) {
  TDirectDrawSurface source(Draw), target(Draw);
  target.SetSize(4, 4);
  ASSERT_TRUE(target.Fill(Old));
  EXPECT_FALSE(target.Draw(0, 0, TRect{0, 0, 1, 1}, 0, source));
  EXPECT_NE(target.LastResult(), DD_OK);
  EXPECT_EQ(Pixel(target, 0, 0), Old);
}

// A zero width empties the surface even though the height is 10, and an empty surface fails as
// either target or source.
TEST_F(SurfaceTest, SetSizeToZeroLeavesSurfaceEmpty) {
  TDirectDrawSurface surface(Draw), other(Draw);
  other.SetSize(4, 4);
  surface.SetSize(4, 4);
  surface.SetSize(0, 10);
  EXPECT_TRUE(surface.Empty());
  EXPECT_EQ(surface.Width(), 0);
  EXPECT_EQ(surface.Height(), 0);
  EXPECT_EQ(surface.BitCount(), 0);
  EXPECT_EQ(surface.ISurface7(), nullptr);
  EXPECT_FALSE(surface.Draw(0, 0, TRect{0, 0, 1, 1}, 0, other));
  EXPECT_FALSE(other.Draw(0, 0, TRect{0, 0, 1, 1}, 0, surface));
}

// New surfaces take the 32-bit display format and get a colour key of 0.
TEST_F(SurfaceTest, SetSizeMakesAKeyedSurfaceOfTheDisplayFormat) {
  TDirectDrawSurface surface(Draw);
  surface.SetSize(5, 3);
  EXPECT_EQ(surface.Width(), 5);
  EXPECT_EQ(surface.Height(), 3);
  EXPECT_EQ(surface.BitCount(), 32);
  EXPECT_EQ(surface.ClientRect(), (TRect{0, 0, 5, 3}));
  EXPECT_NE(surface.ISurface7(), nullptr);
  EXPECT_TRUE(surface.ISurface()->HasColorKey());
  EXPECT_EQ(surface.ISurface()->ColorKey(), 0u);
}

// The RefuseSurface hook records the caps of each creation request and refuses every request
// without DDSCAPS_SYSTEMMEMORY while videoFull is set. The first SetSize therefore makes two
// requests, video memory then system memory.
TEST_F(SurfaceTest, SetSizeFallsBackToSystemMemoryOnceAndStaysThere) {
  platform::Device2DSettings().VideoMemory = true;
  // A separate draw object, created after VideoMemory is set.
  TDirectDraw draw(nullptr, TDirectDraw::TMode::DirectX7);
  std::vector<uint32_t> requests;
  bool videoFull = true;
  platform::Device2DSettings().RefuseSurface = [&](const platform::SurfaceDesc& desc) {
    requests.push_back(desc.Caps);
    const bool system = (desc.Caps & platform::DDSCAPS_SYSTEMMEMORY) != 0;
    return videoFull && !system ? platform::DDERR_OUTOFVIDEOMEMORY : DD_OK;
  };
  TDirectDrawSurface surface(draw);
  surface.SetSize(4, 4);
  EXPECT_TRUE(surface.SystemMemory());
  EXPECT_FALSE(surface.InVideoMemory());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0] & platform::DDSCAPS_SYSTEMMEMORY, 0u);
  EXPECT_NE(requests[1] & platform::DDSCAPS_SYSTEMMEMORY, 0u);

  // Video memory is free again, but the surface does not try it any more.
  videoFull = false;
  requests.clear();
  // Once the surface has fallen back, it asks for system memory straight away and makes a single
  // request.
  surface.SetSize(8, 8);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0] & platform::DDSCAPS_SYSTEMMEMORY, 0u);

  // A new surface starts in video memory.
  TDirectDrawSurface fresh(draw);
  fresh.SetSize(4, 4);
  EXPECT_TRUE(fresh.InVideoMemory());
  EXPECT_FALSE(fresh.SystemMemory());
}

// Every creation is refused, so SetSize raises, the old 4 x 4 surface is gone, and LastResult
// keeps the refusal code.
TEST_F(SurfaceTest, SetSizeFailingEverywhereRaisesAndLeavesSurfaceEmpty) {
  TDirectDrawSurface surface(Draw);
  surface.SetSize(4, 4);
  platform::Device2DSettings().RefuseSurface = [](const platform::SurfaceDesc&) {
    return platform::DDERR_OUTOFMEMORY;
  };
  try {
    surface.SetSize(8, 8);
    // Reached only if SetSize returns normally.
    FAIL() << "SetSize did not raise";
  } catch (const EDirectDrawSurfaceError& error) {
    EXPECT_STREQ(error.what(), "Surface cannot be made");
  }
  EXPECT_TRUE(surface.Empty());
  EXPECT_EQ(surface.Width(), 0);
  EXPECT_EQ(surface.LastResult(), platform::DDERR_OUTOFMEMORY);
}

// The never-sized surface has neither interface. The catch-and-rethrow inside EXPECT_THROW checks
// both the message and the exception type.
TEST_F(SurfaceTest, MissingInterfaceRaisesNotMade) {
  TDirectDrawSurface surface(Draw);
  EXPECT_THROW(
      {
        try {
          surface.RequireISurface7();
        } catch (const EDirectDrawSurfaceError& error) {
          EXPECT_STREQ(error.what(), "IDirectDrawSurface7 not made");
          throw;
        }
      },
      EDirectDrawSurfaceError);
  try {
    surface.RequireISurface();
    FAIL();
  } catch (const EDirectDrawSurfaceError& error) {
    EXPECT_STREQ(error.what(), "IDirectDrawSurface not made");
  }
  // Without the DirectX 7 interfaces the surface exists but has no IDirectDrawSurface7.
  TDirectDraw older(nullptr, TDirectDraw::TMode::Earlier);
  TDirectDrawSurface plain(older);
  plain.SetSize(2, 2);
  EXPECT_NE(plain.ISurface(), nullptr);
  EXPECT_EQ(plain.ISurface7(), nullptr);
  EXPECT_THROW(plain.RequireISurface7(), EDirectDrawSurfaceError);
}

// Fill stores the value as given, with no colour conversion.
TEST_F(SurfaceTest, FillWritesTheRawValueEverywhere) {
  TDirectDrawSurface surface(Draw);
  surface.SetSize(3, 2);
  ASSERT_TRUE(surface.Fill(0x00123456));
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Pixel(surface, x, y), 0x00123456u);
}

// The loss is reported through the target's LastResult, and IsLost returns the same code until
// Restore succeeds. Restore on a surface that was never made returns false.
TEST_F(SurfaceTest, LostSurfaceRefusesCopiesUntilRestored) {
  TDirectDrawSurface source(Draw), target(Draw);
  source.SetSize(2, 2);
  target.SetSize(2, 2);
  source.ISurface()->SimulateLoss();
  EXPECT_FALSE(target.Draw(0, 0, TRect{0, 0, 2, 2}, 0, source));
  EXPECT_EQ(target.LastResult(), platform::DDERR_SURFACELOST);
  EXPECT_EQ(source.IsLost(), platform::DDERR_SURFACELOST);
  EXPECT_TRUE(source.Restore());
  EXPECT_EQ(source.IsLost(), DD_OK);
  EXPECT_TRUE(target.Draw(0, 0, TRect{0, 0, 2, 2}, 0, source));
  TDirectDrawSurface empty(Draw);
  EXPECT_FALSE(empty.Restore());
}

// Canvas() takes a context and keeps it after FillRect. The target stays busy whether it is the
// destination or the source of a copy.
TEST_F(SurfaceTest, CanvasHoldsTheSurfaceUntilReleased) {
  TDirectDrawSurface source(Draw), target(Draw);
  source.SetSize(4, 4);
  target.SetSize(4, 4);
  target.Canvas().FillRect(TRect{0, 0, 2, 2}, 0x000000FF);  // red, as 0x00BBGGRR
  EXPECT_TRUE(target.Canvas().HasContext());
  // The area 2..4 does not overlap the painted corner, so the refusal comes from the held context
  // and not from the pixels.
  EXPECT_FALSE(target.Draw(2, 2, TRect{0, 0, 2, 2}, 0, source));
  EXPECT_EQ(target.LastResult(), platform::DDERR_SURFACEBUSY);
  EXPECT_FALSE(source.Draw(0, 0, TRect{0, 0, 2, 2}, 0, target));
  EXPECT_FALSE(target.Fill(0));

  target.ReleaseCanvas();
  EXPECT_FALSE(target.Canvas().HasContext());
  EXPECT_EQ(Pixel(target, 1, 1), 0x00FF0000u);  // the surface keeps blue, green, red bytes
  EXPECT_TRUE(target.Draw(2, 2, TRect{0, 0, 2, 2}, 0, source));
}

// With no surface the canvas throws on drawing, and ReleaseCanvas with nothing held does nothing.
TEST_F(SurfaceTest, CanvasOfEmptySurfaceCannotDraw) {
  TDirectDrawSurface surface(Draw);
  EXPECT_THROW(surface.Canvas().FillRect(TRect{0, 0, 1, 1}, 0), Exception);
  surface.ReleaseCanvas();  // nothing held: nothing happens
  EXPECT_FALSE(surface.Canvas().HasContext());
}

// SetSize gives the context back before it remakes the surface, so the following Draw is not
// refused as busy.
TEST_F(SurfaceTest, SetSizeGivesTheCanvasBackFirst) {
  TDirectDrawSurface source(Draw), target(Draw);
  source.SetSize(4, 4);
  target.SetSize(4, 4);
  target.Canvas().FillRect(TRect{0, 0, 1, 1}, 0);
  target.SetSize(6, 6);
  EXPECT_FALSE(target.Canvas().HasContext());
  EXPECT_TRUE(target.Draw(0, 0, TRect{0, 0, 4, 4}, 0, source));
}

// --- LoadFromGraphic ---------------------------------------------------------------------

// A 24-bit bitmap whose pixel (x, y) is blue x, green y, red 0x80.
TDIB NumberedDIB(int32_t width, int32_t height) {
  TDIB dib;
  // 24 bits per pixel: each scanline holds three bytes per pixel in blue, green, red order.
  dib.SetSize(width, height, 24);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = dib.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      // x and y are cut to 8 bits, so the pixels stay distinct only up to 256 in each direction.
      row[x * 3] = uint8_t(x);
      row[x * 3 + 1] = uint8_t(y);
      row[x * 3 + 2] = 0x80;
    }
  }
  return dib;
}
// The 32-bit surface value of NumberedDIB's pixel, with red 0x80 in bits 16 to 23, green y and
// blue x; Numbered(2, 3) is 0x800302.
uint32_t Numbered(int32_t x, int32_t y) { return 0x800000u | uint32_t(y) << 8 | uint32_t(x); }

// A picture that is not a bitmap: draws its numbered pixels through the canvas and notes
// every rectangle and target it was drawn into.
class NumberedPicture : public TGraphic {
 public:
  NumberedPicture(int32_t width, int32_t height) : Pixels(NumberedDIB(width, height)) {}
  int32_t Width() const override { return Pixels.Width(); }
  int32_t Height() const override { return Pixels.Height(); }
  void Draw(platform::Canvas& canvas, const TRect& rect) const override {
    // The call is recorded before the Fail check, so a failing draw still shows in Calls.
    Calls.push_back({rect, canvas.Target().Format, canvas.Target().Width, canvas.Target().Height});
    if (Fail) throw std::runtime_error("picture broken");
    // The whole bitmap is stretched into rect, so a rect that starts at negative coordinates
    // places part of the picture outside the target.
    canvas.StretchDraw(Pixels.View(), TRect{0, 0, Width(), Height()}, rect,
                       platform::Scaling::ColourOnColour);
  }
  struct Call {
    TRect Rect;
    platform::PixelFormat Format;
    int32_t TargetWidth, TargetHeight;
  };
  // Mutable because Draw is const.
  mutable std::vector<Call> Calls;
  bool Fail = false;

 private:
  TDIB Pixels;
};

TEST_F(SurfaceTest, LoadFromGraphicOfABitmapCopiesItAtItsOwnSize) {
  TDIB dib = NumberedDIB(5, 3);
  TDirectDrawSurface surface(Draw);
  surface.LoadFromGraphic(dib);
  ASSERT_EQ(surface.Width(), 5);
  ASSERT_EQ(surface.Height(), 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(Pixel(surface, x, y), Numbered(x, y)) << x << "," << y;
  // Loading ends with the canvas given back.
  EXPECT_FALSE(surface.Canvas().HasContext());
}

// The 2 x 2 part 2,1 to 4,3 fills a 4 x 4 surface, so each source pixel covers 2 x 2; surface (3,
// 2) shows Numbered(3, 2).
TEST_F(SurfaceTest, LoadFromGraphicOfABitmapStretchesTheRectangle) {
  TDIB dib = NumberedDIB(6, 4);
  TDirectDrawSurface surface(Draw);
  // Columns 2..3 and rows 1..2 doubled in each direction.
  surface.LoadFromGraphic(dib, 4, 4, TRect{2, 1, 4, 3});
  ASSERT_EQ(surface.Width(), 4);
  ASSERT_EQ(surface.Height(), 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      ASSERT_EQ(Pixel(surface, x, y), Numbered(2 + x / 2, 1 + y / 2)) << x << "," << y;
}

// With 0 x 0 the surface takes the rectangle's 3 x 2, and surface (2, 1) shows picture (3, 2).
TEST_F(SurfaceTest, LoadFromGraphicWithZeroSizeTakesTheRectanglesSize) {
  TDIB dib = NumberedDIB(6, 4);
  TDirectDrawSurface surface(Draw);
  surface.LoadFromGraphic(dib, 0, 0, TRect{1, 1, 4, 3});
  ASSERT_EQ(surface.Width(), 3);
  ASSERT_EQ(surface.Height(), 2);
  EXPECT_EQ(Pixel(surface, 0, 0), Numbered(1, 1));
  EXPECT_EQ(Pixel(surface, 2, 1), Numbered(3, 2));
}

// At its own size the picture is drawn once, straight onto the surface, shifted by the rectangle's
// top-left: its 4 x 4 area starts at (-1, -2) and ends at (3, 2), so picture point (1, 2) lands at
// surface (0, 0).
TEST_F(SurfaceTest, LoadFromGraphicOfAPictureAtItsSizeDrawsItOnce) {
  NumberedPicture picture(4, 4);
  TDirectDrawSurface surface(Draw);
  surface.LoadFromGraphic(picture, 0, 0, TRect{1, 2, 3, 4});
  ASSERT_EQ(surface.Width(), 2);
  ASSERT_EQ(surface.Height(), 2);
  ASSERT_EQ(picture.Calls.size(), 1u);
  EXPECT_EQ(picture.Calls[0].Rect, (TRect{-1, -2, 3, 2}));
  EXPECT_EQ(picture.Calls[0].Format, platform::PixelFormat::Bgrx32);  // the surface itself
  EXPECT_EQ(Pixel(surface, 0, 0), Numbered(1, 2));
  EXPECT_EQ(Pixel(surface, 1, 1), Numbered(2, 3));
}

// The rectangle is the whole picture, so it is drawn once, scaled into the full 8 x 4 surface.
TEST_F(SurfaceTest, LoadFromGraphicOfAPictureToAnotherSizeDrawsItScaled) {
  NumberedPicture picture(4, 2);
  TDirectDrawSurface surface(Draw);
  surface.LoadFromGraphic(picture, 8, 4, TRect{0, 0, 4, 2});
  // The whole picture draws itself once, scaled, straight onto the surface.
  ASSERT_EQ(picture.Calls.size(), 1u);
  EXPECT_EQ(picture.Calls[0].Format, platform::PixelFormat::Bgrx32);
  EXPECT_EQ(picture.Calls[0].Rect, (TRect{0, 0, 8, 4}));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x)
      ASSERT_EQ(Pixel(surface, x, y), Numbered(x / 2, y / 2)) << x << "," << y;
}

// The part 1,1 to 5,3 is first drawn at its own 4 x 2 size into a 24-bit bitmap, shifted to (-1,
// -1), and that bitmap is then stretched to 8 x 4; surface (x, y) shows picture (1 + x / 2, 1 + y
// / 2).
TEST_F(SurfaceTest, LoadFromGraphicOfAPartToAnotherSizeGoesThroughABitmap) {
  NumberedPicture picture(6, 4);
  TDirectDrawSurface surface(Draw);
  surface.LoadFromGraphic(picture, 8, 4, TRect{1, 1, 5, 3});
  ASSERT_EQ(picture.Calls.size(), 1u);
  EXPECT_EQ(picture.Calls[0].Format, platform::PixelFormat::Bgr24);  // a 24-bit bitmap
  EXPECT_EQ(picture.Calls[0].TargetWidth, 4);
  EXPECT_EQ(picture.Calls[0].TargetHeight, 2);
  EXPECT_EQ(picture.Calls[0].Rect, (TRect{-1, -1, 5, 3}));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x)
      ASSERT_EQ(Pixel(surface, x, y), Numbered(1 + x / 2, 1 + y / 2)) << x << "," << y;
}

// The picture's exception passes out of LoadFromGraphic, but the canvas is given back first, so
// the surface accepts a copy afterwards.
TEST_F(SurfaceTest, LoadFromGraphicGivesTheCanvasBackWhenThePictureFails) {
  NumberedPicture picture(4, 4);
  picture.Fail = true;
  TDirectDrawSurface surface(Draw), source(Draw);
  source.SetSize(4, 4);
  EXPECT_THROW(surface.LoadFromGraphic(picture), std::runtime_error);
  EXPECT_FALSE(surface.Canvas().HasContext());
  EXPECT_TRUE(surface.Draw(0, 0, TRect{0, 0, 4, 4}, 0, source));
}

// An empty rectangle leaves the surface empty, even though it was 4 x 4 before, and the picture is
// never asked to draw.
TEST_F(SurfaceTest, LoadFromGraphicOfAnEmptyRectangleLeavesSurfaceEmpty) {
  NumberedPicture picture(4, 4);
  TDirectDrawSurface surface(Draw);
  surface.SetSize(4, 4);
  surface.LoadFromGraphic(picture, 0, 0, TRect{2, 2, 2, 2});
  EXPECT_TRUE(surface.Empty());
  EXPECT_TRUE(picture.Calls.empty());
}

}  // namespace
