/*
 * Loads pictures from files through TPicture and checks the result. Each of the eight formats in
 * PictureFormats is built in memory by the fixtures, written to a per-test temporary folder,
 * loaded, and drawn onto a 24-bit TDIB; untouched bytes in that TDIB show whether drawing stayed
 * inside the rectangle. Other tests cover extension lookup, the exact error messages for unknown,
 * missing, empty and malformed files, and that a failed load keeps the previous graphic. They also
 * check that size hints reduce large JPEGs, bitmaps and PNGs while they are decoded. Write depends
 * on SetUp having created Folder, and TearDown deletes everything written there.
 */
#include "loader/TPicture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loader/PictureFile.h"
#include "media/TDIB.h"
#include "platform/PixelBuffer.h"
#include "tests/Wine.h"
#include "tests/loader/PictureFixtures.h"
#include "tests/media/BitmapBytes.h"

namespace {

using fixtures::Bytes;
using fixtures::Rgb;
namespace fs = std::filesystem;

// Colour of the WMF, EMF, icon, bitmap and PNG fixtures. The draw test expects it inside the
// rectangle for every format, JPEG included.
const Rgb Colour{200, 30, 40};

class TPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent test processes and different tests apart.
    // remove_all clears anything left by an earlier run with the same id before the folder is made
    // again.
    Folder = fs::temp_directory_path() /
             ("lumenmere-pictures-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }

  // Names may contain subfolders, which are created first. The returned full path is what
  // LoadFromFile receives.
  std::string Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = Folder / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  fs::path Folder;
};

// Returns what() of a std::exception thrown by action, or "(no error)" if nothing is thrown. Tests
// compare either the whole text or its start against this.
std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

Bytes SolidJpeg(int width, int height) {
  fixtures::JpegLayout layout;
  layout.Width = width;
  layout.Height = height;
  return fixtures::EncodeJpeg(layout);
}

// Builds a 4 x 2 picture at 24 bits, so each row is 4 * 3 = 12 bytes. That is already a multiple
// of 4, so the eight pixels follow one another with no padding.
Bytes SolidBitmap(uint32_t headerSize) {
  BitmapLayout layout;
  layout.HeaderSize = headerSize;
  layout.Width = 4;
  layout.Height = 2;
  for (int i = 0; i < 8; ++i) {
    layout.Bits.push_back(Colour.B);
    layout.Bits.push_back(Colour.G);
    layout.Bits.push_back(Colour.R);
  }
  return MakeBitmap(layout);
}

Bytes SolidWmf() {
  // The COLORREF is split into its low and high 16-bit words, low first, to fit the record's
  // 16-bit parameters.
  const uint32_t c = fixtures::ColourRef(Colour);
  fixtures::Wmf wmf;
  wmf.Record(0x02FC, {0, int16_t(c & 0xFFFF), int16_t(c >> 16), 0})  // brush, object 0
      .Record(0x012D, {0})
      .Record(0x02FA, {5, 0, 0, 0, 0})  // null pen, object 1
      .Record(0x012D, {1})
      // Rectangle: bottom, right, top, left. One unit past the frame: GDI fills a rectangle
      // without a pen short of its right and bottom edges, and the picture must be solid.
      .Record(0x041B, {11, 21, 0, 0});
  return wmf.Build(true, 0, 0, 20, 10, 96);
}

Bytes SolidEmf() {
  fixtures::Emf emf;
  emf.Record(39, {1, 0, int32_t(fixtures::ColourRef(Colour)), 0})
      .Record(37, {1})
      .Record(37, {int32_t(0x80000008)})  // the stock null pen
      .Record(43, {0, 0, 20, 10});
  return emf.Build(500, 250);  // 5 x 2.5 mm at 4 pixels per millimetre
}

// One 16 x 16, 24-bit image whose per-pixel predicate is false at every pixel.
Bytes SolidIcon() {
  return fixtures::MakeIcon({{16, 16, 24, fixtures::IconBitmap(16, Colour, [](int, int) { return false; })}});
}

struct FormatCase {
  std::string Name;
  Bytes File;
  int32_t Width, Height;
  // Largest difference allowed in each channel. It is 0 for every lossless format.
  int Tolerance;  // JPEG is lossy
};

std::vector<FormatCase> FormatCases() {
  // Listed in the same order as PictureFormats. The JPEGs are 16 x 8 and 8 x 16, so a swapped
  // width and height would fail one of them.
  return {
      {"solid.wmf", SolidWmf(), 20, 10, 0},
      {"solid.emf", SolidEmf(), 20, 10, 0},
      {"solid.ico", SolidIcon(), 16, 16, 0},
      {"solid.bmp", SolidBitmap(124), 4, 2, 0},
      {"solid.dib", SolidBitmap(40), 4, 2, 0},
      {"solid.png", fixtures::SolidPng(5, 3, Colour), 5, 3, 0},
      {"solid.jpeg", SolidJpeg(16, 8), 16, 8, 6},
      {"solid.jpg", SolidJpeg(8, 16), 8, 16, 6},
  };
}

TEST_F(TPictureTest, EveryFormatLoadsAndItsDrawFillsExactlyTheRectangle) {
  for (const FormatCase& c : FormatCases()) {
    TPicture picture;
    picture.LoadFromFile(Write(c.Name, c.File));
    EXPECT_EQ(picture.Width(), c.Width) << c.Name;
    EXPECT_EQ(picture.Height(), c.Height) << c.Name;
    ASSERT_NE(picture.Graphic(), nullptr);

    // The 24 x 16 target is filled with 7 first. The 12 x 8 rectangle makes every picture scale,
    // and any pixel outside it that is not 7 shows the drawing spilled, even by one column or row.
    TDIB target;
    target.SetSize(24, 16, 24);
    target.FillBytes(7);
    const TRect rect{2, 3, 14, 11};
    picture.Draw(target.Canvas(), rect);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 24; ++x) {
        // Rows hold 3 bytes per pixel in blue, green, red order, so p[2] is red.
        const uint8_t* p = target.ScanLineReadOnly(y) + 3 * x;
        const bool inside = x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
        if (inside) {
          EXPECT_NEAR(p[2], Colour.R, c.Tolerance) << c.Name << " at " << x << "," << y;
          EXPECT_NEAR(p[1], Colour.G, c.Tolerance) << c.Name << " at " << x << "," << y;
          EXPECT_NEAR(p[0], Colour.B, c.Tolerance) << c.Name << " at " << x << "," << y;
        } else {
          EXPECT_TRUE(p[0] == 7 && p[1] == 7 && p[2] == 7) << c.Name << " drew outside at " << x << "," << y;
        }
      }
  }
}

TEST(PictureFormats, ListInItsOrder) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"wmf", "Metafiles"},
      {"emf", "Enhanced Metafiles"},
      {"ico", "Icons"},
      {"bmp", "Bitmaps"},
      {"dib", "Device Independent Bitmap"},
      {"png", "Portable Network Graphics"},
      {"jpeg", "JPEG Image File"},
      {"jpg", "JPEG Image File"},
  };
  const auto& formats = PictureFormats();
  ASSERT_EQ(formats.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(formats[i].Extension, expected[i].first);
    EXPECT_EQ(formats[i].Description, expected[i].second);
    // Every entry must have a loader, not just a name.
    EXPECT_TRUE(formats[i].Load);
  }
}

// The extension is taken from the last path component only. "/a.b/picture" gives nothing despite
// the dot in the folder, and a trailing dot gives an empty extension. Lookup ignores case, and an
// extension with no format ("gif") still comes back from PictureExtension.
TEST(PictureFormats, LookupByTheTextAfterTheLastDotOfTheName) {
  struct Case {
    std::string path, extension, found;
  };
  for (const Case& c : {Case{"LAKE.JPG", "JPG", "jpg"}, Case{"lake.Jpeg", "Jpeg", "jpeg"},
                        Case{"shot.tar.png", "png", "png"}, Case{"/a.b/picture", "", ""},
                        Case{"noextension", "", ""}, Case{"trailing.", "", ""},
                        Case{"x.gif", "gif", ""}, Case{"x.DiB", "DiB", "dib"}}) {
    EXPECT_EQ(PictureExtension(c.path), c.extension) << c.path;
    const TPictureFormat* format = FindPictureFormat(c.path);
    EXPECT_EQ(format ? format->Extension : "", c.found) << c.path;
  }
}

TEST_F(TPictureTest, JpegNamesInAnyCaseLoadWithTheJpegDecoder) {
  // Upper- and mixed-case names must reach the JPEG decoder through the case-insensitive lookup.
  for (const std::string name : {"LAKE.JPG", "lake.Jpeg"}) {
    TPicture picture;
    picture.LoadFromFile(Write(name, SolidJpeg(12, 6)));
    EXPECT_EQ(picture.Width(), 12) << name;
    EXPECT_EQ(picture.Height(), 6) << name;
  }
}

TEST_F(TPictureTest, OnlyTheLastDotCounts) {
  TPicture picture;
  // The name contains ".tar", yet it must load as a PNG.
  picture.LoadFromFile(Write("shot.tar.png", fixtures::SolidPng(3, 2, Colour)));
  EXPECT_EQ(picture.Width(), 3);
}

TEST_F(TPictureTest, UnknownExtensionsRaiseBeforeTheFileIsOpened) {
  // None of these files exist: an attempt to open one would report that instead.
  struct Case {
    std::string name, message;
  };
  // An empty extension is shown as "(.)". A dot in a folder name does not count.
  for (const Case& c : {Case{"noextension", "Unknown picture file extension (.)"},
                        Case{"lake.gif", "Unknown picture file extension (.gif)"},
                        Case{"folder.jpg/picture", "Unknown picture file extension (.)"}}) {
    TPicture picture;
    EXPECT_EQ(Message([&] { picture.LoadFromFile((Folder / c.name).string()); }), c.message);
  }
}

TEST_F(TPictureTest, MissingOrUnreadableFilesNameThePathAndTheReason) {
  const std::string missing = (Folder / "nope.png").string();
  TPicture picture;
  // The message quotes the path, then gives the C library's reason.
  EXPECT_EQ(Message([&] { picture.LoadFromFile(missing); }),
            "Cannot open file \"" + missing + "\". No such file or directory");
  const fs::path folder = Folder / "folder.png";
  fs::create_directories(folder);
#ifdef _WIN32
  const std::string folderReason = "Permission denied";  // how Windows' C library refuses a folder
#else
  const std::string folderReason = "Is a directory";
#endif
  // Opening a folder fails at open time, with a reason that depends on the platform.
  EXPECT_EQ(Message([&] { picture.LoadFromFile(folder.string()); }),
            "Cannot open file \"" + folder.string() + "\". " + folderReason);
}

TEST_F(TPictureTest, DibWithoutItsLettersIsInvalid) {
  Bytes bytes = SolidBitmap(40);
  // Overwriting the first byte breaks the bitmap file signature, which a .dib file must still
  // carry.
  bytes[0] = 'X';
  TPicture picture;
  EXPECT_EQ(Message([&] { picture.LoadFromFile(Write("bad.dib", bytes)); }), "DIB is invalid");
}

TEST_F(TPictureTest, EmptyFiles) {
  TPicture picture;
  // An empty .dib gives a graphic of width 0, while an empty .bmp raises. The two extensions
  // therefore take different paths on empty input.
  picture.LoadFromFile(Write("empty.dib", {}));  // the stream reader leaves the bitmap empty
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);
  TDIB target;
  target.SetSize(2, 2, 24);
  picture.Draw(target.Canvas(), {0, 0, 2, 2});  // draws nothing and does not fail
  EXPECT_EQ(Message([&] { picture.LoadFromFile(Write("empty.bmp", {})); }), "DIB is invalid");
}

TEST_F(TPictureTest, AFailureKeepsThePreviousPicture) {
  TPicture picture;
  picture.LoadFromFile(Write("good.png", fixtures::SolidPng(5, 3, Colour)));
  const TGraphic* before = picture.Graphic();
  for (const std::string name : {"bad.png", "bad.gif", "absent.jpg"}) {
    if (name != "absent.jpg") Write(name, {1, 2, 3});
    // Invalid content, an unknown extension and a missing file must each leave the same graphic
    // object and its width untouched.
    EXPECT_ANY_THROW(picture.LoadFromFile((Folder / name).string())) << name;
    EXPECT_EQ(picture.Graphic(), before) << name;
    EXPECT_EQ(picture.Width(), 5) << name;
  }
  // Clear drops the graphic and resets the size to 0.
  picture.Clear();
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);
}

TEST_F(TPictureTest, SizeHintDecodesLargeJpegsAtAReducedScale) {
  const std::string path = Write("large.jpg", SolidJpeg(800, 600));
  struct Case {
    int32_t maxWidth, maxHeight, decodedWidth;
  };
  // Worked: 800 x 600 with hint 100 x 75 decodes at 1/8, giving 100. With 101 x 75, 1/8 would give
  // 100 < 101, so 1/4 gives 200. With 300 x 200, 1/2 gives 400, the first that covers 300. With
  // 500 x 100, 1/2 gives 400 < 500, so no reduction. 0 x 0 means no hint.
  for (const Case& c : {Case{0, 0, 800}, Case{100, 75, 100}, Case{101, 75, 200},
                        Case{300, 200, 400}, Case{500, 100, 800}, Case{1920, 1080, 800}}) {
    TPicture picture;
    picture.LoadFromFile(path, c.maxWidth, c.maxHeight);
    EXPECT_EQ(picture.Width(), 800);  // the file's own size, whatever was decoded
    EXPECT_EQ(picture.Height(), 600);
    EXPECT_EQ(picture.Graphic()->RasterView().Width, c.decodedWidth)
        << "hint " << c.maxWidth << "x" << c.maxHeight;
  }
}

// The largest reduction that still covers the hinted size: libjpeg's powers of two, or any
// whole factor up to 16 where squares are averaged.
TEST(ReductionFor, TheLargestFactorThatStillCoversTheHint) {
  struct Case {
    int64_t Width, Height;
    TPictureSizeHint Hint;
    // Expected factor with the default power-of-two steps, and with TReductionSteps::Any.
    int32_t PowersOfTwo, Any;
  };
  // Worked: 6000 x 4000 to 1920 x 1080 with any factor gives 3, because 6000 / 3 = 2000 and 4000 /
  // 3 = 1334 both cover the hint but 6000 / 4 = 1500 does not. With powers of two it gives 2. For
  // 800 x 600 to 101 x 75, 7 gives 115 x 86 but 8 gives 100. The factors stop at 8 and 16.
  const Case cases[] = {
      {6000, 4000, {1920, 1080}, 2, 3},
      {800, 600, {100, 75}, 8, 8},
      {800, 600, {101, 75}, 4, 7},
      {800, 600, {401, 75}, 1, 1},  // less than twice as large
      {100000, 100000, {10, 10}, 8, 16},
      {800, 600, {}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " to " << c.Hint.MaxWidth << "x"
                                    << c.Hint.MaxHeight);
    EXPECT_EQ(ReductionFor(c.Width, c.Height, c.Hint), c.PowersOfTwo);
    EXPECT_EQ(ReductionFor(c.Width, c.Height, c.Hint, TReductionSteps::Any), c.Any);
  }
}

// A bitmap far larger than the hinted size is reduced as its rows are read, to the very pixels
// a PNG of the same picture is reduced to, whatever the depth and row order; others come whole.
TEST_F(TPictureTest, SizeHintReducesLargeBitmapsAsPngsAre) {
  // 37 x 23 divides by none of the factors reached, so the last row and column of squares are
  // always partial. Each pixel gets its own mix of values, so any averaging difference between the
  // two decoders shows.
  constexpr int32_t w = 37, h = 23;
  const auto colour = [](int32_t x, int32_t y) {
    return uint32_t(x * 67 + y * 5) << 16 | uint32_t(y * 11 + x) << 8 | uint32_t(x * y * 3);
  };
  fixtures::PngLayout png;
  png.Width = w;
  png.Height = h;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      png.Raw.insert(png.Raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  }
  const std::string pngPath = Write("large.png", fixtures::EncodePng(png));
  // 24 bits bottom up and top down; 32 bits with masks (blue in the high bits).
  const auto bitmap = [&](bool topDown, uint16_t bitCount) {
    BitmapLayout layout;
    layout.Width = w;
    // A negative height marks a top-down bitmap. Then stored row s is picture row s, whereas
    // bottom-up storage puts the last picture row first.
    layout.Height = topDown ? -h : h;
    layout.BitCount = bitCount;
    if (bitCount == 32) {
      layout.Compression = 3;
      layout.Masks = {0x0000FF00, 0x00FF0000, 0xFF000000};
    }
    // Rows are padded to a multiple of 4 bytes: 37 * 3 = 111 becomes 112, while 37 * 4 = 148 is
    // already aligned.
    const size_t rowBytes = (size_t(w) * bitCount / 8 + 3) & ~size_t(3);
    for (int32_t s = 0; s < h; ++s) {
      const int32_t y = topDown ? s : h - 1 - s;
      std::vector<uint8_t> row;
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t c = colour(x, y);
        if (bitCount == 32) {
          // Read as a little-endian word, byte 1 is red under mask 0x0000FF00, byte 2 green, byte
          // 3 blue, and byte 0 is unused.
          row.insert(row.end(), {0, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        } else {
          // 24-bit pixels are stored blue, green, red.
          row.insert(row.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
      }
      row.resize(rowBytes, 0);
      layout.Bits.insert(layout.Bits.end(), row.begin(), row.end());
    }
    return MakeBitmap(layout);
  };
  struct Case {
    const char* Name;
    Bytes File;
  };
  const Case files[] = {{"bottom-up.bmp", bitmap(false, 24)}, {"top-down.bmp", bitmap(true, 24)},
                        {"masks.bmp", bitmap(false, 32)}, {"bottom-up.dib", bitmap(false, 24)}};
  struct Hint {
    int32_t MaxWidth, MaxHeight, DecodedWidth, DecodedHeight;
  };
  for (const Case& file : files) {
    const std::string path = Write(file.Name, file.File);
    for (const Hint& hint :
         {Hint{10, 6, 10, 6}, Hint{5, 3, 5, 3}, Hint{12, 7, 13, 8}, Hint{19, 12, 19, 12}, Hint{0, 0, w, h}}) {
      SCOPED_TRACE(testing::Message() << file.Name << " hint " << hint.MaxWidth << "x" << hint.MaxHeight);
      TPicture bmp, reference;
      bmp.LoadFromFile(path, hint.MaxWidth, hint.MaxHeight);
      reference.LoadFromFile(pngPath, hint.MaxWidth, hint.MaxHeight);
      EXPECT_EQ(bmp.Width(), w);  // the file's own size, whatever was decoded
      EXPECT_EQ(bmp.Height(), h);
      const platform::PixelView a = bmp.Graphic()->RasterView();
      const platform::PixelView b = reference.Graphic()->RasterView();
      ASSERT_EQ(a.Width, hint.DecodedWidth);
      ASSERT_EQ(a.Height, hint.DecodedHeight);
      ASSERT_EQ(b.Width, a.Width);
      ASSERT_EQ(b.Height, a.Height);
      for (int32_t y = 0; y < a.Height; ++y) {
        for (int32_t x = 0; x < a.Width; ++x) {
          // The bitmap result may be 3 or 4 bytes per pixel, and the PNG result is read at 4. Only
          // blue, green and red are compared.
          const int pa = a.Format == platform::PixelFormat::Bgr24 ? 3 : 4;
          const uint8_t* p = a.Row(y) + x * pa;
          const uint8_t* q = b.Row(y) + x * 4;
          ASSERT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>(q, q + 3)) << "x " << x << " y " << y;
        }
      }
    }
  }
}

TEST_F(TPictureTest, ScaledDrawShrinksSmoothly) {
#ifdef _WIN32
  // Wine's GDI (8.0) picks pixels in the halftone mode that Windows averages in.
  if (RunsUnderWine()) GTEST_SKIP() << "Wine's halftone stretching does not average";
#endif
  // Alternating black and white columns: an average is grey, a dropped-pixel shrink is not.
  fixtures::PngLayout layout;
  layout.Width = 64;
  layout.Height = 4;
  // Columns alternate 0 and 255 in every channel. Shrinking 64 to 8 puts four black and four white
  // columns in each target pixel, so averaging gives about 128, and the tolerance of 12 allows for
  // rounding.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x)
      for (int k = 0; k < 3; ++k) layout.Raw.push_back(x % 2 ? 255 : 0);
  TPicture picture;
  picture.LoadFromFile(Write("stripes.png", fixtures::EncodePng(layout)));
  TDIB target;
  target.SetSize(8, 4, 24);
  picture.Draw(target.Canvas(), {0, 0, 8, 4});
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_NEAR(target.ScanLineReadOnly(y)[3 * x], 128, 12) << x;
}

// Patches the size in a JPEG's frame header.
Bytes WithJpegSize(Bytes jpeg, uint16_t width, uint16_t height) {
  // Looks for the baseline or progressive start-of-frame marker. Height and then width follow
  // big-endian at offsets 5 to 8, and the bound keeps those reads inside the buffer. Without a
  // frame header the result is empty.
  for (size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = uint8_t(height >> 8);
      jpeg[i + 6] = uint8_t(height);
      jpeg[i + 7] = uint8_t(width >> 8);
      jpeg[i + 8] = uint8_t(width);
      return jpeg;
    }
  return {};
}

// Rewrites the IHDR of a PNG with another size and a correct checksum.
Bytes WithPngSize(Bytes png, uint32_t width, uint32_t height) {
  // After the 8-byte signature and the IHDR length and type, width sits at 16 and height at 20.
  // Both are byte-swapped because PNG stores integers big-endian.
  fixtures::Set32(png, 16, __builtin_bswap32(width));
  fixtures::Set32(png, 20, __builtin_bswap32(height));
  // The checksum covers the chunk type and its 13 data bytes: 17 bytes from offset 12. It is
  // stored right after them, at 29.
  const uint32_t crc = static_cast<uint32_t>(::crc32(0, png.data() + 12, 17));
  fixtures::Set32(png, 29, __builtin_bswap32(crc));
  return png;
}

Bytes Cut(Bytes bytes, size_t keep) {
  // A keep larger than the data leaves the bytes as they are.
  bytes.resize(std::min(keep, bytes.size()));
  return bytes;
}

TEST_F(TPictureTest, MalformedFilesRaiseClearErrors) {
  fixtures::JpegLayout progressive;
  progressive.Width = 64;
  progressive.Height = 64;
  progressive.Progressive = true;
  const Bytes jpeg = SolidJpeg(64, 64);
  const Bytes png = fixtures::SolidPng(8, 8, Colour);
  Bytes badCrc = png;
  badCrc[20] ^= 1;  // a changed height under the old checksum
  Bytes icoBadType = SolidIcon();
  icoBadType[2] = 3;
  Bytes icoOutside = SolidIcon();
  // The first directory entry starts at 6, and its image offset at 18 is pointed far past the
  // file's end.
  fixtures::Set32(icoOutside, 18, 100000);
  Bytes icoDamagedImage = SolidIcon();
  // The icon's only image starts after the 6-byte directory header and one 16-byte entry, at 22.
  icoDamagedImage[22] = 99;  // the image's header size
  Bytes wmfBadHeader = SolidWmf();
  // After the 22-byte placeable header, this changes the metafile header's size field.
  wmfBadHeader[22 + 2] = 8;
  Bytes wmfNoInch = SolidWmf();
  // Zeroes the units-per-inch field of the placeable header.
  wmfNoInch[14] = wmfNoInch[15] = 0;
  Bytes wmfLongRecord = SolidWmf();
  // The first record's size, just after the 18-byte metafile header.
  fixtures::Set32(wmfLongRecord, 22 + 18, 100000);
  Bytes emfBadSignature = SolidEmf();
  emfBadSignature[40] = 'X';
  Bytes emfLongRecord = SolidEmf();
  // The size of the first record after an 88-byte header.
  fixtures::Set32(emfLongRecord, 88 + 4, 100000);
  fixtures::Emf hugeEmf;
  hugeEmf.Record(43, {0, 0, 1, 1});
  fixtures::Wmf hugeWmf;
  hugeWmf.Record(0x041B, {1, 1, 0, 0});
  BitmapLayout lyingBitmap;
  lyingBitmap.Width = 4;
  lyingBitmap.Height = 1000;
  // Claims 4 x 1000, but 48 bytes hold only four 12-byte rows.
  lyingBitmap.Bits = Bytes(48, 0);
  BitmapLayout hugeBitmap = lyingBitmap;
  hugeBitmap.Width = 30000;
  // Only 48 bytes of pixels again. The expected message shows that the size check fires before the
  // short data is noticed.
  hugeBitmap.Height = 30000;

  struct Case {
    std::string name;
    Bytes bytes;
    std::string message;  // the start of the error message
  };
  const std::vector<Case> cases = {
      {"empty.jpg", {}, "JPEG error #"},
      {"text.jpg", {'h', 'e', 'l', 'l', 'o'}, "JPEG error #"},
      {"truncated.jpg", Cut(jpeg, jpeg.size() / 2), "JPEG error #"},
      {"truncated-progressive.jpg", Cut(fixtures::EncodeJpeg(progressive), 400), "JPEG error #"},
      {"header-only.jpg", Cut(jpeg, 200), "JPEG error #"},
      {"huge.jpg", WithJpegSize(jpeg, 65000, 65000), "Picture is too large (65000x65000)"},
      {"empty.png", {}, "PNG is invalid (not a PNG file)"},
      {"text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}, "PNG is invalid (not a PNG file)"},
      {"truncated.png", Cut(png, png.size() - 20), "PNG is invalid ("},
      {"bad-crc.png", badCrc, "PNG is invalid ("},
      {"huge.png", WithPngSize(png, 100000, 100000), "Picture is too large (100000x100000)"},
      {"zero.png", WithPngSize(png, 0, 8), "PNG is invalid ("},
      {"lying.bmp", MakeBitmap(lyingBitmap), "DIB is invalid"},
      {"huge.bmp", MakeBitmap(hugeBitmap), "Picture is too large (30000x30000)"},
      {"short.bmp", Cut(SolidBitmap(40), 20), "DIB is invalid"},
      {"text.dib", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}, "DIB is invalid"},
      {"empty.ico", {}, "Icon is invalid"},
      {"type.ico", icoBadType, "Icon is invalid"},
      {"outside.ico", icoOutside, "Icon is invalid"},
      {"short.ico", Cut(SolidIcon(), 60), "Icon is invalid"},
      {"damaged-image.ico", icoDamagedImage, "DIB is invalid"},
      {"empty.wmf", {}, "Metafile is invalid"},
      {"header.wmf", wmfBadHeader, "Metafile is invalid"},
      {"inch.wmf", wmfNoInch, "Metafile is invalid"},
      {"record.wmf", wmfLongRecord, "Metafile is invalid"},
      {"unended.wmf", Cut(SolidWmf(), SolidWmf().size() - 6), "Metafile is invalid"},
      {"huge.wmf", hugeWmf.Build(true, 0, 0, 30000, 30000, 10), "Picture is too large"},
      {"empty.emf", {}, "Enhanced metafile is invalid"},
      {"signature.emf", emfBadSignature, "Enhanced metafile is invalid"},
      {"record.emf", emfLongRecord, "Enhanced metafile is invalid"},
      {"unended.emf", Cut(SolidEmf(), SolidEmf().size() - 20), "Enhanced metafile is invalid"},
      {"huge.emf", hugeEmf.Build(100000000, 100000000), "Picture is too large"},
  };
  for (const Case& c : cases) {
    TPicture picture;
    const std::string message = Message([&] { picture.LoadFromFile(Write(c.name, c.bytes)); });
    // rfind at 0 tests that the message starts with the expected text. Every failure must also
    // leave no graphic.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
    EXPECT_EQ(picture.Graphic(), nullptr) << c.name;
  }
}

TEST_F(TPictureTest, HugeProgressiveJpegIsRefusedWithoutTakingTheMemory) {
  // Scaled decoding makes the output small, but a progressive file keeps every coefficient
  // of the full size: libjpeg must give up at its memory limit, not take 25 GB.
  fixtures::JpegLayout layout;
  layout.Width = 64;
  layout.Height = 64;
  layout.Progressive = true;
  const std::string path = Write("bomb.jpg", WithJpegSize(fixtures::EncodeJpeg(layout), 65000, 65000));
  TPicture picture;
  const std::string message = Message([&] { picture.LoadFromFile(path, 1, 1); });
  EXPECT_EQ(message.rfind("JPEG error #", 0), 0u) << message;
}

// Files written by ImageMagick, whose runs fill each row up to its padded width:
//   convert -size 61x2 xc:red -fill blue -draw "rectangle 40,0 60,1" -type Palette \
//           -compress RLE BMP3:rle8-61x2.bmp
//   convert -size 13x3 xc:lime -fill red -draw "rectangle 0,0 4,0" -fill blue \
//           -draw "point 12,2" -type Palette -compress RLE bmp:rle8-13x3.bmp
TEST_F(TPictureTest, RunLengthBitmapsFromImageMagickAreRead) {
  const Rgb red{255, 0, 0}, blue{0, 0, 255}, lime{0, 255, 0};
  struct Case {
    const char* Name;
    int32_t Width;
    int32_t Height;
    std::function<Rgb(int32_t x, int32_t y)> Colour;
  };
  const Case cases[] = {
      {"rle8-61x2.bmp", 61, 2, [&](int32_t x, int32_t) { return x < 40 ? red : blue; }},
      {"rle8-13x3.bmp", 13, 3,
       [&](int32_t x, int32_t y) { return y == 0 && x < 5 ? red : y == 2 && x == 12 ? blue : lime; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPicture picture;
    // The files come from the bmp folder under the directory named by LUMENMERE_TEST_DATA, so that
    // variable must be set when these tests run.
    ASSERT_NO_THROW(picture.LoadFromFile(
        (fs::path(std::getenv("LUMENMERE_TEST_DATA")) / "bmp" / c.Name).string()));
    ASSERT_EQ(picture.Width(), c.Width);
    ASSERT_EQ(picture.Height(), c.Height);
    TDIB target;
    target.SetSize(c.Width, c.Height, 24);
    picture.Draw(target.Canvas(), TRect{0, 0, c.Width, c.Height});
    for (int32_t y = 0; y < c.Height; ++y)
      for (int32_t x = 0; x < c.Width; ++x) {
        const uint8_t* p = target.ScanLineReadOnly(y) + 3 * x;
        const Rgb want = c.Colour(x, y);
        EXPECT_TRUE(p[2] == want.R && p[1] == want.G && p[0] == want.B) << "at " << x << "," << y;
      }
  }
}

TEST(PictureFile, ReadsWholeFiles) {
  // The file sits directly in the temporary directory, outside the fixture's folder, and is
  // removed at the end.
  const fs::path path = fs::temp_directory_path() / ("lumenmere-file-" + std::to_string(::getpid()));
  Bytes content(200000);
  // A byte pattern that keeps changing, so a dropped, repeated or reordered part of the file fails
  // the comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 31);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                             static_cast<std::streamsize>(content.size()));
  EXPECT_EQ(ReadPictureFile(path.string()), content);
  fs::remove(path);
}

}  // namespace
