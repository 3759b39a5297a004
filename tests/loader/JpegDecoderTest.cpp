/*
 * Checks DecodeJpeg on JPEG files that the fixtures encode in memory. Baseline, progressive and
 * grey files all come out as Bgr24 pixels. A size hint makes the decoder reduce the picture, never
 * below the hint, while Width and Height keep the file's size. Input that is not JPEG or is cut
 * short raises EPictureError, whose message carries libjpeg's code.
 */
#include "loader/JpegDecoder.h"

#include <gtest/gtest.h>

#include "tests/loader/PictureFixtures.h"
// clang-format off
#include <jerror.h>
// clang-format on

namespace {

using fixtures::Rgb;

// Left half red, right half blue: colour and orientation in one picture.
fixtures::JpegLayout Halves(int width, int height) {
  fixtures::JpegLayout layout;
  layout.Width = width;
  layout.Height = height;
  layout.Colour = [width](int x, int) { return x < width / 2 ? Rgb{220, 20, 20} : Rgb{20, 20, 220}; };
  return layout;
}

TEST(JpegDecoder, DecodesBaselineProgressiveAndGreyFiles) {
  struct Case {
    const char* name;
    fixtures::JpegLayout layout;
  };
  fixtures::JpegLayout progressive = Halves(32, 16);
  progressive.Progressive = true;
  std::vector<Case> cases = {{"baseline", Halves(32, 16)}, {"progressive", progressive}};
  for (const Case& c : cases) {
    const auto bytes = fixtures::EncodeJpeg(c.layout);
    const TDecodedJpeg jpeg = DecodeJpeg(bytes.data(), bytes.size(), {});
    ASSERT_EQ(jpeg.Width, 32) << c.name;
    ASSERT_EQ(jpeg.Pixels.Width, 32) << c.name;
    ASSERT_EQ(jpeg.Pixels.Height, 16) << c.name;
    EXPECT_EQ(jpeg.Pixels.Format, platform::PixelFormat::Bgr24);
    // Row 8 at pixels 4 and 28 lies well inside each half. Bytes run blue, green, red, so [2] is
    // red and [0] is blue; the tolerance of 8 allows for lossy coding.
    const uint8_t* left = jpeg.Pixels.Row(8) + 3 * 4;
    const uint8_t* right = jpeg.Pixels.Row(8) + 3 * 28;
    EXPECT_NEAR(left[2], 220, 8) << c.name;  // red
    EXPECT_NEAR(left[0], 20, 8) << c.name;
    EXPECT_NEAR(right[0], 220, 8) << c.name;  // blue
    EXPECT_NEAR(right[2], 20, 8) << c.name;
  }

  fixtures::JpegLayout grey;
  grey.Width = 8;
  grey.Height = 8;
  grey.Grey = true;
  grey.Colour = [](int, int) { return Rgb{0, 90, 0}; };
  const auto bytes = fixtures::EncodeJpeg(grey);
  const TDecodedJpeg jpeg = DecodeJpeg(bytes.data(), bytes.size(), {});
  // Byte 9 is pixel 3; grey comes out as three equal channels.
  const uint8_t* p = jpeg.Pixels.Row(3) + 9;
  EXPECT_NEAR(p[0], 90, 3);
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[1], p[2]);
}

TEST(JpegDecoder, CmykFilesBecomeColours) {
  struct Case {
    uint8_t ink[4];
    uint8_t blue, green, red;
  };
  // Full second and third inks give red, full fourth ink black, no ink white, and full first ink
  // blue plus green.
  for (const Case& c : {Case{{0, 255, 255, 0}, 0, 0, 255}, Case{{0, 0, 0, 255}, 0, 0, 0},
                        Case{{0, 0, 0, 0}, 255, 255, 255}, Case{{255, 0, 0, 0}, 255, 255, 0}}) {
    fixtures::JpegLayout layout;
    layout.Cmyk = true;
    std::copy(std::begin(c.ink), std::end(c.ink), layout.Ink);
    const auto bytes = fixtures::EncodeJpeg(layout);
    const TDecodedJpeg jpeg = DecodeJpeg(bytes.data(), bytes.size(), {});
    const uint8_t* p = jpeg.Pixels.Row(4) + 12;
    EXPECT_NEAR(p[0], c.blue, 4);
    EXPECT_NEAR(p[1], c.green, 4);
    EXPECT_NEAR(p[2], c.red, 4);
  }
}

TEST(JpegDecoder, ScaledDecodingNeverGoesBelowTheHint) {
  const auto bytes = fixtures::EncodeJpeg(Halves(1000, 500));
  struct Case {
    TPictureSizeHint hint;
    int32_t width, height;
  };
  // For 1000 x 500, a hint of 125 x 63 is met at an eighth (62.5 rounds up to 63). 126 wide needs
  // a quarter and 251 wide a half, while 600 x 300, or a height of 300, needs the full size.
  for (const Case& c : {Case{{125, 63}, 125, 63}, Case{{126, 63}, 250, 125},
                        Case{{250, 10}, 250, 125}, Case{{251, 10}, 500, 250},
                        Case{{600, 300}, 1000, 500}, Case{{0, 300}, 1000, 500}}) {
    const TDecodedJpeg jpeg = DecodeJpeg(bytes.data(), bytes.size(), c.hint);
    EXPECT_EQ(jpeg.Pixels.Width, c.width) << c.hint.MaxWidth << "x" << c.hint.MaxHeight;
    EXPECT_EQ(jpeg.Pixels.Height, c.height);
    EXPECT_EQ(jpeg.Width, 1000);
    EXPECT_EQ(jpeg.Height, 500);
    // The reduced picture is still the picture: red on the left, blue on the right.
    EXPECT_GT(jpeg.Pixels.Row(jpeg.Pixels.Height / 2)[2], 150);
    EXPECT_GT(jpeg.Pixels.Row(jpeg.Pixels.Height / 2)[3 * (jpeg.Pixels.Width - 2)], 150);
  }
}

TEST(JpegDecoder, ErrorsCarryLibjpegsMessageCode) {
  const uint8_t notJpeg[] = {'G', 'I', 'F', '8', '9', 'a'};
  try {
    DecodeJpeg(notJpeg, sizeof notJpeg, {});
    FAIL() << "no error";
  } catch (const platform::EPictureError& error) {
    EXPECT_EQ(std::string(error.what()), Format("JPEG error #%d", JERR_NO_SOI));
  }
  const auto bytes = fixtures::EncodeJpeg(Halves(64, 64));
  try {
    // Cut 100 bytes short, the file ends early, and libjpeg's end-of-file warning is raised as an
    // error.
    DecodeJpeg(bytes.data(), bytes.size() - 100, {});
    FAIL() << "no error";
  } catch (const platform::EPictureError& error) {
    EXPECT_EQ(std::string(error.what()), Format("JPEG error #%d", JWRN_JPEG_EOF));
  }
}

}  // namespace
