#include "scene/StoredBackground.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

constexpr int kWidth = 550;
constexpr int kHeight = 298;

struct Decoded {
  std::string error;  // empty when libjpeg read the whole picture
  int warnings = 0;
  int width = 0, height = 0, components = 0, precision = 0;
  J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
  bool progressive = false, arithmetic = false;
  std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel

  const uint8_t* Pixel(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
  double Luma(int x, int y) const {
    const uint8_t* p = Pixel(x, y);
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  }
};

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg reports fatal errors through a callback that must not return.
void OnFatalError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  manager->base.format_message(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

// Decoded with libjpeg alone, as any baseline reader would see the bytes.
Decoded Decode(const std::vector<uint8_t>& bytes) {
  Decoded out;
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnFatalError;
  if (setjmp(errors.jump)) {
    out.error = errors.message;
    jpeg_destroy_decompress(&cinfo);
    return out;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  out.width = static_cast<int>(cinfo.image_width);
  out.height = static_cast<int>(cinfo.image_height);
  out.components = cinfo.num_components;
  out.precision = cinfo.data_precision;
  out.colorSpace = cinfo.jpeg_color_space;
  out.progressive = cinfo.progressive_mode;
  out.arithmetic = cinfo.arith_code;
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  out.warnings = static_cast<int>(errors.base.num_warnings);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

// The first start-of-frame marker names the coding process: 0xC0 is baseline sequential.
int StartOfFrameMarker(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return -1;
  size_t pos = 2;
  while (pos + 4 <= bytes.size()) {
    if (bytes[pos] != 0xFF) return -1;
    const int marker = bytes[pos + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++pos;
      continue;
    }
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) return marker;
    pos += 2 + ((bytes[pos + 2] << 8) | bytes[pos + 3]);
  }
  return -1;
}

const Decoded& StoredPicture() {
  static const Decoded decoded = Decode(StoredBackgroundJpeg());
  return decoded;
}

double MeanLuma(const Decoded& d, int firstRow, int lastRow) {
  double sum = 0;
  for (int y = firstRow; y <= lastRow; ++y)
    for (int x = 0; x < d.width; ++x) sum += d.Luma(x, y);
  return sum / ((lastRow - firstRow + 1) * d.width);
}

// Mean of red minus blue over a band of rows: positive is warm, negative is cool.
double MeanWarmth(const Decoded& d, int firstRow, int lastRow) {
  double sum = 0;
  for (int y = firstRow; y <= lastRow; ++y)
    for (int x = 0; x < d.width; ++x) sum += d.Pixel(x, y)[0] - d.Pixel(x, y)[2];
  return sum / ((lastRow - firstRow + 1) * d.width);
}

TEST(StoredBackgroundTest, IsABaselineJpegOf550By298WithThreeComponents) {
  EXPECT_EQ(StartOfFrameMarker(StoredBackgroundJpeg()), 0xC0);
  const Decoded& d = StoredPicture();
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.warnings, 0);
  EXPECT_EQ(d.width, kWidth);
  EXPECT_EQ(d.height, kHeight);
  EXPECT_EQ(d.components, 3);
  EXPECT_EQ(d.colorSpace, JCS_YCbCr);
  EXPECT_EQ(d.precision, 8);
  EXPECT_FALSE(d.progressive);
  EXPECT_FALSE(d.arithmetic);
}

// Above the water line the saver shows the picture's lowest rows, and the reflection starts
// with them: they must be the dark shore, across the whole width.
TEST(StoredBackgroundTest, BottomEdgeIsADarkShoreAcrossTheWholeWidth) {
  const Decoded& d = StoredPicture();
  ASSERT_EQ(d.error, "");
  for (int y = kHeight - 8; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_LT(d.Luma(x, y), 60.0) << "at " << x << ", " << y;
  EXPECT_GT(MeanLuma(d, 0, kHeight / 2), 3.0 * MeanLuma(d, kHeight - 8, kHeight - 1));
}

// Blue overhead and warm towards the low sun: also catches red and blue swapped on the way
// to the file.
TEST(StoredBackgroundTest, SkyIsBlueOverheadAndWarmNearTheHorizon) {
  const Decoded& d = StoredPicture();
  ASSERT_EQ(d.error, "");
  EXPECT_LT(MeanWarmth(d, 0, 20), -40.0);
  EXPECT_GT(MeanWarmth(d, 185, 200), 20.0);
}

// The build embeds what the committed generator paints, byte for byte, and painting is
// deterministic: a fresh run gives the same file.
TEST(StoredBackgroundTest, EmbeddedBytesAreExactlyWhatTheGeneratorPaints) {
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "StoredBackgroundTest.jpg";
  std::string command = std::string("\"") + MAKE_BACKGROUND_PATH + "\" \"" + path.string() + "\"";
#ifdef _WIN32
  command = "\"" + command + "\"";  // cmd.exe takes off the outer pair
#endif
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> painted{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  EXPECT_EQ(painted.size(), StoredBackgroundJpeg().size());
  EXPECT_TRUE(painted == StoredBackgroundJpeg());
}

}  // namespace
