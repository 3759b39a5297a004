#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Geometry.h"

// The arithmetic of one frame of the lake: the phase of the ripple and, for each pass i of
// the frame, the row displacement, the destination row in the water surface and the rows
// taken from the mirror image. Kept apart from the scene form so that the numbers can be
// checked on their own; RenderFrame does nothing else with them than copy rows.
namespace wave {

// 2 pi, as the constant the ripple has always used.
inline constexpr double TwoPi = 6.2831853071795862;
// Added to the row number in the ripple's amplitude (pixels).
inline constexpr int32_t AmplitudeBase = 28;

// x to the nearest integer, ties to even (the processor's default rounding mode), held in
// the 32-bit range so that the conversion is always defined.
inline int32_t Nearest(double x) {
  const double r = std::nearbyint(x);
  if (std::isnan(r)) return 0;
  if (r < double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r > double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(r);
}

// A 64-bit value held in the 32-bit range.
inline int32_t Clamp32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return int32_t(value);
}

// Frames in one ripple cycle; a stored count of 0 or below would divide by zero.
inline int32_t EffectiveCycle(int32_t cycleFrames) { return cycleFrames <= 0 ? 1 : cycleFrames; }

// The counter runs 1, 2, ..., n - 1, 0, 1, ...
inline int32_t NextFrameIndex(int32_t frameIndex, int32_t cycleFrames) {
  return frameIndex < EffectiveCycle(cycleFrames) - 1 ? frameIndex + 1 : 0;
}

inline double Phase(int32_t frameIndex, int32_t cycleFrames) {
  return frameIndex * TwoPi / EffectiveCycle(cycleFrames);
}

// The first screen row of the water: bottom x percent div 100, in 64 bits so that a large
// stored percentage cannot overflow, then held in the 32-bit range.
inline int32_t WaterLineOf(int32_t sceneBottom, int32_t waveStartY) {
  return Clamp32(int64_t(sceneBottom) * int64_t(waveStartY) / 100);
}

enum class SourceRule {
  Nearest,        // rows Nearest(i + d) .. Nearest(i + d + 1)
  RowItself,      // i + d < 0: row i without displacement
  RowBeforeLast,  // i + d > h - 1: row h - 2
};

struct Pass {
  double Arg = 0;     // the sine's argument (radians)
  double D = 0;       // the row's displacement in pixels
  int32_t Y = 0;      // destination row in the water surface
  TRect Source;       // rectangle of the mirror image
  SourceRule Rule = SourceRule::Nearest;
};

// The rows of the mirror image that pass i copies for a displacement d. Both tests are strict:
// i + d exactly 0 or exactly h - 1 takes the nearest rows. At an exact tie top and bottom are
// rounded apart (i + d = 2.5 gives rows 2 to 4, a two-row copy).
inline TRect SourceRows(int32_t i, double d, int32_t w, int32_t h, SourceRule& rule) {
  const double shifted = i + d;
  if (shifted < 0) {
    rule = SourceRule::RowItself;
    return TRect{0, i, w, i + 1};
  }
  if (shifted > h - 1) {
    rule = SourceRule::RowBeforeLast;
    return TRect{0, h - 2, w, h - 1};
  }
  rule = SourceRule::Nearest;
  return TRect{0, Nearest(shifted), w, Nearest(shifted + 1)};
}

// Pass i of a frame of a w x h scene. A row whose waveSize + i is 0 would divide by zero; it
// is drawn without displacement (d = 0). The caller keeps h > 0.
inline Pass ComputePass(int32_t i, int32_t w, int32_t h, int32_t cycleFrames, int32_t waveSize,
                        int32_t waterLine, double phase) {
  const int32_t n = EffectiveCycle(cycleFrames);
  Pass pass;
  const int64_t spread = int64_t(waveSize) + i;
  if (spread != 0) {
    pass.Arg = double((int64_t(h) - i) * int64_t(h)) / n / double(spread) + phase;
    pass.D = std::sin(pass.Arg) * (int64_t(i) + AmplitudeBase) / n;
  }
  pass.Y = Nearest((1 - double(i) / h) * waterLine + i);
  pass.Source = SourceRows(i, pass.D, w, h, pass.Rule);
  return pass;
}

// The mirror row each row of a surface of `rows` rows ends up holding after all passes of a
// frame, -1 where no pass lands: every pass copies all of its rows or, when one of them
// leaves either surface (the mirror has mirrorRows rows), none, and a later pass overwrites
// an earlier one. Knowing it, a frame copies each row once instead of once per pass.
inline void FinalRows(std::vector<int32_t>& finalRows, int32_t rows, int32_t mirrorRows, int32_t w,
                      int32_t h, int32_t cycleFrames, int32_t waveSize, int32_t waterLine,
                      double phase) {
  finalRows.assign(size_t(std::max(rows, 0)), -1);
  for (int32_t i = 0; i <= h; ++i) {
    const Pass pass = ComputePass(i, w, h, cycleFrames, waveSize, waterLine, phase);
    const TRect& s = pass.Source;
    if (s.Top < 0 || s.Top >= s.Bottom || s.Bottom > mirrorRows) continue;
    if (pass.Y < 0 || int64_t(pass.Y) + s.Height() > rows) continue;
    for (int32_t k = 0; k < s.Height(); ++k) finalRows[size_t(pass.Y + k)] = s.Top + k;
  }
}

}  // namespace wave
