// lumenmere-tool render, run as a user runs it, with its frames read back from the PNG files.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/WavePass.h"
#include "tests/loader/FadeSteps.h"
#include "tests/media/BitmapBytes.h"
#include "tests/tools/ToolRun.h"

namespace fs = std::filesystem;

namespace {

// Pixels are 3 bytes each, row after row, as PNG_FORMAT_RGB delivers them; At packs one into
// 0xRRGGBB to compare with the colours the tests write.
struct Image {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Rgb;
  uint32_t At(int32_t x, int32_t y) const {
    const uint8_t* p = Rgb.data() + (size_t(y) * size_t(Width) + size_t(x)) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// Returns an image of width 0 when the file cannot be opened or decoded, so the callers' width
// checks stop before At reads an empty buffer.
Image ReadPng(const fs::path& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE depends on the format, so the format has to be set before the buffer is sized.
  image.Rgb.resize(PNG_IMAGE_SIZE(png));
  // Row stride 0 lets libpng use the packed stride, which matches At's indexing.
  if (!png_image_finish_read(&png, nullptr, image.Rgb.data(), 0, nullptr)) return Image{};
  image.Width = int32_t(png.width);
  image.Height = int32_t(png.height);
  return image;
}

class RenderCommand : public ToolTest {
 protected:
  ToolRun Render(const std::string& arguments) { return Tool("render " + arguments); }
};

// A picture of the scene's size is drawn 1:1, so each frame follows from the picture and the
// ripple's formulas alone: the frames are checked against the copies of every pass replayed.
TEST_F(RenderCommand, WritesTheFramesDrawnFromThePicture) {
  constexpr int32_t w = 240, h = 160, n = 6, waveSize = 20;
  WriteBitmapFile(Root / "rows.bmp", w, h, [](int32_t, int32_t y) { return RowColour(y); });
  const ToolRun run = Render("--size 240x160 --frames 4 --out '" + (Root / "frames").string() + "' --picture '" +
                             (Root / "rows.bmp").string() + "' --wave-start-y 25 --frame-count 6 --wave-size 20");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_FALSE(fs::exists(Root / "frames" / "frame-0005.png"));

  // 25 percent of 160 puts the water line at row 40. Rows above it show the picture's lower part
  // directly, so row y holds picture row 120 + y.
  const int32_t waterLine = h * 25 / 100;
  // -1 marks reflection rows that no pass has drawn yet; they are skipped. The vector lives across
  // frames, so rows drawn earlier keep their value.
  std::vector<int32_t> water(size_t(h), -1);
  int32_t frameIndex = 0;
  for (int frame = 1; frame <= 4; ++frame) {
    SCOPED_TRACE(frame);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", frame);
    const Image image = ReadPng(Root / "frames" / name);
    ASSERT_EQ(image.Width, w);
    ASSERT_EQ(image.Height, h);
    // The frame index is advanced before each frame is checked, so frame 1 uses the index that
    // follows 0.
    frameIndex = wave::NextFrameIndex(frameIndex, n);
    // i runs to h inclusive. Passes whose source leaves the picture or whose target leaves the
    // scene are skipped by the check below.
    for (int32_t i = 0; i <= h; ++i) {
      const wave::Pass pass = wave::ComputePass(i, w, h, n, waveSize, waterLine, wave::Phase(frameIndex, n));
      const TRect& s = pass.Source;
      if (s.Top < 0 || s.Top >= s.Bottom || s.Bottom > h || pass.Y < 0 || pass.Y + s.Height() > h) continue;
      // Source row s.Top + k maps to picture row h - 1 - (s.Top + k), the mirror image.
      for (int32_t k = 0; k < s.Height(); ++k) water[size_t(pass.Y + k)] = h - 1 - (s.Top + k);
    }
    for (int32_t y = 0; y < h; ++y) {
      const int32_t expected = y < waterLine ? h - waterLine + y : water[size_t(y)];
      if (expected < 0) continue;
      // Each picture row is one colour across its width, so three columns suffice.
      for (int32_t x : {0, w / 2, w - 1}) ASSERT_EQ(RowOf(image.At(x, y)), expected) << "row " << y;
    }
  }
}

// Two pictures of the settings, red and blue, changing every second: the first change is a
// cut (the loader fades its first picture over itself), the second shows the ten steps of the
// cross-fade in ten successive frames, in the band and in the reflection.
TEST_F(RenderCommand, TheCrossFadeIsDrawnStepByStep) {
  const uint32_t red = 0xFF0000, blue = 0x0000FF;
  WriteBitmapFile(Root / "red.bmp", 64, 48, [&](int32_t, int32_t) { return red; });
  WriteBitmapFile(Root / "blue.bmp", 64, 48, [&](int32_t, int32_t) { return blue; });
  fs::create_directories(Root / "lumenmere");
  std::ofstream(Root / "lumenmere" / "user.reg")
      << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
      << "\"BackType\"=dword:00000003\n\"BackInterval\"=dword:00000001\n\"WaveStartY\"=dword:00000032\n"
      << "\"BackPic\"=\"" << (Root / "red.bmp").string() << ";" << (Root / "blue.bmp").string() << "\"\n";
  // 56 frames give two changes, with room after the second for all the steps of its fade.
  constexpr int frames = 56;  // a change every 20 frames
  const ToolRun run = Render("--size 64x48 --frames " + std::to_string(frames) + " --out '" +
                             (Root / "frames").string() + "'");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;

  std::vector<uint32_t> band, reflection;
  for (int frame = 1; frame <= frames; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", frame);
    const Image image = ReadPng(Root / "frames" / name);
    ASSERT_EQ(image.Width, 64) << name;
    band.push_back(image.At(32, 4));
    reflection.push_back(image.At(32, 44));
  }
  ASSERT_EQ(band.front(), red);
  const auto firstBlue = std::find(band.begin(), band.end(), blue);
  ASSERT_NE(firstBlue, band.end());
  // The cut to blue comes first; the fade back to red starts at the first frame after that run of
  // blue.
  const auto fadeStart = std::find_if(firstBlue, band.end(), [&](uint32_t c) { return c != blue; });
  const size_t start = size_t(fadeStart - band.begin());
  const std::vector<uint32_t> steps = FadeSteps(blue, red);
  // Guards the indexing below if the fade started too late to show every step.
  ASSERT_LE(start + steps.size(), band.size());
  for (size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE("step " + std::to_string(k + 1) + ", frame " + std::to_string(start + k + 1));
    EXPECT_EQ(band[start + k], steps[k]) << std::hex << band[start + k];
    EXPECT_EQ(reflection[start + k], steps[k]) << std::hex << reflection[start + k];
  }
  // After the fade every frame stays at the last step's colour.
  for (size_t k = start + steps.size(); k < band.size(); ++k) EXPECT_EQ(band[k], steps.back());
}

// A picture that cannot be read, or is not there, is reported in one line; the stored
// picture is drawn instead and the run succeeds.
TEST_F(RenderCommand, PictureProblemsArePrintedAndTheRunGoesOn) {
  // The file is taken for a JPEG and fails inside the decoder, so its line starts with the
  // decoder's error.
  std::ofstream(Root / "broken.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0 this is no picture";
  fs::create_directory(Root / "folder.jpg");
  struct Case {
    std::string Picture;
    std::string Err;  // how the line starts
  };
  // Only the missing-file line is matched whole; the other two check how the line starts.
  const Case cases[] = {
      {"broken.jpg", "JPEG error #"},
      {"missing.jpg", "render: there is no picture file \"" + (Root / "missing.jpg").string() +
                          "\"; the stored picture is drawn\n"},
      {"folder.jpg", "render: there is no picture file \"" + (Root / "folder.jpg").string() + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Picture);
    fs::remove_all(Root / "frames");
    const ToolRun run = Render("--size 64x48 --frames 2 --out '" + (Root / "frames").string() + "' --picture '" +
                               (Root / c.Picture).string() + "'");
    EXPECT_EQ(run.ExitCode, 0);
    // rfind from position 0 tests for a prefix.
    EXPECT_EQ(run.Err.rfind(c.Err, 0), 0u) << run.Err;
    // Exactly one newline: each problem is reported in one line.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    const Image image = ReadPng(Root / "frames" / "frame-0002.png");
    ASSERT_EQ(image.Width, 64);
    // A pixel that is not black shows the stored picture was drawn in place of the bad one.
    EXPECT_NE(image.At(32, 5), 0u);
  }
}

TEST_F(RenderCommand, WithoutAnOutputFolderReportsTheTimePerFrame) {
  // Without --out no frames are written, and a timing line is printed instead.
  const ToolRun run = Render("--size 320x200 --frames 5");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out.rfind("320x200: 5 frames, ", 0), 0u) << run.Out;
  EXPECT_NE(run.Out.find(" ms per frame on average"), std::string::npos) << run.Out;
}

TEST_F(RenderCommand, WrongArgumentsShowTheUsage) {
  // Each set lacks a required option, gives a bad value or an unknown option, or ends with an
  // option missing its value. Every one must exit with 2 and print the usage.
  for (const char* arguments : {"", "--size 320x200", "--frames 3", "--size 320 --frames 3",
                                "--size 320x200 --frames 0", "--size 320x200 --frames 3 --bogus 1",
                                "--size 320x200 --frames 3 --wave-size"}) {
    SCOPED_TRACE(arguments);
    const ToolRun run = Render(arguments);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("usage: lumenmere-tool render"), std::string::npos) << run.Err;
  }
}

}  // namespace
