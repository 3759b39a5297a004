// The surfaces' two hot operations, each against a memcpy of the same bytes timed in the
// same run (counter x_memcpy = operation time / memcpy time):
// - Draw of a one-row rectangle 1920 pixels wide (the renderer's per-row copy; goal 1.2x);
// - LoadFromGraphic of a 1920 x 1080 24-bit TDIB into a surface (goal 3x).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "media/TDIB.h"
#include "media/TDirectDraw.h"
#include "media/TDirectDrawSurface.h"

namespace {

constexpr int32_t ScreenWidth = 1920;
constexpr int32_t ScreenHeight = 1080;
constexpr int Batch = 1000;  // copies per timed sample: one copy is too short to time alone

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_DrawOneRow(benchmark::State& state) {
  TDirectDraw draw(nullptr, TDirectDraw::TMode::DirectX7);
  TDirectDrawSurface source(draw);
  TDirectDrawSurface target(draw);
  source.SetSize(ScreenWidth, ScreenHeight);
  target.SetSize(ScreenWidth, ScreenHeight);
  source.Fill(0x00336699);
  const TRect row{0, 3, ScreenWidth, 4};
  const platform::PixelView from = source.ISurface()->View();
  const platform::PixelView to = target.ISurface()->View();
  // A size the compiler cannot see, so that the baseline calls the library's memcpy as Draw
  // does, instead of an inlined copy of a known length.
  size_t bytes = size_t(ScreenWidth) * 4;
  benchmark::DoNotOptimize(bytes);

  double drawTime = 0, copyTime = 0;
  bool copied = true;
  for (auto _ : state) {
    // Alternating the two keeps both equally warm in the caches.
    auto start = Clock::now();
    for (int i = 0; i < Batch; ++i) copied &= target.Draw(0, 7, row, 0, source);
    benchmark::ClobberMemory();
    drawTime += Seconds(start);

    start = Clock::now();
    for (int i = 0; i < Batch; ++i) {
      std::memcpy(to.Row(7), from.Row(3), bytes);
      benchmark::ClobberMemory();
    }
    copyTime += Seconds(start);
  }
  if (!copied) state.SkipWithError("Draw refused the copy");
  state.counters["x_memcpy"] = drawTime / copyTime;
  state.counters["memcpy_ns"] = copyTime / double(state.iterations()) / Batch * 1e9;
  state.counters["draw_ns"] = drawTime / double(state.iterations()) / Batch * 1e9;
}
BENCHMARK(BM_DrawOneRow);

void BM_LoadFromGraphicDIB(benchmark::State& state) {
  TDIB dib;
  dib.SetSize(ScreenWidth, ScreenHeight, 24);
  for (int32_t y = 0; y < ScreenHeight; ++y) {
    uint8_t* line = dib.ScanLine(y);
    for (int32_t i = 0; i < dib.WidthBytes(); ++i) line[i] = uint8_t(i * 7 + y);
  }
  TDirectDraw draw(nullptr, TDirectDraw::TMode::DirectX7);
  TDirectDrawSurface surface(draw);
  std::vector<uint8_t> copy(size_t(dib.Size()));
  const uint8_t* bits = dib.ScanLineReadOnly(ScreenHeight - 1);  // the lowest row address

  double loadTime = 0, copyTime = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    surface.LoadFromGraphic(dib);
    benchmark::ClobberMemory();
    loadTime += Seconds(start);

    start = Clock::now();
    std::memcpy(copy.data(), bits, copy.size());
    benchmark::ClobberMemory();
    copyTime += Seconds(start);
  }
  state.counters["x_memcpy"] = loadTime / copyTime;
  state.counters["memcpy_ms"] = copyTime / double(state.iterations()) * 1e3;
  state.counters["load_ms"] = loadTime / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_LoadFromGraphicDIB)->Unit(benchmark::kMillisecond);

}  // namespace
