#include "loader/PngDecoder.h"

#include <gtest/gtest.h>

#include "tests/loader/PictureFixtures.h"

namespace {

using fixtures::Bytes;

// Blue, green, red, x of pixel (x, y).
std::vector<uint8_t> At(const platform::PixelBuffer& pixels, int x, int y) {
  const uint8_t* p = pixels.Row(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

struct Case {
  const char* name;
  fixtures::PngLayout layout;
  // Expected pixels (0,0) and (1,0) over black, as blue, green, red, 0xFF.
  std::vector<uint8_t> first, second;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  fixtures::PngLayout rgb;
  rgb.Raw = {255, 0, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6};
  cases.push_back({"RGB", rgb, {0, 0, 255, 255}, {255, 0, 0, 255}});

  fixtures::PngLayout palette;
  palette.ColourType = PNG_COLOR_TYPE_PALETTE;
  palette.BitDepth = 4;
  palette.Palette = {{10, 20, 30}, {200, 100, 50}};
  palette.Raw = {0x01, 0x10};  // (0, 1) then (1, 0), one byte per 2-pixel row
  cases.push_back({"4-bit palette", palette, {30, 20, 10, 255}, {50, 100, 200, 255}});

  fixtures::PngLayout transparentPalette = palette;
  transparentPalette.Transparency = {255, 0};  // the second entry is fully transparent
  cases.push_back({"palette with tRNS", transparentPalette, {30, 20, 10, 255}, {0, 0, 0, 255}});

  fixtures::PngLayout grey;
  grey.ColourType = PNG_COLOR_TYPE_GRAY;
  grey.BitDepth = 1;
  grey.Raw = {0x40, 0x80};  // (0, 1), (1, 0)
  cases.push_back({"1-bit grey", grey, {0, 0, 0, 255}, {255, 255, 255, 255}});

  fixtures::PngLayout deep;
  deep.BitDepth = 16;
  deep.Raw = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  cases.push_back({"16-bit RGB", deep, {0, 128, 255, 255}, {16, 0, 0, 255}});

  fixtures::PngLayout alpha;
  alpha.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
  alpha.Raw = {200, 100, 50, 128, 10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  cases.push_back({"RGBA over black", alpha, {25, 50, 100, 255}, {0, 0, 0, 255}});

  fixtures::PngLayout greyAlpha;
  greyAlpha.ColourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  greyAlpha.Raw = {255, 255, 255, 51, 0, 0, 0, 0};
  cases.push_back({"grey with alpha", greyAlpha, {255, 255, 255, 255}, {51, 51, 51, 255}});
  return cases;
}

TEST(PngDecoder, DecodesEveryColourTypeOverBlack) {
  for (const Case& c : Cases()) {
    const Bytes bytes = fixtures::EncodePng(c.layout);
    const platform::PixelBuffer pixels = DecodePng(bytes.data(), bytes.size(), PngAlpha::OverBlack);
    ASSERT_EQ(pixels.Width, 2) << c.name;
    ASSERT_EQ(pixels.Height, 2) << c.name;
    EXPECT_EQ(pixels.Format, platform::PixelFormat::Bgrx32);
    EXPECT_EQ(At(pixels, 0, 0), c.first) << c.name;
    EXPECT_EQ(At(pixels, 1, 0), c.second) << c.name;
  }
}

// Whole or reduced while it is read, an interlaced file gives the pixels of the plain one.
TEST(PngDecoder, InterlacedEqualsPlain) {
  fixtures::PngLayout layout;
  layout.Width = 13;
  layout.Height = 11;
  for (int i = 0; i < 13 * 11 * 3; ++i) layout.Raw.push_back(uint8_t(i * 7));
  const Bytes plain = fixtures::EncodePng(layout);
  layout.Interlaced = true;
  const Bytes interlaced = fixtures::EncodePng(layout);
  ASSERT_NE(plain, interlaced);
  struct Reduction {
    TPictureSizeHint Hint;
    int32_t Width, Height;
  };
  for (const Reduction& c : {Reduction{{}, 13, 11}, Reduction{{7, 6}, 7, 6}, Reduction{{4, 3}, 4, 3},
                             Reduction{{2, 2}, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << "reduced to " << c.Width << " x " << c.Height);
    const auto a = DecodePng(plain.data(), plain.size(), PngAlpha::OverBlack, c.Hint).Pixels;
    const auto b = DecodePng(interlaced.data(), interlaced.size(), PngAlpha::OverBlack, c.Hint).Pixels;
    ASSERT_EQ(a.Width, c.Width);
    ASSERT_EQ(a.Height, c.Height);
    EXPECT_EQ(a.Bytes, b.Bytes);
    if (c.Width == 13) EXPECT_EQ(At(a, 12, 10)[2], uint8_t((13 * 11 - 1) * 3 * 7));
  }
}

TEST(PngDecoder, PremultipliedKeepsTheAlpha) {
  fixtures::PngLayout alpha;
  alpha.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
  alpha.Raw = {200, 100, 50, 128, 10, 20, 30, 0, 0, 0, 0, 255, 0, 0, 0, 255};
  const Bytes bytes = fixtures::EncodePng(alpha);
  const auto pixels = DecodePng(bytes.data(), bytes.size(), PngAlpha::Premultiplied);
  EXPECT_EQ(pixels.Format, platform::PixelFormat::Bgra32);
  EXPECT_EQ(At(pixels, 0, 0), (std::vector<uint8_t>{25, 50, 100, 128}));
  EXPECT_EQ(At(pixels, 1, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace

// A picture far larger than where it will be drawn is reduced while its rows are read: each
// pixel the rounded average of its square (the edge squares cut short), and never below the
// hinted size, interlaced or not. Pictures without room to reduce come whole.
TEST(PngDecoder, LargePictureIsReducedAsItsRowsAreRead) {
  fixtures::PngLayout layout;
  layout.Width = 9;  // reduced by 4: three columns, the last one pixel wide
  layout.Height = 6;  // two rows, the last two pixels high
  layout.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
  for (int y = 0; y < layout.Height; ++y) {
    for (int x = 0; x < layout.Width; ++x) {
      layout.Raw.insert(layout.Raw.end(), {uint8_t(10 * x), uint8_t(20 * y), 7, uint8_t(x == 8 ? 0 : 255)});
    }
  }
  struct Reduction {
    const char* Name;
    bool Interlaced;
    TPictureSizeHint Hint;
    int32_t Width, Height;
  };
  const Reduction cases[] = {
      {"by 4", false, {3, 2}, 3, 2},
      {"by 2: by 4 would be too small", false, {3, 3}, 5, 3},
      {"no hint", false, {}, 9, 6},
      {"interlaced", true, {3, 2}, 3, 2},
  };
  for (const Reduction& c : cases) {
    SCOPED_TRACE(c.Name);
    layout.Interlaced = c.Interlaced;
    const Bytes bytes = fixtures::EncodePng(layout);
    const TDecodedPng png = DecodePng(bytes.data(), bytes.size(), PngAlpha::OverBlack, c.Hint);
    EXPECT_EQ(png.Width, 9);
    EXPECT_EQ(png.Height, 6);
    ASSERT_EQ(png.Pixels.Width, c.Width);
    ASSERT_EQ(png.Pixels.Height, c.Height);
    if (c.Width == 3) {
      // (0..3, 0..3): red 0, 10, 20, 30 -> 15; green 0, 20, 40, 60 -> 30.
      EXPECT_EQ(At(png.Pixels, 0, 0), (std::vector<uint8_t>{7, 30, 15, 255}));
      // (4..7, 4..5): red 55, green 90.
      EXPECT_EQ(At(png.Pixels, 1, 1), (std::vector<uint8_t>{7, 90, 55, 255}));
      // The last column is transparent over black.
      EXPECT_EQ(At(png.Pixels, 2, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
    }
  }
}
