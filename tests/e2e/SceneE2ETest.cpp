// The lake scene in the real program on the test X server: what the screen shows, how it
// moves, the user's pictures changing and fading, the mouse ending the saver over the scene,
// ending it while the picture loader works, and the first bird call in OpenAL's wave-file
// output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media/BirdClips.h"
#include "media/TWave.h"
#include "platform/Registry.h"
#include "platform/SoundDevice.h"
#include "scene/WavePass.h"
#include "settings/PictureList.h"
#include "settings/Settings.h"
#include "tests/e2e/E2E.h"
#include "tests/media/BitmapBytes.h"

using namespace e2e;

namespace {

const std::string kProgram = LUMENMERE_EXE;

// The whole screen, 0xRRGGBB per pixel.
struct Shot {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
  bool RowsEqual(int32_t y, const Shot& other) const {
    return std::equal(Pixels.begin() + ptrdiff_t(y) * Width, Pixels.begin() + ptrdiff_t(y + 1) * Width,
                      other.Pixels.begin() + ptrdiff_t(y) * Width);
  }
};

Shot Screenshot() {
  Shot shot;
  xcb_connection_t* c = Connect();
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return shot;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  shot.Width = screen->width_in_pixels;
  shot.Height = screen->height_in_pixels;
  shot.Pixels.resize(size_t(shot.Width) * size_t(shot.Height));
  // In bands, to stay within the request size of the server.
  for (int32_t top = 0; top < shot.Height; top += 64) {
    const int32_t rows = std::min(64, shot.Height - top);
    auto* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, int16_t(top),
                         uint16_t(shot.Width), uint16_t(rows), ~0u),
        nullptr);
    if (!image) continue;
    const uint8_t* p = xcb_get_image_data(image);
    if (xcb_get_image_data_length(image) >= rows * shot.Width * 4) {
      for (int32_t i = 0; i < rows * shot.Width; ++i) {
        shot.Pixels[size_t(top) * size_t(shot.Width) + size_t(i)] =
            uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16;
      }
    }
    free(image);
  }
  xcb_disconnect(c);
  return shot;
}

// A settings folder of the test's own, with the values given.
class UserSettings {
 public:
  struct Values {
    std::vector<std::string> Pictures;  // BackType 3 when not empty
    std::map<std::string, int32_t> Numbers;
  };
  explicit UserSettings(const Values& values) {
    platform::FileRegistry store((Dir.Path() / "config" / "lumenmere" / "user.reg").string());
    platform::RegistryKey key(store);
    key.OpenKey(SettingsKeyPath, platform::RegistryKey::TMissing::Create);
    if (!values.Pictures.empty()) {
      key.WriteInteger("BackType", 3);
      key.WriteString("BackPic", WritePictureList(values.Pictures));
    }
    for (const auto& [name, value] : values.Numbers) key.WriteInteger(name, value);
  }
  std::map<std::string, std::string> Env() const {
    return {{"XDG_CONFIG_HOME", (Dir.Path() / "config").string()}};
  }
  const std::filesystem::path& Path() const { return Dir.Path(); }

 private:
  TempDir Dir;
};

class SceneE2ETest : public testing::Test {
 protected:
  void SetUp() override {
    if (Display().empty()) GTEST_SKIP() << "LUMENMERE_E2E_DISPLAY is not set";
    // Held for the whole test: the server resets itself whenever its last client leaves and
    // refuses connections for a moment meanwhile, which a starting program would not survive.
    Connection = std::make_unique<X>();
    ASSERT_TRUE(Connection->Ok());
    Connection->SetRootColour(0x000000);
    ASSERT_TRUE(XTool("xdotool mousemove 640 360"));
    Screen = Screenshot();
    ASSERT_GT(Screen.Width, 0);
  }

  // Waits until the scene shows something that is not the black of an empty window.
  bool WaitForScene() {
    return WaitFor([&] {
      const Shot shot = Screenshot();
      return shot.At(shot.Width / 2, shot.Height / 10) != 0 && shot.At(shot.Width / 2, shot.Height * 9 / 10) != 0;
    }, 15s);
  }

  std::unique_ptr<X> Connection;
  Shot Screen;
};

// Qt's scale factors, as desktops set them for high-density screens, change nothing on the
// screen: the saver and the preview draw in the screen's own pixels.
struct ScaleCase {
  const char* Name;
  std::map<std::string, std::string> Env;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.Name; }

class SceneE2EScaled : public SceneE2ETest, public testing::WithParamInterface<ScaleCase> {
 protected:
  std::map<std::string, std::string> Env(const UserSettings& settings) const {
    auto env = settings.Env();
    env.insert(GetParam().Env.begin(), GetParam().Env.end());
    return env;
  }
};

// The user's picture of exactly the screen's size is drawn 1:1; with one frame a cycle the
// ripple stands still, so every row of the reflection can be checked.
TEST_P(SceneE2EScaled, PictureAboveTheWaterLineAndItsReflectionBelowAtTheRightRows) {
  const int32_t w = Screen.Width, h = Screen.Height;
  TempDir pictures;
  const std::filesystem::path picture = pictures.Path() / "rows.bmp";
  WriteBitmapFile(picture, w, h, [](int32_t, int32_t y) { return RowColour(y); });
  UserSettings settings({{picture.string()}, {{"FrameCount", 1}, {"WaveStartY", 40}, {"WaveSize", 30}}});
  Process saver({kProgram, "/s"}, Env(settings));
  ASSERT_TRUE(WaitForScene()) << saver.Stderr();
  std::this_thread::sleep_for(300ms);
  const Shot shot = Screenshot();
  const int32_t waterLine = h * 40 / 100;

  for (int32_t y = 0; y < waterLine; ++y) {
    for (int32_t x : {0, w / 2, w - 1}) {
      ASSERT_EQ(RowOf(shot.At(x, y)), h - waterLine + y) << "row " << y << " column " << x;
    }
  }
  // The reflection: every pass of a frame replayed on row numbers (with one frame a cycle
  // the counter stays 0, so every frame is this one).
  std::vector<int32_t> water(size_t(h), -1);
  for (int32_t i = 0; i <= h; ++i) {
    const wave::Pass pass = wave::ComputePass(i, w, h, 1, 30, waterLine, 0.0);
    const TRect& s = pass.Source;
    if (s.Top < 0 || s.Top >= s.Bottom || s.Bottom > h || pass.Y < 0 || pass.Y + s.Height() > h) continue;
    for (int32_t k = 0; k < s.Height(); ++k) water[size_t(pass.Y + k)] = h - 1 - (s.Top + k);
  }
  int checked = 0;
  for (int32_t y = waterLine; y < h; ++y) {
    if (water[size_t(y)] < 0) continue;
    ++checked;
    for (int32_t x : {0, w / 2, w - 1}) {
      ASSERT_EQ(RowOf(shot.At(x, y)), water[size_t(y)]) << "row " << y << " column " << x;
    }
  }
  EXPECT_GT(checked, (h - waterLine) * 3 / 4);
  // Right below the line the reflection starts with the picture's bottom rows.
  EXPECT_GT(RowOf(shot.At(w / 2, waterLine)), h - 40);

  ASSERT_TRUE(XTool("xdotool key space"));
  EXPECT_EQ(saver.WaitExit(10s), 0);
}

// The preview fills its host window with a picture of the host's size drawn 1:1 above the
// water line, however Qt scales.
TEST_P(SceneE2EScaled, PreviewShowsThePictureRowsAtItsHostsPixelSize) {
  const int32_t left = 100, top = 100, w = 320, h = 200;
  const uint32_t host = Connection->MakeWindow(left, top, w, h, 0x00FF00);
  TempDir pictures;
  const std::filesystem::path picture = pictures.Path() / "rows.bmp";
  WriteBitmapFile(picture, w, h, [](int32_t, int32_t y) { return RowColour(y); });
  UserSettings settings({{picture.string()}, {{"WaveStartY", 40}}});
  Process preview({kProgram, "/p", std::to_string(host)}, Env(settings));
  Shot shot;
  ASSERT_TRUE(WaitFor([&] {
    shot = Screenshot();
    return RowOf(shot.At(left, top)) >= 0 && shot.At(left + w - 1, top + h - 1) != 0x00FF00;
  }, 15s)) << preview.Stderr();
  const int32_t waterLine = h * 40 / 100;
  for (int32_t y = 0; y < waterLine; ++y) {
    for (int32_t x : {0, 1, w / 2 + 1, w - 1}) {
      ASSERT_EQ(RowOf(shot.At(left + x, top + y)), h - waterLine + y) << "row " << y << " column " << x;
    }
  }
  // Nothing outside the host window.
  EXPECT_EQ(shot.At(left + w, top + h), 0u);
  preview.Terminate();
  EXPECT_TRUE(preview.WaitExit(10s).has_value());
  Connection->DestroyWindow(host);
}

// Movement counts in the screen's pixels, odd ones too: from (640, 360) to (645, 365) keeps
// the saver, one more pixel ends it.
TEST_P(SceneE2EScaled, TheSixthPixelOfMovementEndsTheSaver) {
  UserSettings settings({});
  Process saver({kProgram, "/s"}, Env(settings));
  ASSERT_TRUE(WaitForScene()) << saver.Stderr();
  ASSERT_TRUE(XTool("xdotool mousemove_relative -- 5 5"));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(saver.Running());
  ASSERT_TRUE(XTool("xdotool mousemove_relative -- 1 0"));
  EXPECT_EQ(saver.WaitExit(10s), 0) << saver.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Scales, SceneE2EScaled,
                         testing::Values(ScaleCase{"Unscaled", {}},
                                         ScaleCase{"ScaleFactor2", {{"QT_SCALE_FACTOR", "2"}}},
                                         ScaleCase{"ScaleFactor1_5", {{"QT_SCALE_FACTOR", "1.5"}}},
                                         ScaleCase{"ScreenScaleFactors2", {{"QT_SCREEN_SCALE_FACTORS", "2"}}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SceneE2ETest, FramesAFewApartDifferBelowTheWaterLineOnly) {
  UserSettings settings({});
  Process saver({kProgram, "/s"}, settings.Env());
  ASSERT_TRUE(WaitForScene()) << saver.Stderr();
  const Shot first = Screenshot();
  std::this_thread::sleep_for(170ms);  // three or four frames of the 50 ms timer
  const Shot second = Screenshot();
  const int32_t waterLine = first.Height * 40 / 100;
  for (int32_t y = 0; y < waterLine; ++y) ASSERT_TRUE(first.RowsEqual(y, second)) << "row " << y;
  int changed = 0;
  for (int32_t y = waterLine; y < first.Height; ++y) changed += !first.RowsEqual(y, second);
  EXPECT_GT(changed, (first.Height - waterLine) / 4);
  // The band shows the stored picture, not an empty window.
  int coloured = 0;
  for (int32_t y = 0; y < waterLine; y += 8) coloured += first.At(first.Width / 3, y) != 0;
  EXPECT_GT(coloured, waterLine / 8 - 2);
  ASSERT_TRUE(XTool("xdotool key space"));
  EXPECT_EQ(saver.WaitExit(10s), 0);
}

TEST_F(SceneE2ETest, MouseOverTheSceneStillEndsTheSaver) {
  {
    UserSettings settings({});
    Process saver({kProgram, "/s"}, settings.Env());
    ASSERT_TRUE(WaitForScene()) << saver.Stderr();
    ASSERT_TRUE(XTool("xdotool mousemove_relative -- 5 5"));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(saver.Running());
    ASSERT_TRUE(XTool("xdotool mousemove_relative -- 1 0"));  // 6 pixels from the start
    EXPECT_EQ(saver.WaitExit(10s), 0) << saver.Stderr();
  }
  {
    ASSERT_TRUE(XTool("xdotool mousemove 640 360"));
    UserSettings settings({});
    Process saver({kProgram, "/s"}, settings.Env());
    ASSERT_TRUE(WaitForScene()) << saver.Stderr();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(saver.Running());
    ASSERT_TRUE(XTool("xdotool click 1"));  // a button pressed on the scene
    EXPECT_EQ(saver.WaitExit(10s), 0) << saver.Stderr();
  }
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

TEST_F(SceneE2ETest, UserPicturesChangeAfterTheIntervalAboveAndBelowTheWaterLine) {
  const uint32_t red = 0xD02828, blue = 0x2848D0;
  TempDir pictures;
  const std::filesystem::path first = pictures.Path() / "first.bmp";
  const std::filesystem::path second = pictures.Path() / "second.bmp";
  WriteBitmapFile(first, 320, 200, [&](int32_t, int32_t) { return red; });
  WriteBitmapFile(second, 320, 200, [&](int32_t, int32_t) { return blue; });
  UserSettings settings({{first.string(), second.string()}, {{"BackInterval", 5}}});
  Process saver({kProgram, "/s"}, settings.Env());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForScene()) << saver.Stderr();
  const int32_t band = Screen.Height / 5, reflection = Screen.Height * 4 / 5;

  Shot shot = Screenshot();
  EXPECT_TRUE(Near(shot.At(Screen.Width / 2, band), red, 8)) << std::hex << shot.At(Screen.Width / 2, band);
  EXPECT_TRUE(Near(shot.At(Screen.Width / 2, reflection), red, 8)) << std::hex << shot.At(Screen.Width / 2, reflection);

  // The second picture after the first interval and its fade, in both places.
  const bool changed = WaitFor([&] {
    shot = Screenshot();
    return Near(shot.At(Screen.Width / 2, band), blue, 8) && Near(shot.At(Screen.Width / 2, reflection), blue, 8);
  }, 15s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(changed) << std::hex << shot.At(Screen.Width / 2, band) << " " << shot.At(Screen.Width / 2, reflection);
  EXPECT_GT(seconds, 4.5);
  for (int32_t x : {0, Screen.Width / 4, Screen.Width - 1}) {
    EXPECT_TRUE(Near(shot.At(x, band), blue, 8));
    EXPECT_TRUE(Near(shot.At(x, reflection), blue, 8));
  }
  ASSERT_TRUE(XTool("xdotool key space"));
  EXPECT_EQ(saver.WaitExit(10s), 0);
}

// Plain red and plain blue changing every five seconds: the first change is a cut (the
// loader fades its first picture over itself), the second, back to red, shows the colours of
// the cross-fade's steps between, above the water line and in the reflection.
TEST_F(SceneE2ETest, TheCrossFadeShowsColoursBetweenTheTwoPictures) {
  const uint32_t red = 0xFF0000, blue = 0x0000FF;
  TempDir pictures;
  const std::filesystem::path first = pictures.Path() / "red.bmp";
  const std::filesystem::path second = pictures.Path() / "blue.bmp";
  WriteBitmapFile(first, 64, 48, [&](int32_t, int32_t) { return red; });
  WriteBitmapFile(second, 64, 48, [&](int32_t, int32_t) { return blue; });
  UserSettings settings({{first.string(), second.string()}, {{"BackInterval", 5}}});
  Process saver({kProgram, "/s"}, settings.Env());
  ASSERT_TRUE(WaitForScene()) << saver.Stderr();
  const int16_t x = int16_t(Screen.Width / 2);
  const int16_t band = int16_t(Screen.Height / 5), reflection = int16_t(Screen.Height * 4 / 5);
  ASSERT_TRUE(WaitFor([&] { return Connection->Pixel(x, band) == blue; }, 15s)) << "no change to blue";

  // Between: both red and blue well away from either end.
  auto between = [](uint32_t c) {
    const uint32_t r = c >> 16 & 0xFF, b = c & 0xFF;
    return r > 16 && r < 240 && b > 16 && b < 240;
  };
  std::set<uint32_t> bandColours, reflectionColours;
  const bool back = WaitFor([&] {
    const std::optional<uint32_t> up = Connection->Pixel(x, band);
    const std::optional<uint32_t> down = Connection->Pixel(x, reflection);
    if (up && between(*up)) bandColours.insert(*up);
    if (down && between(*down)) reflectionColours.insert(*down);
    return up == red || up == 0xFE0000;  // the last step is within a level of red
  }, 15s);
  EXPECT_TRUE(back) << "no change back to red";
  // Ten steps at 20 frames a second; the screen is read every 20 ms or so.
  EXPECT_GE(bandColours.size(), 3u);
  EXPECT_GE(reflectionColours.size(), 3u);
  ASSERT_TRUE(XTool("xdotool key space"));
  EXPECT_EQ(saver.WaitExit(10s), 0);
}

// ---- ending while the picture loader works ---------------------------------------------------

// When a run is ended. The rotation tick comes one second after the scene was made, which is
// some 50 to 100 ms before its first frame is seen, so about 900 to 950 ms after that frame;
// the large picture then takes a few hundred milliseconds to load before its fade begins.
enum class Moment { AfterTick, DuringLoad, DuringFade };

std::string NameOf(Moment moment) {
  switch (moment) {
    case Moment::AfterTick:
      return "AfterTick";
    case Moment::DuringLoad:
      return "DuringLoad";
    case Moment::DuringFade:
      return "DuringFade";
  }
  return "";
}

void PrintTo(Moment moment, std::ostream* out) { *out << NameOf(moment); }

// The k-th delay of a moment, spread over its stretch of time: after the first frame for the
// tick and the load, after the fade's first step was seen for the fade.
std::chrono::milliseconds DelayOf(Moment moment, int k) {
  const int step = k % 10;
  switch (moment) {
    case Moment::AfterTick:
      return std::chrono::milliseconds(900 + 12 * step);
    case Moment::DuringLoad:
      return std::chrono::milliseconds(1030 + 15 * step);
    case Moment::DuringFade:
      return std::chrono::milliseconds(45 * step);
  }
  return {};
}

// A small start picture and a large one that takes a while to load, changing every second.
class LoaderAtWork {
 public:
  static constexpr uint32_t Start = 0x00C000, Large = 0xC000C0;
  LoaderAtWork()
      : Store(UserSettings::Values{{Picture("start.bmp", 64, 48, Start), Picture("large.bmp", 2400, 1800, Large)},
                                   {{"BackInterval", 1}}}) {}
  std::map<std::string, std::string> Env() const { return Store.Env(); }

 private:
  std::string Picture(const std::string& name, int32_t w, int32_t h, uint32_t colour) {
    WriteBitmapFile(Pictures.Path() / name, w, h, [colour](int32_t, int32_t) { return colour; });
    return (Pictures.Path() / name).string();
  }
  TempDir Pictures;
  UserSettings Store;
};

// Runs one saver until the moment, ends it with `end` and waits for its exit. `px`, `py`: a
// point of the picture band on screen. Nothing when the scene never showed (the run ended
// nothing: a start that failed is another matter than the ending tested here).
std::optional<std::optional<int>> RunAndEnd(X& x, Process& saver, int16_t px, int16_t py, Moment moment,
                                            std::chrono::milliseconds delay, const std::function<void()>& end) {
  const bool shown =
      WaitFor([&] { return x.Pixel(px, py) == LoaderAtWork::Start || !saver.Running(); }, 15s) && saver.Running();
  if (shown) {
    const auto first = std::chrono::steady_clock::now();
    if (moment == Moment::DuringFade) {
      WaitFor([&] { return x.Pixel(px, py) != LoaderAtWork::Start; }, 10s);
      std::this_thread::sleep_for(delay);
    } else {
      std::this_thread::sleep_until(first + delay);
    }
  }
  end();
  const std::optional<int> status = saver.WaitExit(20s);
  if (!shown) return std::nullopt;
  return status;
}

std::string Describe(Moment moment, std::chrono::milliseconds delay, std::optional<int> status, Process& saver) {
  return NameOf(moment) + ", delay " + std::to_string(delay.count()) + " ms: status " +
         (status ? std::to_string(*status) : std::string("none (still running)")) + " " + saver.Stderr();
}

class EndingE2ETest : public SceneE2ETest, public testing::WithParamInterface<Moment> {};

// A preview is ended as a control panel ends it: its window goes. Fifty runs, six side by
// side, each in a window of its own.
TEST_P(EndingE2ETest, PreviewsEndedWhileThePictureLoaderWorksEndWithStatusZero) {
  const Moment moment = GetParam();
  const LoaderAtWork pictures;
  constexpr int kRuns = 50;
  std::mutex lock;
  int next = 0;
  int unstarted = 0;
  std::vector<std::string> failures;
  auto slot = [&](int16_t left, int16_t top) {
    X x;
    for (;;) {
      int k;
      {
        std::lock_guard<std::mutex> guard(lock);
        if (next == kRuns || failures.size() > 3) return;
        k = next++;
      }
      for (int attempt = 1;; ++attempt) {
        const uint32_t parent = x.MakeWindow(left, top, 320, 240, 0x000000);
        Process preview({kProgram, "/p", std::to_string(parent)}, pictures.Env());
        const auto status = RunAndEnd(x, preview, int16_t(left + 160), int16_t(top + 20), moment,
                                      DelayOf(moment, k), [&] { x.DestroyWindow(parent); });
        std::lock_guard<std::mutex> guard(lock);
        if (!status && attempt < 3) {
          ++unstarted;
          continue;
        }
        if (!status) {
          failures.push_back("never shown: " + preview.Stderr());
        } else if (*status != 0) {
          failures.push_back(Describe(moment, DelayOf(moment, k), *status, preview));
        }
        break;
      }
    }
  };
  std::vector<std::thread> slots;
  for (int k = 0; k < 6; ++k) slots.emplace_back(slot, int16_t(20 + 420 * (k % 3)), int16_t(20 + 350 * (k / 3)));
  for (std::thread& t : slots) t.join();
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  RecordProperty("unstarted", unstarted);
}

// The full-screen saver ended by a key, a few times.
TEST_P(EndingE2ETest, FullScreenEndedByAKeyWhileThePictureLoaderWorksEndsWithStatusZero) {
  const Moment moment = GetParam();
  const LoaderAtWork pictures;
  for (int k = 0; k < 3; ++k) {
    const std::chrono::milliseconds delay = DelayOf(moment, 3 * k);
    for (int attempt = 1;; ++attempt) {
      Process saver({kProgram, "/s"}, pictures.Env());
      const auto status = RunAndEnd(*Connection, saver, int16_t(Screen.Width / 2), int16_t(Screen.Height / 10),
                                    moment, delay, [] { XTool("xdotool key space"); });
      if (!status && attempt < 3) continue;
      ASSERT_TRUE(status) << "never shown: " << saver.Stderr();
      EXPECT_EQ(*status, 0) << Describe(moment, delay, *status, saver);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, EndingE2ETest,
                         testing::Values(Moment::AfterTick, Moment::DuringLoad, Moment::DuringFade),
                         [](const testing::TestParamInfo<Moment>& info) { return NameOf(info.param); });

// ---- the first bird call ---------------------------------------------------------------------

// A clip's samples as doubles at `rate` (linear interpolation), 16-bit scale.
std::vector<double> ClipAt(const TWave& clip, uint32_t rate) {
  platform::SoundFormat format;
  if (!clip.ParsedFormat(format)) return {};
  std::vector<double> own;
  const auto& d = clip.Data();
  if (format.BitsPerSample == 8) {
    for (uint8_t v : d) own.push_back((int(v) - 128) * 256.0);
  } else {
    for (size_t i = 0; i + 1 < d.size(); i += 2) own.push_back(int16_t(d[i] | (d[i + 1] << 8)));
  }
  std::vector<double> out;
  const double step = double(format.SamplesPerSec) / rate;
  for (double t = 0; t + 1 < double(own.size()); t += step) {
    const size_t k = size_t(t);
    out.push_back(own[k] + (own[k + 1] - own[k]) * (t - double(k)));
  }
  return out;
}

// The best normalised correlation of the clip with the output, the clip starting up to half
// a second before the first audible sample (a call may begin softly) or just after it.
double BestMatch(const std::vector<double>& output, size_t onset, const std::vector<double>& clip) {
  auto correlation = [&](size_t offset) {
    double dot = 0, energy = 0, clipEnergy = 0;
    for (size_t k = 0; k < clip.size(); k += 2) {
      dot += output[offset + k] * clip[k];
      energy += output[offset + k] * output[offset + k];
      clipEnergy += clip[k] * clip[k];
    }
    return energy > 0 && clipEnergy > 0 ? dot / std::sqrt(energy * clipEnergy) : 0.0;
  };
  const size_t from = onset > 11025 ? onset - 11025 : 0;
  const size_t to = std::min(onset + 1500, output.size() - std::min(output.size(), clip.size()));
  double best = 0;
  size_t bestOffset = from;
  for (size_t offset = from; offset <= to; offset += 4) {
    const double c = correlation(offset);
    if (c > best) {
      best = c;
      bestOffset = offset;
    }
  }
  for (size_t offset = bestOffset > 4 ? bestOffset - 4 : 0; offset <= std::min(bestOffset + 4, to); ++offset) {
    best = std::max(best, correlation(offset));
  }
  return best;
}

TEST_F(SceneE2ETest, FirstBirdCallIsHeardAboutFiveSecondsAfterTheStart) {
  TempDir audio;
  const std::filesystem::path output = audio.Path() / "mix.wav";
  const std::filesystem::path config = audio.Path() / "alsoft.conf";
  std::ofstream(config) << "[general]\ndrivers=wave\nfrequency=22050\nchannels=mono\nsample-type=int16\n"
                        << "[wave]\nfile=" << output.string() << "\n";
  UserSettings settings({});
  auto env = settings.Env();
  env["ALSOFT_CONF"] = config.string();
  Process saver({kProgram, "/s"}, env);
  ASSERT_TRUE(WaitForScene()) << saver.Stderr();
  std::this_thread::sleep_for(9s);  // the first call and its whole length
  ASSERT_TRUE(XTool("xdotool key space"));
  EXPECT_EQ(saver.WaitExit(10s), 0);
  if (!std::filesystem::exists(output)) GTEST_SKIP() << "OpenAL wrote no wave file";

  // The file is the mix from the moment the device opened, with the scene: its header may
  // not be finished, since the saver ends without closing the device, so read the samples
  // after the "data" chunk's header up to the end of the file.
  const std::string bytes = ReadFile(output);
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  std::vector<double> mixed;
  for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    mixed.push_back(int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
  }
  size_t onset = 0;
  while (onset < mixed.size() && std::abs(mixed[onset]) < 300) ++onset;
  ASSERT_LT(onset, mixed.size()) << "no bird call in " << mixed.size() / 22050.0 << " s of output";
  const double seconds = double(onset) / 22050;
  EXPECT_GT(seconds, 4.6);
  EXPECT_LT(seconds, 6.0);

  double best = 0;
  int bestClip = -1;
  for (size_t k = 0; k < StoredBirdClips().size(); ++k) {
    TWave clip;
    clip.LoadFromStoredData(StoredBirdClips()[k]);
    const std::vector<double> samples = ClipAt(clip, 22050);
    if (onset + samples.size() > mixed.size() + 1500) continue;  // cut off by the end
    const double match = BestMatch(mixed, onset, samples);
    if (match > best) {
      best = match;
      bestClip = int(k);
    }
  }
  RecordProperty("clip", bestClip);
  RecordProperty("match", std::to_string(best));
  // A wrong clip correlates at about 0.2; resampling by the mixer costs a little.
  EXPECT_GT(best, 0.6) << "the sound at " << seconds << " s is none of the six clips";
}

}  // namespace
