// The picture loader's work off the main thread: one whole cycle (decode, fit, ten blends
// and flips, no hand-off) of a 4000 x 3000 photo into 1920 x 1080, and one blend step.
// Each benchmark also times a memcpy of the 1920 x 1080 bitmap in the same run and reports
// itself as a ratio to it (counter x_memcpy); the cycle also as a share of its 250 ms budget.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

#include "loader/ULoadPic.h"
#include "media/TDIB.h"

namespace {

constexpr int32_t ScreenWidth = 1920;
constexpr int32_t ScreenHeight = 1080;
constexpr int32_t PhotoWidth = 4000;
constexpr int32_t PhotoHeight = 3000;

// A photo-like JPEG: smooth gradients with fine grain, so that decoding does real work.
class PhotoFile {
 public:
  PhotoFile()
      : Path((std::filesystem::temp_directory_path() /
              ("lumenmere-loadpic-bench-" + std::to_string(getpid()) + ".jpg"))
                 .string()) {
    FILE* file = std::fopen(Path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + Path);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = PhotoWidth;
    info.image_height = PhotoHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(PhotoWidth) * 3);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < PhotoHeight; ++y) {
      for (int32_t x = 0; x < PhotoWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = int(seed >> 27) - 16;
        row[size_t(x) * 3] = JSAMPLE(std::clamp(x * 255 / PhotoWidth + grain, 0, 255));
        row[size_t(x) * 3 + 1] = JSAMPLE(std::clamp(y * 255 / PhotoHeight + grain, 0, 255));
        row[size_t(x) * 3 + 2] = JSAMPLE(std::clamp(128 + ((x ^ y) & 63) + grain, 0, 255));
      }
      JSAMPROW rows[] = {row.data()};
      jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
  }
  ~PhotoFile() { std::filesystem::remove(Path); }
  const std::string Path;
};

const PhotoFile& Photo() {
  static const PhotoFile photo;
  return photo;
}

TDIB ScreenBitmap(uint8_t fill) {
  TDIB dib;
  dib.SetBitCount(24);
  dib.SetWidth(ScreenWidth);
  dib.SetHeight(ScreenHeight);
  dib.FillBytes(fill);
  return dib;
}

using Clock = std::chrono::steady_clock;

// Best of several copies of the whole bitmap, in seconds.
double MemcpyBaseline(const TDIB& from, TDIB& to) {
  const size_t bytes = size_t(from.Size());
  uint8_t* dst = to.ScanLine(to.Height() - 1);  // the lowest address of the rows
  const uint8_t* src = from.ScanLineReadOnly(from.Height() - 1);
  double best = 1e9;
  for (int i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    std::memcpy(dst, src, bytes);
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

void BM_BlendStep(benchmark::State& state) {
  TDIB back = ScreenBitmap(40);
  TDIB work = ScreenBitmap(200);
  TDIB scratch = ScreenBitmap(0);
  const size_t bytes = size_t(back.Size());
  // The baseline is timed in the same loop, interleaved, so that both see the same
  // conditions (caches, other work on the machine).
  double blendTotal = 0, copyTotal = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::memcpy(scratch.ScanLine(ScreenHeight - 1), work.ScanLineReadOnly(ScreenHeight - 1), bytes);
    benchmark::ClobberMemory();
    copyTotal += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    back.Blend(work, 0, 0, ScreenWidth, ScreenHeight, 0, 0, TLoadPic::FadeWeight(5),
               TLoadPic::FadeKeyColour);
    benchmark::ClobberMemory();
    const double blend = std::chrono::duration<double>(Clock::now() - start).count();
    blendTotal += blend;
    state.SetIterationTime(blend);
  }
  state.counters["memcpy_ms"] = copyTotal / double(state.iterations()) * 1e3;
  state.counters["x_memcpy"] = blendTotal / copyTotal;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_BlendStep)->UseManualTime()->Unit(benchmark::kMillisecond);

// state.range(0): 1 stretched, 0 fitted proportionally (the 4:3 photo gets black bars).
void BM_LoadPicCycle(benchmark::State& state) {
  TLoadPic loader(true, ScreenWidth, ScreenHeight);  // never resumed: the cycle runs here
  loader.Stretch = state.range(0) != 0;
  loader.SetFileName(Photo().Path);
  TDIB work = ScreenBitmap(0);
  TDIB scratch = ScreenBitmap(0);
  const double baseline = MemcpyBaseline(work, scratch);
  loader.RunCycle(work);  // the first cycle also stretches over the 1-pixel BackDIB
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    loader.RunCycle(work);
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double cycle = total / double(state.iterations());
  state.counters["memcpy_ms"] = baseline * 1e3;
  state.counters["x_memcpy"] = cycle / baseline;
  state.counters["x_budget_250ms"] = cycle / 0.250;
}
BENCHMARK(BM_LoadPicCycle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
