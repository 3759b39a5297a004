/*
 * Tests the icon decoder on icons that the fixtures build in memory. It reads the directory, picks
 * the largest image and turns bitmap entries into BGRA pixels itself, while PNG entries go to the
 * reader passed in. `NoPng` is passed wherever no PNG entry exists, so reaching it fails the test.
 * `At` reads one pixel as four bytes, in the order blue, green, red, alpha.
 */
#include "platform/IconDecoder.h"

#include <gtest/gtest.h>

#include "tests/loader/PictureFixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Rgb;
using platform::PixelBuffer;

// Throws `std::logic_error` rather than `EPictureError`, so even the catch blocks in
// `DamagedFilesRaise` let it escape as a test failure.
PixelBuffer NoPng(const uint8_t*, size_t) { throw std::logic_error("no PNG expected"); }

std::vector<uint8_t> At(const PixelBuffer& pixels, int x, int y) {
  // Four bytes per pixel from the start of row y, for example x = 5 starts at byte 20.
  const uint8_t* p = pixels.Row(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

TEST(IconDecoder, TakesTheLargestImage) {
  const Bytes icon = fixtures::MakeIcon({
      {16, 16, 24, fixtures::IconBitmap(16, Rgb{255, 0, 0}, [](int, int) { return false; })},
      {32, 32, 24, fixtures::IconBitmap(32, Rgb{0, 255, 0}, [](int, int) { return false; })},
      {8, 8, 24, fixtures::IconBitmap(8, Rgb{0, 0, 255}, [](int, int) { return false; })},
  });
  const PixelBuffer pixels = platform::DecodeIcon(icon.data(), icon.size(), NoPng);
  EXPECT_EQ(pixels.Width, 32);
  EXPECT_EQ(pixels.Height, 32);
  EXPECT_EQ(pixels.Format, platform::PixelFormat::Bgra32);
  // Green `Rgb{0,255,0}` comes out as blue 0, green 255, red 0, and a 24-bit image with a clear
  // mask gives opaque alpha 255.
  EXPECT_EQ(At(pixels, 5, 5), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST(IconDecoder, MaskedPixelsAreTransparent) {
  // The mask makes the top-left quarter transparent.
  const Bytes icon = fixtures::MakeIcon(
      {{16, 16, 24, fixtures::IconBitmap(16, Rgb{10, 20, 30}, [](int x, int y) { return x < 8 && y < 8; })}});
  const PixelBuffer pixels = platform::DecodeIcon(icon.data(), icon.size(), NoPng);
  EXPECT_EQ(At(pixels, 0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(At(pixels, 7, 7), (std::vector<uint8_t>{0, 0, 0, 0}));
  // `Rgb{10,20,30}` is stored blue first, so it reads as 30, 20, 10.
  EXPECT_EQ(At(pixels, 8, 0), (std::vector<uint8_t>{30, 20, 10, 255}));
  EXPECT_EQ(At(pixels, 0, 15), (std::vector<uint8_t>{30, 20, 10, 255}));
}

TEST(IconDecoder, AlphaChannelIsPremultiplied) {
  Bytes image;
  // Header size 40, width 1, and height 2 because an icon bitmap's height counts the colour rows
  // and the mask rows together.
  fixtures::Put32(image, 40);
  fixtures::Put32(image, 1);
  fixtures::Put32(image, 2);  // one pixel, twice its height
  fixtures::Put16(image, 1);
  fixtures::Put16(image, 32);
  for (int i = 0; i < 6; ++i) fixtures::Put32(image, 0);
  // Blue 200, green 100, red 50, alpha 128. Premultiplied: 200*128/255 gives 100, 100*128/255
  // gives 50, and 50*128/255 gives 25.
  for (uint8_t b : {200, 100, 50, 128}) image.push_back(b);
  fixtures::Put32(image, 0x80);  // a mask that would hide it: the alpha channel decides
  const Bytes icon = fixtures::MakeIcon({{1, 1, 32, image}});
  const PixelBuffer pixels = platform::DecodeIcon(icon.data(), icon.size(), NoPng);
  EXPECT_EQ(At(pixels, 0, 0), (std::vector<uint8_t>{100, 50, 25, 128}));
}

TEST(IconDecoder, PngImagesGoToThePngReader) {
  const Bytes png = fixtures::SolidPng(3, 3, Rgb{1, 2, 3});
  // The directory size fields are 0 here, and the PNG bytes must reach the reader exactly.
  const Bytes icon = fixtures::MakeIcon({{0, 0, 32, png}});
  Bytes seen;
  const PixelBuffer pixels = platform::DecodeIcon(icon.data(), icon.size(), [&](const uint8_t* data, size_t size) {
    seen.assign(data, data + size);
    return PixelBuffer::Make(7, 5, platform::PixelFormat::Bgra32);
  });
  EXPECT_EQ(seen, png);
  // Width 7 only comes from the reader's buffer, so this shows that buffer is returned.
  EXPECT_EQ(pixels.Width, 7);
}

TEST(IconDecoder, DamagedFilesRaise) {
  const Bytes good = fixtures::MakeIcon({{4, 4, 24, fixtures::IconBitmap(4, Rgb{1, 1, 1}, [](int, int) { return false; })}});
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
    const char* message;
  };
  // The directory header is 6 bytes and its one entry is 16. Offset 20 lies inside the entry's
  // image offset, which points past the file once set. The image itself starts at 22, where its
  // header size sits, and its bit depth is at 22 + 14.
  for (const Case& c : {Case{"reserved", 0, 1, "Icon is invalid"}, Case{"type", 2, 7, "Icon is invalid"},
                        Case{"no images", 4, 0, "Icon is invalid"}, Case{"many images", 4, 200, "Icon is invalid"},
                        Case{"image outside", 20, 0xFF, "Icon is invalid"},
                        Case{"image header", 22, 5, "DIB is invalid"},
                        Case{"image depth", 22 + 14, 3, "DIB is invalid"}}) {
    Bytes bad = good;
    bad[c.at] = c.value;
    try {
      platform::DecodeIcon(bad.data(), bad.size(), NoPng);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const platform::EPictureError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.name;
    }
  }
  // A run-length image is refused before its data is read: the same message whether or not
  // the data would expand (here it would not, which the bitmap reader calls invalid).
  Bytes runLength = good;
  // 8 bits per pixel, compression 1 (run-length) at 22 + 16, and the colour count at 22 + 32.
  runLength[22 + 14] = 8;
  runLength[22 + 16] = 1;
  runLength[22 + 32] = 1;  // one colour table entry
  try {
    platform::DecodeIcon(runLength.data(), runLength.size(), NoPng);
    ADD_FAILURE() << "run-length image: no error";
  } catch (const platform::EPictureError& error) {
    EXPECT_STREQ(error.what(), "Icon is invalid");
  }
  // An empty file, one cut inside the 6-byte header, one ending before the image at 22, and one
  // missing its last byte.
  for (size_t keep : {size_t(0), size_t(5), size_t(21), good.size() - 1}) {
    EXPECT_THROW(platform::DecodeIcon(good.data(), keep, NoPng), platform::EPictureError) << keep;
  }
}

}  // namespace
