#include "scene/WavePass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using wave::SourceRule;

// The worked example of the lake's first frame: H = 600, water line 240, 12 frames a cycle,
// wave size 30, frame index 1.
struct ExampleRow {
  int32_t I;
  double Arg;  // to 4 decimals
  double D;    // to 3 decimals
  int32_t Y;
  int32_t SourceTop;
  int32_t SourceBottom;
  SourceRule Rule;
};

constexpr int32_t kW = 800, kH = 600, kWaterLine = 240, kN = 12, kWaveSize = 30;

TEST(WavePassTest, WorkedExampleComesOutDigitForDigit) {
  const double phase = wave::Phase(1, kN);
  EXPECT_NEAR(phase, 0.5236, 0.00005);
  const ExampleRow rows[] = {
      {0, 1000.5236, +2.327, 240, 2, 3, SourceRule::Nearest},
      {1, 966.6526, -1.977, 241, 1, 2, SourceRule::RowItself},
      {3, 905.0691, +0.740, 242, 4, 5, SourceRule::Nearest},
      {300, 45.9781, +24.901, 420, 325, 326, SourceRule::Nearest},
      {599, 0.6031, +29.636, 599, 598, 599, SourceRule::RowBeforeLast},
      {600, 0.5236, +26.167, 600, 598, 599, SourceRule::RowBeforeLast},
  };
  for (const ExampleRow& row : rows) {
    SCOPED_TRACE(row.I);
    const wave::Pass pass = wave::ComputePass(row.I, kW, kH, kN, kWaveSize, kWaterLine, phase);
    EXPECT_EQ(std::round(pass.Arg * 1e4) / 1e4, row.Arg);
    EXPECT_EQ(std::round(pass.D * 1e3) / 1e3, row.D);
    EXPECT_EQ(pass.Y, row.Y);
    EXPECT_EQ(pass.Rule, row.Rule);
    EXPECT_EQ(pass.Source, (TRect{0, row.SourceTop, kW, row.SourceBottom}));
  }
}

TEST(WavePassTest, NearestRoundsTiesToEven) {
  const struct {
    double X;
    int32_t Expected;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {0.49999, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(wave::Nearest(c.X), c.Expected) << c.X;
}

TEST(WavePassTest, CounterRunsThroughTheCycleAndBack) {
  int32_t index = 0;
  const int32_t expected[] = {1, 2, 3, 4, 0, 1, 2};
  for (int32_t e : expected) {
    index = wave::NextFrameIndex(index, 5);
    EXPECT_EQ(index, e);
  }
  // One frame a cycle: the counter stays 0 and the phase with it.
  EXPECT_EQ(wave::NextFrameIndex(0, 1), 0);
  EXPECT_EQ(wave::Phase(0, 1), 0.0);
}

TEST(WavePassTest, CycleOfZeroOrBelowCountsAsOne) {
  for (int32_t n : {0, -1, -12}) {
    EXPECT_EQ(wave::NextFrameIndex(0, n), 0);
    const wave::Pass pass = wave::ComputePass(10, 100, 100, n, 30, 40, wave::Phase(0, n));
    EXPECT_TRUE(std::isfinite(pass.Arg));
    EXPECT_TRUE(std::isfinite(pass.D));
    // With n = 1: arg = 90 * 100 / 1 / 40, d = sin(arg) * 38.
    EXPECT_DOUBLE_EQ(pass.D, std::sin(9000.0 / 40) * 38);
  }
}

TEST(WavePassTest, RowWithZeroSpreadIsNotDisplaced) {
  // wave size -5: row 5 would divide by zero; it copies row 5 itself.
  const wave::Pass pass = wave::ComputePass(5, 64, 100, 12, -5, 0, wave::Phase(3, 12));
  EXPECT_EQ(pass.D, 0.0);
  EXPECT_EQ(pass.Rule, SourceRule::Nearest);
  EXPECT_EQ(pass.Source, (TRect{0, 5, 64, 6}));
  EXPECT_EQ(pass.Y, 5);
  // Its neighbours keep their ripple.
  EXPECT_NE(wave::ComputePass(6, 64, 100, 12, -5, 0, wave::Phase(3, 12)).D, 0.0);
}

TEST(WavePassTest, WaterLineIsComputedWithoutOverflow) {
  EXPECT_EQ(wave::WaterLineOf(768, 40), 307);
  EXPECT_EQ(wave::WaterLineOf(600, 100), 600);
  EXPECT_EQ(wave::WaterLineOf(600, 0), 0);
  EXPECT_EQ(wave::WaterLineOf(99, -1), 0);  // truncation toward zero
  EXPECT_EQ(wave::WaterLineOf(2160, 1000000000), INT32_MAX);
  EXPECT_EQ(wave::WaterLineOf(2160, -1000000000), INT32_MIN);
}

TEST(WavePassTest, DisplacementTestsAreStrictOnBothSides) {
  const struct {
    int32_t I;
    double D;
    TRect Expected;
    SourceRule Rule;
  } cases[] = {
      {5, -5.0, {0, 0, 10, 1}, SourceRule::Nearest},             // i + d exactly 0
      {5, -5.000001, {0, 5, 10, 6}, SourceRule::RowItself},      // just below 0: row i
      {90, 9.0, {0, 99, 10, 100}, SourceRule::Nearest},          // exactly h - 1: the last row
      {90, 9.000001, {0, 98, 10, 99}, SourceRule::RowBeforeLast},  // past it: row h - 2
      {2, 0.5, {0, 2, 10, 4}, SourceRule::Nearest},              // a tie: two rows
      {3, 0.5, {0, 4, 10, 4}, SourceRule::Nearest},              // 3.5 and 4.5 both give 4: empty
  };
  for (const auto& c : cases) {
    SourceRule rule{};
    EXPECT_EQ(wave::SourceRows(c.I, c.D, 10, 100, rule), c.Expected) << c.I << " " << c.D;
    EXPECT_EQ(rule, c.Rule);
  }
}

TEST(WavePassTest, WaterLineZeroPutsPassIOnRowIAndTheLastPassOutside) {
  for (int32_t i = 0; i < kH; ++i) EXPECT_EQ(wave::ComputePass(i, kW, kH, kN, kWaveSize, 0, 0.0).Y, i);
  for (int32_t waterLine : {0, 240, 600}) {
    EXPECT_EQ(wave::ComputePass(kH, kW, kH, kN, kWaveSize, waterLine, 0.0).Y, kH);
  }
  // Water line h: every pass lands on row h, outside the water surface.
  for (int32_t i = 0; i <= kH; i += 37) EXPECT_EQ(wave::ComputePass(i, kW, kH, kN, kWaveSize, kH, 0.0).Y, kH);
}

}  // namespace
