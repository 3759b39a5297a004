// One frame of the lake (TFMerrow::RenderFrame) on the headless window system, at 1920 x 1080
// and 3840 x 2160, against a memcpy of the bytes the plain frame moves, timed in the same run:
// H + 1 rows and two whole surfaces (counter x_memcpy = frame time / memcpy time; goal 1.5x).
// The frame itself copies each water row once and the band only when it changed, so it now
// stays well below that.
// The frame also presents; that is timed alone as well (flip_ms), and x_copies gives the frame
// without it. clear_ms times the clear of the back and depth buffers that a frame leaves out
// (done here between frames, it also makes the next frame copy the band again).
//
// BM_SaverSecond runs one second of the saver on the virtual clock (20 frames and whatever
// else its timers do) and reports the processor time that second costs (cpu_ms_per_s).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "media/TDirectDrawSurface.h"
#include "platform/Device3D.h"
#include "platform/SoundDevice.h"
#include "platform/headless/HeadlessSoundSystem.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "scene/UMerrow.h"
#include "settings/Settings.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The saver's scene with its default settings (the stored picture), in a host window of the
// given size on the headless window system.
class Lake {
 public:
  Lake(int32_t w, int32_t h) {
    auto windows = std::make_unique<HeadlessWindowSystem>(w, h);
    Ws = windows.get();
    InstallWindowSystem(std::move(windows));
    HeadlessWindowSystem* ws = Ws;
    InstallSoundSystem(std::make_unique<HeadlessSoundSystem>([ws] { return ws->TickCount(); },
                                                             [ws](uint32_t ms) { ws->ElapseTime(ms); }));
    Settings = TSettings{};
    Ws->RegisterClass(WindowClass{"BenchHost",
                                  [](WindowId wnd, uint32_t m, WPARAM wp, LPARAM lp) {
                                    return Windows().DefWindowProc(wnd, m, wp, lp);
                                  }});
    CreateParams params;
    params.ClassName = "BenchHost";
    params.Style = WS_POPUP | WS_VISIBLE;
    params.Bounds = TRect{0, 0, w, h};
    const WindowId host = Ws->CreateWindow(params);
    SceneRect = Ws->GetClientRect(host);
    Scene = std::make_unique<TFMerrow>(nullptr);
    Scene->SetParentWindow(host);
    Scene->Show();
  }
  ~Lake() {
    Scene.reset();
    InstallSoundSystem(nullptr);
    InstallWindowSystem(nullptr);
  }

  HeadlessWindowSystem* Ws;
  std::unique_ptr<TFMerrow> Scene;
};

void BM_RenderFrame(benchmark::State& state) {
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  Lake lake(w, h);
  TFMerrow& scene = *lake.Scene;
  if (!scene.DXDraw->CanDraw() || scene.WaterSurface == nullptr) {
    state.SkipWithError("the scene has no display");
    return;
  }
  // The baseline moves the same bytes between buffers of the same size: H + 1 rows of W
  // pixels, then two whole surfaces.
  const size_t rowBytes = size_t(w) * 4, surfaceBytes = rowBytes * size_t(h);
  std::vector<uint8_t> a(surfaceBytes, 1), b(surfaceBytes, 2), c(surfaceBytes, 3);
  size_t rowSize = rowBytes;
  benchmark::DoNotOptimize(rowSize);

  const TRect whole{0, 0, w, h};
  double frameTime = 0, copyTime = 0, clearTime = 0, flipTime = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    scene.RenderFrame();
    benchmark::ClobberMemory();
    frameTime += Seconds(start);

    start = Clock::now();
    for (int32_t i = 0; i <= h; ++i) {
      std::memcpy(b.data() + size_t(i % h) * rowBytes, a.data() + size_t(h - 1 - i % h) * rowBytes, rowSize);
    }
    std::memcpy(c.data(), b.data(), surfaceBytes);
    std::memcpy(c.data(), a.data(), surfaceBytes);
    benchmark::ClobberMemory();
    copyTime += Seconds(start);

    start = Clock::now();
    scene.DXDraw->Device3D()->Clear(1, &whole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    benchmark::ClobberMemory();
    clearTime += Seconds(start);

    start = Clock::now();
    scene.DXDraw->Flip();
    benchmark::ClobberMemory();
    flipTime += Seconds(start);
  }
  const double n = double(state.iterations());
  state.counters["x_memcpy"] = frameTime / copyTime;
  state.counters["x_copies"] = (frameTime - flipTime) / copyTime;
  state.counters["frame_ms"] = frameTime / n * 1e3;
  state.counters["memcpy_ms"] = copyTime / n * 1e3;
  state.counters["clear_ms"] = clearTime / n * 1e3;
  state.counters["flip_ms"] = flipTime / n * 1e3;
}
BENCHMARK(BM_RenderFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_SaverSecond(benchmark::State& state) {
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  Lake lake(w, h);
  double cpu = 0;
  const int32_t before = lake.Scene->FrameIndex;
  for (auto _ : state) {
    const double start = CpuSeconds();
    lake.Ws->AdvanceClock(1000);
    cpu += CpuSeconds() - start;
  }
  if (lake.Scene->FrameIndex == before && lake.Scene->CycleFrames > 1) state.SkipWithError("no frames drawn");
  state.counters["cpu_ms_per_s"] = cpu / double(state.iterations()) * 1e3;
  state.counters["core_percent"] = cpu / double(state.iterations()) * 100.0;
}
BENCHMARK(BM_SaverSecond)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

}  // namespace
