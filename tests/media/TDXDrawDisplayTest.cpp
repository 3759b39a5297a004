/*
 * Tests TDXDrawDisplay: Search over a fixed, sorted list of modes, the range checks of its
 * setters, and, on a headless 1280 x 720 desktop, Modes and SetDisplayMode, which can only ever
 * find the desktop's own mode. Search returns the index of the first acceptable mode, or -1. The
 * desktop tests build a TDirectDraw with the exclusive full-screen level that mode changes need.
 */
#include "media/TDXDrawDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "media/TDirectDraw.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "tests/ProcessFixture.h"

using namespace platform;

namespace {

using Modes = std::vector<TDXDrawDisplayMode>;

// Sorted as the platform's list is: width, then height, then bit count.
const Modes Offered = {{640, 480, 8},   {640, 480, 16},  {640, 480, 32}, {800, 600, 16},
                       {800, 600, 32},  {1024, 600, 16}, {1024, 768, 8}, {1024, 768, 32},
                       {1280, 720, 32}, {1280, 1024, 16}};

struct SearchCase {
  std::string Name;
  TDXDrawDisplayMode Request;
  bool FixedSize, FixedBitCount, Ratio;
  // Expected counts in Offered; -1 means Search must find nothing.
  int32_t Expected;  // index into Offered, -1 for none
};
// Test names show the case, not the bytes of its parameters.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.Name; }

class SearchTest : public ::testing::TestWithParam<SearchCase> {};

// The request goes in through the setters, so it passes their range checks, and the two flags and
// the ratio choose how strictly sizes and depths are matched.
TEST_P(SearchTest, TakesTheFirstAcceptableMode) {
  const SearchCase& c = GetParam();
  TDXDrawDisplay display;
  display.SetWidth(c.Request.Width);
  display.SetHeight(c.Request.Height);
  display.SetBitCount(c.Request.BitCount);
  display.FixedSize = c.FixedSize;
  display.FixedBitCount = c.FixedBitCount;
  const auto ratio = c.Ratio ? TDXDrawDisplay::TRatio::Kept : TDXDrawDisplay::TRatio::Any;
  EXPECT_EQ(display.Search(Offered, ratio), c.Expected);
}

// Without a fixed size the mode must be at least the request: 900 x 600 first fits 1024 x 600 (5),
// 300 x 500 first fits 800 x 600 (3), and 400 x 300 with its 4:3 ratio kept takes 640 x 480 at 16
// bits (1), passing over 8 bits. The 5:3 request 1000 x 600 matches nothing under its ratio, so
// the result is -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTest,
    ::testing::Values(
        SearchCase{"ExactSize", {800, 600, 16}, true, false, false, 3},
        // Both depths above 8 bits pass without a fixed bit count: the first such mode.
        SearchCase{"AnyHighDepth", {800, 600, 32}, true, false, false, 3},
        SearchCase{"FixedDepth", {800, 600, 32}, true, true, false, 4},
        SearchCase{"EightBitsNeedAtLeastEight", {640, 480, 8}, true, false, false, 0},
        SearchCase{"SixteenBitsSkipEight", {1024, 768, 16}, true, false, false, 7},
        SearchCase{"SizeMissing", {900, 700, 16}, true, false, false, -1},
        SearchCase{"AtLeastTheSize", {900, 600, 16}, false, false, false, 5},
        SearchCase{"RatioRequired", {400, 300, 16}, false, false, true, 1},
        SearchCase{"RatioExcludesWide", {1000, 600, 32}, false, false, true, -1},
        SearchCase{"WideWithoutRatio", {1000, 600, 32}, false, false, false, 5},
        SearchCase{"PortraitTakesTheFirst", {300, 500, 16}, false, false, false, 3}),
    [](const auto& info) { return info.param.Name; });

TEST(DXDrawDisplayTest, SettersKeepValuesInRange) {
  TDXDrawDisplay display;
  // Negative sizes are clamped to 0.
  display.SetWidth(-5);
  EXPECT_EQ(display.Width(), 0);
  display.SetHeight(-1);
  EXPECT_EQ(display.Height(), 0);
  for (int32_t bits : {8, 16, 24, 32}) {
    display.SetBitCount(bits);
    EXPECT_EQ(display.BitCount(), bits);
  }
  // Other depths raise and keep the last valid value, 32.
  for (int32_t bits : {0, 1, 4, 15, 31, 64}) {
    try {
      display.SetBitCount(bits);
      ADD_FAILURE() << bits << " accepted";
    } catch (const EDirectDrawError& error) {
      EXPECT_STREQ(error.what(), "Display requires 8, 16, 24 or 32 bits");
    }
    EXPECT_EQ(display.BitCount(), 32);
  }
}

class DisplayOnDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    draw = std::make_unique<TDirectDraw>(nullptr, TDirectDraw::TMode::DirectX7);
    // Mode changes need the exclusive level, as full screen sets it.
    const WindowId window = MakeWindow();
    // Full-screen mode changes need the exclusive level, so it is set on a plain popup window
    // before any test runs.
    draw->IDraw().SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_NOWINDOWCHANGES);
  }
  void TearDown() override { draw.reset(); }
  static WindowId MakeWindow() {
    Windows().RegisterClass(WindowClass{"Plain", [](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) {
      return Windows().DefWindowProc(w, m, wp, lp);
    }});
    return Windows().CreateWindow(CreateParams{"Plain", "", WS_POPUP, 0, TRect{0, 0, 100, 100}, 0});
  }
  // The headless desktop is 1280 x 720, and it is the only mode offered.
  ProcessFixture<> Process{1280, 720};
  std::unique_ptr<TDirectDraw> draw;
};

TEST_F(DisplayOnDesktopTest, TheDesktopsModeIsTheOnlyModeAndTheDefault) {
  TDXDrawDisplay display;
  EXPECT_EQ(display.Width(), 1280);
  EXPECT_EQ(display.Height(), 720);
  EXPECT_EQ(display.BitCount(), 32);
  // A fresh display takes the desktop's mode, and SetDisplayMode then succeeds.
  EXPECT_EQ(display.Modes(*draw), (Modes{{1280, 720, 32}}));
  EXPECT_TRUE(display.SetDisplayMode(*draw));
}

TEST_F(DisplayOnDesktopTest, SmallerRequestFindsTheDesktopWhenTheSizeIsNotFixed) {
  TDXDrawDisplay display;
  display.SetWidth(640);
  display.SetHeight(480);
  display.SetBitCount(16);
  // A fresh display has a fixed size, so a mode smaller than the desktop is not found until
  // FixedSize is cleared.
  EXPECT_FALSE(display.SetDisplayMode(*draw));  // fixed size: 640 x 480 is not offered
  display.FixedSize = false;
  ASSERT_TRUE(display.SetDisplayMode(*draw));  // not 4:3, so found without the ratio
  EXPECT_EQ(display.Width(), 1280);
  EXPECT_EQ(display.Height(), 720);
  EXPECT_EQ(display.BitCount(), 32);
}

TEST_F(DisplayOnDesktopTest, InvalidRequestsFail) {
  TDXDrawDisplay display;
  display.FixedSize = false;
  // A width of 0 fails even when the size is not fixed.
  display.SetWidth(0);
  EXPECT_FALSE(display.SetDisplayMode(*draw));
  display.SetWidth(640);
  display.FixedBitCount = true;
  display.SetBitCount(16);
  EXPECT_FALSE(display.SetDisplayMode(*draw));  // no 16-bit mode on this desktop
}

TEST_F(DisplayOnDesktopTest, ModesAreEnumeratedOnceUntilCleared) {
  TDXDrawDisplay display;
  EXPECT_EQ(display.Modes(*draw).size(), 1u);
  draw.reset();
  Process.Screen(1920, 1080);
  draw = std::make_unique<TDirectDraw>(nullptr, TDirectDraw::TMode::DirectX7);
  // The first enumeration is cached: a larger screen and a new TDirectDraw still give the old mode
  // until ClearModes.
  EXPECT_EQ(display.Modes(*draw), (Modes{{1280, 720, 32}}));
  display.ClearModes();
  EXPECT_EQ(display.Modes(*draw), (Modes{{1920, 1080, 32}}));
}

}  // namespace
