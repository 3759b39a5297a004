// lumenmere-tool render: runs the real lake scene on the headless window system inside a
// host window of the given size and writes the frames it presents as PNG files, or, without
// an output folder, reports how long a frame takes.
#include <png.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader/ULoadPic.h"
#include "media/TDirectDrawSurface.h"
#include "platform/Device2D.h"
#include "platform/SoundDevice.h"
#include "platform/Thread.h"
#include "platform/headless/HeadlessSoundSystem.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "scene/UMerrow.h"
#include "settings/Settings.h"
#include "tools/ToolCommand.h"

namespace {

using namespace platform;

// Printed after any argument error, following the specific reason.
constexpr const char* kUsage =
    "usage: lumenmere-tool render --size WxH --frames N [--out DIR] [--picture FILE]\n"
    "                             [--wave-start-y P] [--frame-count N] [--wave-size S]\n";

// Width, Height and Frames are required. Each optional field left empty keeps what the stored
// settings give, and with no Out the frames are only timed.
struct Options {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Frames = 0;
  std::optional<std::string> Out;
  std::optional<std::string> Picture;
  std::optional<int32_t> WaveStartY;
  std::optional<int32_t> FrameCount;
  std::optional<int32_t> WaveSize;
};

// Accepts only a whole base-10 string that fits int32_t. For example, "12" gives 12, "12px" fails
// on the leftover characters and "3000000000" fails the range check. The empty check is needed
// because strtoll consumes nothing on "" and leaves end on the terminator, which would pass.
bool ParseInt(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  value = int32_t(v);
  return true;
}

// Nothing when the arguments are wrong; the reason is printed.
std::optional<Options> Parse(const std::vector<std::string>& args) {
  Options options;
  bool haveSize = false, haveFrames = false;
  // Arguments come strictly in name-value pairs, and a repeated option overwrites the earlier
  // value.
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& name = args[k];
    if (k + 1 >= args.size()) {
      std::fprintf(stderr, "render: %s needs a value\n", name.c_str());
      return std::nullopt;
    }
    const std::string& value = args[++k];
    int32_t number = 0;
    // INT32_MIN as the minimum means no lower bound, and it also drops the "at least 1" part from
    // the message.
    auto needNumber = [&](int32_t minimum) {
      if (ParseInt(value, number) && number >= minimum) return true;
      std::fprintf(stderr, "render: %s wants a whole number%s, not \"%s\"\n", name.c_str(),
                   minimum > INT32_MIN ? " of at least 1" : "", value.c_str());
      return false;
    };
    if (name == "--size") {
      // Splits at the first x or X, so "640x480" gives 640 by 480. Each side must be 2 to 16384.
      const size_t x = value.find_first_of("xX");
      if (x == std::string::npos || !ParseInt(value.substr(0, x), options.Width) ||
          !ParseInt(value.substr(x + 1), options.Height) || options.Width < 2 || options.Height < 2 ||
          options.Width > 16384 || options.Height > 16384) {
        std::fprintf(stderr, "render: --size wants WIDTHxHEIGHT between 2x2 and 16384x16384, not \"%s\"\n",
                     value.c_str());
        return std::nullopt;
      }
      haveSize = true;
    } else if (name == "--frames") {
      if (!needNumber(1)) return std::nullopt;
      options.Frames = number;
      haveFrames = true;
    } else if (name == "--out") {
      options.Out = value;
    } else if (name == "--picture") {
      options.Picture = value;
    } else if (name == "--wave-start-y") {
      if (!needNumber(INT32_MIN)) return std::nullopt;
      options.WaveStartY = number;
    } else if (name == "--frame-count") {
      if (!needNumber(INT32_MIN)) return std::nullopt;
      options.FrameCount = number;
    } else if (name == "--wave-size") {
      if (!needNumber(INT32_MIN)) return std::nullopt;
      options.WaveSize = number;
    } else {
      std::fprintf(stderr, "render: unknown option \"%s\"\n", name.c_str());
      return std::nullopt;
    }
  }
  if (!haveSize || !haveFrames) {
    std::fprintf(stderr, "render: --size and --frames are needed\n");
    return std::nullopt;
  }
  return options;
}

// The back buffer (Bgrx32) as an 8-bit RGB PNG file; the reason when it cannot be written.
std::optional<std::string> WritePng(const std::string& path, const PixelView& view) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::string(std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return std::string("out of memory");
  }
  std::vector<uint8_t> row(size_t(view.Width) * 3);
  // libpng jumps back here on any write error, and the partly written file is closed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return std::string("cannot write the file");
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, uint32_t(view.Width), uint32_t(view.Height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Level 3 of 9 trades file size for faster writing.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int32_t y = 0; y < view.Height; ++y) {
    const uint8_t* p = view.Row(y);
    for (int32_t x = 0; x < view.Width; ++x) {
      // Each source pixel is four bytes B, G, R, X. This writes R, G and B and drops the fourth
      // byte.
      row[size_t(x) * 3 + 0] = p[4 * x + 2];
      row[size_t(x) * 3 + 1] = p[4 * x + 1];
      row[size_t(x) * 3 + 2] = p[4 * x + 0];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // A failure to flush on close is reported like a failure to open.
  if (std::fclose(file) != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

// Prints the error boxes shown since the last call, one line each.
class ErrorBoxPrinter {
 public:
  explicit ErrorBoxPrinter(HeadlessWindowSystem& windows) : Windows(windows) {}
  void Print() {
    const auto& boxes = Windows.ErrorBoxes();
    // Printed persists between calls, so each box is printed once however often Print runs. Line
    // breaks inside a box become spaces, keeping one line per box.
    for (; Printed < boxes.size(); ++Printed) {
      std::string line = boxes[Printed];
      for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }

 private:
  HeadlessWindowSystem& Windows;
  size_t Printed = 0;
};

int Render(const Options& options) {
  auto windows = std::make_unique<HeadlessWindowSystem>(options.Width, options.Height);
  // The reference is taken before the pointer is moved into the installation.
  HeadlessWindowSystem& ws = *windows;
  InstallWindowSystem(std::move(windows));
  // Silent: the bird calls are counted by the headless device, never heard.
  InstallSoundSystem(std::make_unique<HeadlessSoundSystem>([&ws] { return ws.TickCount(); },
                                                           [&ws](uint32_t ms) { ws.ElapseTime(ms); }));

  // A settings problem is only reported, and rendering goes on with what LoadSettings left in
  // place.
  if (const std::optional<std::string> problem = LoadSettings())
    std::fprintf(stderr, "%s\n", problem->c_str());
  if (options.Picture) {
    // The saver quietly shows the stored picture when the file is missing; here the user named
    // the file on purpose and is told.
    std::error_code error;
    // The picture settings below are overridden even when this check fails.
    if (!std::filesystem::is_regular_file(*options.Picture, error))
      std::fprintf(stderr, "render: there is no picture file \"%s\"; the stored picture is drawn\n",
                   options.Picture->c_str());
    Settings.BackType = TBackType::UserPictures;
    Settings.BackPic = *options.Picture;
    Settings.BackPicList = {*options.Picture};
  }
  // These run after loading, so command-line values win over stored ones.
  if (options.WaveStartY) Settings.WaveStartY = *options.WaveStartY;
  if (options.FrameCount) Settings.FrameCount = *options.FrameCount;
  if (options.WaveSize) Settings.WaveSize = *options.WaveSize;

  ws.RegisterClass(WindowClass{"LumenmereRenderHost",
                               [](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) {
                                 return Windows().DefWindowProc(w, m, wp, lp);
                               }});
  CreateParams params;
  params.ClassName = "LumenmereRenderHost";
  params.Title = "Screen Saver";
  params.Style = WS_POPUP | WS_VISIBLE;
  params.Bounds = TRect{0, 0, options.Width, options.Height};
  const WindowId host = ws.CreateWindow(params);
  if (host == 0) throw Exception("The host window cannot be made");
  // SceneRect is set from the host's client area before the scene is made.
  SceneRect = ws.GetClientRect(host);

  ErrorBoxPrinter errors(ws);
  int written = 0;
  int drawn = 0;
  std::optional<std::string> failure;
  std::unique_ptr<TFMerrow> scene = std::make_unique<TFMerrow>(nullptr);
  // Counts every presented frame, but writes a file only for frames 1 to Frames, only with --out
  // and none after the first failure. Names start at frame-0001.png, so the twelfth frame becomes
  // frame-0012.png.
  scene->OnFramePresented = [&](TFMerrow& s) {
    ++drawn;
    if (!options.Out || failure || drawn > options.Frames) return;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", drawn);
    const std::string path = (std::filesystem::path(*options.Out) / name).string();
    if (auto error = WritePng(path, s.DXDraw->BackBuffer()->ISurface()->View())) {
      failure = "render: " + path + ": " + *error;
    } else {
      ++written;
    }
  };
  // The global FMerrow points at the scene before it gets its parent and is shown.
  FMerrow = scene.get();
  scene->SetParentWindow(host);
  scene->Show();
  errors.Print();

  // Frame by frame on the virtual clock. The picture loader works in real time; the clock
  // stands still until it waits for the scene again (for the frame that shows its last fade
  // step, for the next picture, or before it retries a file), so the frames show the fade
  // step by step as the saver does.
  using Clock = std::chrono::steady_clock;
  Clock::duration busy{};
  // Bounds the run in virtual time at 50 ms per frame plus 60 s; for example, 12 frames allow 600
  // + 60000 ms past the start.
  const uint64_t limit = ws.TickCount() + uint64_t(options.Frames) * 50 + 60000;
  while (drawn < options.Frames && !failure && ws.TickCount() < limit) {
    const int before = drawn;
    const Clock::time_point start = Clock::now();
    // A false return ends the loop early, and the shortfall is reported below.
    if (!ws.AdvanceClock(50)) break;
    // Only steps that presented a frame count towards the timing.
    if (drawn > before) busy += Clock::now() - start;
    if (TLoadPic* loader = scene->Loader.get()) {
      const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
      // Waits up to 60 s of real time, servicing synchronised calls every 10 ms, until the loader
      // waits on the scene again.
      while (!loader->AwaitingOwner() && Clock::now() < end) {
        CheckSynchronize(std::chrono::milliseconds(10));
      }
    }
    errors.Print();
  }
  // Catches boxes from a step that left the loop through the break.
  errors.Print();
  // The handler refers to locals of this function, so it is cleared before the scene is torn down.
  scene->OnFramePresented = nullptr;
  scene.reset();
  FMerrow = nullptr;
  // Sound is removed before windows, since its clock callbacks use ws.
  InstallSoundSystem(nullptr);
  InstallWindowSystem(nullptr);

  // Failures are reported only after teardown.
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    return 1;
  }
  if (drawn < options.Frames) {
    std::fprintf(stderr, "render: the scene drew %d of %d frames\n", drawn, options.Frames);
    return 1;
  }
  if (!options.Out) {
    // drawn is at least Frames, which is at least 1, so there is no division by zero. For example,
    // 12.5 ms prints as 25.0%.
    const double ms = std::chrono::duration<double, std::milli>(busy).count() / drawn;
    std::printf("%dx%d: %d frames, %.3f ms per frame on average (%.1f%% of the 50 ms frame interval)\n",
                options.Width, options.Height, drawn, ms, ms / 50.0 * 100.0);
  }
  return 0;
}

// Returns exit code 2 for bad arguments and 1 for an output folder that cannot be made.
int Run(const std::vector<std::string>& args) {
  const std::optional<Options> options = Parse(args);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options->Out) {
    std::error_code error;
    // Succeeds quietly when the folder already exists.
    std::filesystem::create_directories(*options->Out, error);
    if (error) {
      std::fprintf(stderr, "render: %s: %s\n", options->Out->c_str(), error.message().c_str());
      return 1;
    }
  }
  return Render(*options);
}

// Registration runs during static initialisation, before main.
const bool Registered = RegisterToolCommand(
    {"render", "draw frames of the lake headless into PNG files (or time them)", &Run});

}  // namespace
