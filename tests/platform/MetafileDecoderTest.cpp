#include "platform/MetafileDecoder.h"

#include <gtest/gtest.h>

#include "tests/loader/PictureFixtures.h"
#include "tests/media/BitmapBytes.h"
#include "tests/platform/DrawingText.h"

namespace {

using fixtures::Bytes;
using fixtures::Rgb;
using platform::PixelBuffer;
using Bgr = std::vector<uint8_t>;

const Bgr White{255, 255, 255};
const Bgr Red{0, 0, 255};
const Bgr Blue{255, 0, 0};

Bgr At(const PixelBuffer& pixels, int x, int y) {
  const uint8_t* p = pixels.Row(y) + 4 * x;
  return {p[0], p[1], p[2]};
}

int Ink(const PixelBuffer& pixels) {
  int dark = 0;
  for (int y = 0; y < pixels.Height; ++y)
    for (int x = 0; x < pixels.Width; ++x) dark += At(pixels, x, y)[1] < 128;
  return dark;
}

std::vector<int16_t> Colour16(Rgb c) {
  const uint32_t v = fixtures::ColourRef(c);
  return {int16_t(v & 0xFFFF), int16_t(v >> 16)};
}

// Brush of the colour (object 0) and null pen (object 1), both selected.
fixtures::Wmf WmfWithBrush(Rgb colour) {
  fixtures::Wmf wmf;
  const auto c = Colour16(colour);
  wmf.Record(0x02FC, {0, c[0], c[1], 0}).Record(0x012D, {0}).Record(0x02FA, {5, 0, 0, 0, 0}).Record(0x012D, {1});
  return wmf;
}

#ifndef _WIN32
// Declared first: it must run before any test creates the application.
TEST(MetafileDecoder, TextIsSkippedWithoutTheApplication) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  fixtures::Wmf wmf;
  wmf.Raw(0x0521, {2, 0, 'W', 'W', 5, 0, 5, 0});
  const Bytes file = wmf.Build(true, 0, 0, 60, 30, 96);
  const PixelBuffer pixels = platform::DecodeWmf(file.data(), file.size());
  EXPECT_EQ(Ink(pixels), 0);
}
#endif

TEST(MetafileDecoder, WmfFrameComesFromThePlaceableHeaderOrTheWindow) {
  struct Case {
    const char* name;
    Bytes file;
    int32_t width, height;
  };
  fixtures::Wmf window;
  window.Record(0x020B, {0, 0}).Record(0x020C, {300, 500});  // y, x
  fixtures::Wmf large;
  large.Record(0x020C, {10000, 20000});
  const Case cases[] = {
      {"inch", fixtures::Wmf().Build(true, 0, 0, 1440, 720, 1440), 96, 48},
      {"offset box", fixtures::Wmf().Build(true, 100, 100, 196, 148, 96), 96, 48},
      {"window extent", window.Build(false, 0, 0, 0, 0, 0), 500, 300},
      {"large window", large.Build(false, 0, 0, 0, 0, 0), 4096, 2048},
  };
  for (const Case& c : cases) {
    const PixelBuffer pixels = platform::DecodeWmf(c.file.data(), c.file.size());
    EXPECT_EQ(pixels.Width, c.width) << c.name;
    EXPECT_EQ(pixels.Height, c.height) << c.name;
    EXPECT_EQ(At(pixels, 0, 0), White) << c.name;
  }
}

TEST(MetafileDecoder, WmfShapes) {
  struct Case {
    const char* name;
    std::function<void(fixtures::Wmf&)> records;
    std::vector<std::pair<int, int>> red, white;
  };
  const Case cases[] = {
#ifdef _WIN32
      // GDI fills a rectangle drawn without a pen one pixel short of its right and bottom.
      {"rectangle", [](fixtures::Wmf& w) { w.Record(0x041B, {30, 40, 10, 20}); },
       {{20, 10}, {38, 28}, {30, 20}}, {{19, 10}, {39, 20}, {30, 9}, {30, 29}}},
#else
      {"rectangle", [](fixtures::Wmf& w) { w.Record(0x041B, {30, 40, 10, 20}); },
       {{20, 10}, {39, 29}, {30, 20}}, {{19, 10}, {40, 20}, {30, 9}, {30, 30}}},
#endif
      {"ellipse", [](fixtures::Wmf& w) { w.Record(0x0418, {40, 80, 0, 0}); },
       {{40, 20}, {5, 20}, {40, 2}}, {{1, 1}, {78, 38}}},
      {"polygon", [](fixtures::Wmf& w) { w.Record(0x0324, {3, 0, 0, 80, 0, 0, 40}); },
       {{5, 5}, {40, 10}, {5, 30}}, {{70, 30}, {45, 35}}},
      {"polypolygon with a hole",
       [](fixtures::Wmf& w) {
         w.Record(0x0538, {2, 4, 4, 0, 0, 80, 0, 80, 40, 0, 40, 20, 10, 60, 10, 60, 30, 20, 30});
       },
       {{5, 5}, {75, 35}}, {{40, 20}}},
      {"pie", [](fixtures::Wmf& w) { w.Record(0x081A, {20, 80, 0, 40, 40, 80, 0, 0}); },
       // from the top (40, 0) counter-clockwise to the right (80, 20): the left and bottom
       {{10, 20}, {40, 35}}, {{70, 5}}},
      {"round rectangle", [](fixtures::Wmf& w) { w.Record(0x061C, {20, 20, 40, 80, 0, 0}); },
       {{40, 20}, {10, 20}}, {{0, 0}, {79, 39}}},
      {"pattern fill", [](fixtures::Wmf& w) { w.Record(0x061D, {0x0021, 0x00F0, 10, 10, 5, 5}); },
       {{5, 5}, {14, 14}}, {{15, 15}, {4, 4}}},
  };
  for (const Case& c : cases) {
    fixtures::Wmf wmf = WmfWithBrush(Rgb{255, 0, 0});
    c.records(wmf);
    const Bytes file = wmf.Build(true, 0, 0, 80, 40, 96);
    const PixelBuffer pixels = platform::DecodeWmf(file.data(), file.size());
    ASSERT_EQ(pixels.Width, 80);
    for (auto [x, y] : c.red) EXPECT_EQ(At(pixels, x, y), Red) << c.name << " at " << x << "," << y;
    for (auto [x, y] : c.white) EXPECT_EQ(At(pixels, x, y), White) << c.name << " at " << x << "," << y;
  }
}

TEST(MetafileDecoder, WmfLinesUseThePenAndTheMapping) {
  // Window of 800 x 400 units on an 80 x 40 picture: every unit is a tenth of a pixel.
  fixtures::Wmf wmf;
  const auto c = Colour16(Rgb{0, 0, 255});
  wmf.Record(0x02FA, {0, 30, 0, c[0], c[1]})  // pen 30 units (3 pixels) wide
      .Record(0x012D, {0})
      .Record(0x020B, {0, 0})
      .Record(0x020C, {400, 800})
      .Record(0x0214, {200, 0})     // move to (0, 200)
      .Record(0x0213, {200, 800});  // line to (800, 200)
  const Bytes file = wmf.Build(true, 0, 0, 80, 40, 96);
  const PixelBuffer pixels = platform::DecodeWmf(file.data(), file.size());
  for (int x : {5, 40, 75}) {
    EXPECT_EQ(At(pixels, x, 20), Blue) << x;
    EXPECT_EQ(At(pixels, x, 10), White) << x;
  }
}

// The bitmap both metafile kinds embed: 2 x 1 pixels, red then blue, without a file header.
Bytes RedBlueBitmap() {
  BitmapLayout layout;
  layout.FileHeader = false;
  layout.Width = 2;
  layout.Height = 1;
  layout.Bits = {0, 0, 255, 255, 0, 0, 0, 0};
  return MakeBitmap(layout);
}

TEST(MetafileDecoder, WmfEmbeddedBitmap) {
  const Bytes dib = RedBlueBitmap();
  Bytes record;
  fixtures::Put32(record, 0x00CC0020);  // copy
  // colour use, source height, width, y, x, target height, width, y, x
  for (int16_t v : {0, 1, 2, 0, 0, 40, 80, 0, 0}) fixtures::Put16(record, uint16_t(v));
  record.insert(record.end(), dib.begin(), dib.end());
  fixtures::Wmf wmf;
  wmf.Raw(0x0F43, record);
  const Bytes file = wmf.Build(true, 0, 0, 80, 40, 96);
  const PixelBuffer pixels = platform::DecodeWmf(file.data(), file.size());
  EXPECT_EQ(At(pixels, 5, 20), Red);
  EXPECT_EQ(At(pixels, 75, 20), Blue);
}

TEST(MetafileDecoder, EmfFrameAndShapes) {
  fixtures::Emf emf;
  emf.Record(39, {1, 0, int32_t(fixtures::ColourRef(Rgb{255, 0, 0})), 0})
      .Record(37, {1})
      .Record(37, {int32_t(0x80000008)})
      .Record(43, {10, 10, 30, 20})                         // rectangle
      .Record(86, {0, 0, 0, 0, 3, 40 | (0 << 16), 79 | (0 << 16), 79 | (30 << 16)})  // polygon16
      .Record(42, {0, 30, 10, 40});                         // ellipse, bottom left
  const Bytes file = emf.Build(2000, 1000);  // 20 x 10 mm at 4 pixels per millimetre
  const PixelBuffer pixels = platform::DecodeEmf(file.data(), file.size());
  ASSERT_EQ(pixels.Width, 80);
  ASSERT_EQ(pixels.Height, 40);
  EXPECT_EQ(At(pixels, 20, 15), Red);   // rectangle
  EXPECT_EQ(At(pixels, 9, 15), White);
  EXPECT_EQ(At(pixels, 75, 5), Red);    // triangle (40,0) (79,0) (79,30)
  EXPECT_EQ(At(pixels, 45, 25), White);
  EXPECT_EQ(At(pixels, 5, 35), Red);    // ellipse
  EXPECT_EQ(At(pixels, 20, 35), White);
}

TEST(MetafileDecoder, EmfFrameOffsetWorldTransformAndPaths) {
  fixtures::Emf emf;
  const float identityShift[] = {1, 0, 0, 1, 40, 0};
  Bytes form;
  for (float f : identityShift) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    fixtures::Put32(form, bits);
  }
  emf.Record(39, {1, 0, int32_t(fixtures::ColourRef(Rgb{0, 0, 255})), 0})
      .Record(37, {1})
      .Record(37, {int32_t(0x80000008)})
      .Raw(35, form)  // world: shift right by 40
      .Record(59, {})
      .Record(27, {0, 0})
      .Record(54, {20, 0})
      .Record(54, {20, 20})
      .Record(61, {})
      .Record(60, {})
      .Record(62, {0, 0, 0, 0});
  // The frame starts 10 mm right: the picture shows device x from 40.
  Bytes file = emf.Build(3000, 1000);
  fixtures::Set32(file, 24, 1000);
  const PixelBuffer pixels = platform::DecodeEmf(file.data(), file.size());
  ASSERT_EQ(pixels.Width, 80);
  EXPECT_EQ(At(pixels, 15, 3), Blue);   // the triangle (40,0) (60,0) (60,20) shifted left by 40
  EXPECT_EQ(At(pixels, 3, 15), White);
  EXPECT_EQ(At(pixels, 30, 3), White);
}

TEST(MetafileDecoder, EmfStretchedBitmap) {
  const Bytes dib = RedBlueBitmap();
  const uint32_t bitsAt = 80 + 40;
  Bytes body(72, 0);  // the record after its type and size: offsets 8 to 79
  auto set = [&](size_t at, uint32_t v) { fixtures::Set32(body, at - 8, v); };
  set(24, 0), set(28, 0), set(32, 0), set(36, 0), set(40, 2), set(44, 1);
  set(48, 80), set(52, 40), set(56, bitsAt), set(60, 8), set(64, 0), set(68, 0x00CC0020);
  set(72, 80), set(76, 40);
  body.insert(body.end(), dib.begin(), dib.end());
  fixtures::Emf emf;
  emf.Raw(81, body);
  const Bytes file = emf.Build(2000, 1000);
  const PixelBuffer pixels = platform::DecodeEmf(file.data(), file.size());
  EXPECT_EQ(At(pixels, 5, 20), Red);
  EXPECT_EQ(At(pixels, 75, 20), Blue);
}

TEST(MetafileDecoder, EndlessFullPictureFillsAreRefused) {
  // 4096 x 4096 pixels, clipped to one pixel so that the test itself stays quick: the work
  // is counted by the area each record may cover.
  auto file = [](int fills) {
    fixtures::Wmf wmf = WmfWithBrush(Rgb{1, 2, 3});
    wmf.Record(0x0416, {1, 1, 0, 0});
    for (int i = 0; i < fills; ++i) wmf.Record(0x041B, {4096, 4096, 0, 0});
    return wmf.Build(true, 0, 0, 4096, 4096, 96);
  };
  const Bytes fine = file(100);
  EXPECT_NO_THROW(platform::DecodeWmf(fine.data(), fine.size()));
  const Bytes endless = file(200);
  try {
    platform::DecodeWmf(endless.data(), endless.size());
    ADD_FAILURE() << "no error";
  } catch (const platform::EPictureError& error) {
    EXPECT_STREQ(error.what(), "Metafile is too complex");
  }
}

// A picture one pixel wide and 8000 high whose shapes reach tens of thousands of pixels
// beyond it: almost nothing lands in the picture, but drawing them keeps the painter busy,
// so the file is refused by the area the shapes cover, not by what lands inside.
TEST(MetafileDecoder, ShapesFarOutsideAThinPictureAreRefused) {
  StartTextDrawing();
  const auto red = Colour16(Rgb{255, 0, 0});
  const std::vector<std::pair<const char*, std::function<void(fixtures::Wmf&)>>> cases = {
      {"polygon", [](fixtures::Wmf& w) { w.Record(0x0324, {3, -32000, -32000, 32000, -32000, 0, 32000}); }},
      {"wide pen on a short line",
       [&](fixtures::Wmf& w) {
         w.Record(0x02FA, {0, 30000, 0, red[0], red[1]}).Record(0x012D, {2});
         w.Record(0x0214, {4000, 0}).Record(0x0213, {4001, 0});  // move to, line to (y, x)
       }},
  };
  for (const auto& [name, records] : cases) {
    fixtures::Wmf wmf = WmfWithBrush(Rgb{255, 0, 0});
    records(wmf);
    const Bytes file = wmf.Build(true, 0, 0, 1, 8000, 96);
    try {
      platform::DecodeWmf(file.data(), file.size());
      ADD_FAILURE() << name << ": no error";
    } catch (const platform::EPictureError& error) {
      EXPECT_STREQ(error.what(), "Metafile is too complex") << name;
    }
  }
}

TEST(MetafileDecoder, TextIsDrawnWithTheApplication) {
  StartTextDrawing();
  fixtures::Wmf wmf;
  wmf.Record(0x02FB, {-20, 0, 0, 0, 700, 0, 0, 0, 0}).Record(0x012D, {0});  // 20-unit bold font
  wmf.Record(0x0102, {1});                                                    // transparent
  wmf.Raw(0x0521, {2, 0, 'W', 'W', 5, 0, 5, 0});                              // "WW" at (5, 5)
  const Bytes file = wmf.Build(true, 0, 0, 60, 30, 96);
  const PixelBuffer pixels = platform::DecodeWmf(file.data(), file.size());
  EXPECT_GT(Ink(pixels), 20);
  for (int x = 0; x < 60; ++x) EXPECT_EQ(At(pixels, x, 2), White) << "ink above the text at " << x;

  fixtures::Emf emf;
  Bytes body(68, 0);
  auto set = [&](size_t at, uint32_t v) { fixtures::Set32(body, at - 8, v); };
  set(24, 1), set(36, 5), set(40, 5), set(44, 2), set(48, 76), set(52, 0);
  fixtures::Put16(body, 'W');
  fixtures::Put16(body, 'W');
  emf.Raw(84, body);
  const Bytes emfFile = emf.Build(1500, 750);
  const PixelBuffer emfPixels = platform::DecodeEmf(emfFile.data(), emfFile.size());
  EXPECT_GT(Ink(emfPixels), 10);
}

}  // namespace
