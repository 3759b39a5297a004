// The real lumenmere on the test X server, driven by real X input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/E2E.h"
#include "tests/e2e/RefusingDisplay.h"

using namespace e2e;
using namespace std::chrono_literals;

namespace {

const std::string kProgram = LUMENMERE_EXE;

class HostE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMENMERE_NEED_DISPLAY();
    x = std::make_unique<X>();
    ASSERT_TRUE(x->Ok());
    x->SetRootColour(kMagenta);
    ASSERT_TRUE(WaitFor([&] { return x->Pixel(5, 5) == kMagenta; }, 5s));
    ASSERT_TRUE(XTool("xdotool mousemove 640 360"));
  }
  void TearDown() override {
    if (x) x->SetRootColour(0);
  }

  // Waits until the full-screen saver shows and covers the screen.
  void WaitForSaver(Process& saver) {
    ASSERT_TRUE(WaitFor([&] { return !WindowsTitled("Screen Saver").empty() || !saver.Running(); }, kStartLimit))
        << "no saver window";
    ASSERT_TRUE(saver.Running()) << saver.Stderr();
    EXPECT_TRUE(WaitFor([&] { return Drawn(5, 5) && Drawn(1274, 714); }, kStartLimit))
        << "the saver does not cover the screen";
    std::this_thread::sleep_for(300ms);  // let the activation settle before the input starts
  }

  bool Drawn(int16_t px, int16_t py) {
    const auto colour = x->Pixel(px, py);
    return colour && *colour != kMagenta && *colour != kGreen;
  }

  std::unique_ptr<X> x;
};

TEST_F(HostE2E, SaverStaysAfterAFivePixelMoveAndEndsAfterSix) {
  Process saver({kProgram, "/s"});
  WaitForSaver(saver);
  ASSERT_TRUE(XTool("xdotool mousemove_relative -- 5 5"));
  EXPECT_FALSE(saver.WaitExit(1s).has_value()) << "ended after 5 pixels";
  ASSERT_TRUE(XTool("xdotool mousemove_relative -- 1 0"));
  EXPECT_EQ(saver.WaitExit(kEndLimit), 0) << saver.Stderr();
  EXPECT_EQ(saver.Stderr(), "");
}

// The user's first movement counts: one jump of more than five pixels ends the saver.
TEST_F(HostE2E, OneJumpOfTheMouseEndsTheSaverWhenItIsLongerThanFivePixels) {
  struct Case {
    const char* To;
    bool Ends;
  };
  for (const Case& c : {Case{"205 205", false}, Case{"210 210", true}}) {
    SCOPED_TRACE(c.To);
    ASSERT_TRUE(XTool("xdotool mousemove 200 200"));
    Process saver({kProgram, "/s"});
    WaitForSaver(saver);
    ASSERT_TRUE(XTool(std::string("xdotool mousemove ") + c.To));
    if (c.Ends) {
      EXPECT_EQ(saver.WaitExit(kEndLimit), 0) << saver.Stderr();
    } else {
      EXPECT_FALSE(saver.WaitExit(1500ms).has_value()) << "ended after 5 pixels";
    }
  }
}

TEST_F(HostE2E, SaverEndsOnAKeyPress) {
  Process saver({kProgram, "/s"});
  WaitForSaver(saver);
  ASSERT_TRUE(XTool("xdotool key space"));
  EXPECT_EQ(saver.WaitExit(kEndLimit), 0) << saver.Stderr();
}

TEST_F(HostE2E, ASecondSaverEndsAtOnceWhileTheFirstRuns) {
  Process first({kProgram, "/s"});
  WaitForSaver(first);
  Process second({kProgram, "/s"});
  EXPECT_EQ(second.WaitExit(kEndLimit), 0) << second.Stderr();
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(WindowsTitled("Screen Saver").size(), 1u);
  ASSERT_TRUE(XTool("xdotool key Escape"));
  EXPECT_EQ(first.WaitExit(kEndLimit), 0) << first.Stderr();
}

// The saver window can be found from its creation on. The first saver's start routine is
// held up opening its sound output, a pipe nobody reads yet, while a second saver starts:
// the second must end at once and leave the first alone.
TEST_F(HostE2E, ASecondSaverStartedWhileTheFirstOneStartsEndsAtOnce) {
  TempDir audio;
  const std::filesystem::path pipe = audio.Path() / "mix.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::filesystem::path config = audio.Path() / "alsoft.conf";
  std::ofstream(config) << "[general]\ndrivers=wave\n[wave]\nfile=" << pipe.string() << "\n";
  std::optional<std::jthread> reader;  // joined after the first saver is gone
  Process first({kProgram, "/s"}, {{"ALSOFT_CONF", config.string()}});
  // The main thread waits in the kernel for a reader of the pipe: the start routine runs.
  ASSERT_TRUE(WaitFor([&] { return ReadFile("/proc/" + std::to_string(first.Id()) + "/wchan") == "wait_for_partner"; },
                      kStartLimit))
      << "the first saver never waited to open its sound output " << first.Stderr();
  Process second({kProgram, "/s"});
  EXPECT_EQ(second.WaitExit(kEndLimit), 0) << "the second saver did not find the first";
  // Let the first one go on: read its sound until it ends.
  reader.emplace([path = pipe] {
    const int fd = open(path.c_str(), O_RDONLY);
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  });
  WaitForSaver(first);
  EXPECT_EQ(WindowsTitled("Screen Saver").size(), 1u);
  ASSERT_TRUE(XTool("xdotool key space"));
  EXPECT_EQ(first.WaitExit(kEndLimit), 0) << first.Stderr();
}

TEST_F(HostE2E, PreviewDrawsInsideTheRootWindowAndIgnoresInput) {
  Process preview({kProgram, "/p", std::to_string(x->Root())});
  ASSERT_TRUE(WaitFor([&] { return (Drawn(2, 2) && Drawn(1277, 717)) || !preview.Running(); }, kStartLimit))
      << "nothing drawn";
  ASSERT_TRUE(preview.Running()) << preview.Stderr();
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(XTool("xdotool key space"));
  ASSERT_TRUE(XTool("xdotool key Escape"));
  ASSERT_TRUE(XTool("xdotool mousemove_relative -- 80 60 click 1"));
  EXPECT_FALSE(preview.WaitExit(1500ms).has_value()) << "the preview ended on input";
  preview.Terminate();
  EXPECT_TRUE(preview.WaitExit(kEndLimit).has_value());
}

TEST_F(HostE2E, PreviewFillsItsHostWindowAndEndsWhenThatGoes) {
  const uint32_t host = x->MakeWindow(100, 100, 300, 200, kGreen);
  ASSERT_TRUE(WaitFor([&] { return x->Pixel(250, 200) == kGreen; }, 5s));
  Process preview({kProgram, "/p", std::to_string(host)});
  // Drawn over the host window's whole area, and nothing outside it.
  ASSERT_TRUE(WaitFor([&] { return (Drawn(100, 100) && Drawn(399, 299)) || !preview.Running(); },
                      kStartLimit))
      << "nothing drawn inside the host window";
  ASSERT_TRUE(preview.Running()) << preview.Stderr();
  EXPECT_EQ(x->Pixel(99, 99), kMagenta);
  EXPECT_EQ(x->Pixel(400, 300), kMagenta);
  x->DestroyWindow(host);
  EXPECT_EQ(preview.WaitExit(kEndLimit), 0) << preview.Stderr();
  EXPECT_EQ(preview.Stderr(), "");
}

TEST_F(HostE2E, PreviewWithoutAWindowArgumentEndsWithTheConversionError) {
  Process preview({kProgram, "/p:4242"});
  EXPECT_EQ(preview.WaitExit(kEndLimit), 1);
  EXPECT_EQ(preview.Stderr(), "lumenmere: EConvertError: '' is not a valid integer value\n");
  EXPECT_TRUE(WindowsTitled("Preview").empty());
}

TEST_F(HostE2E, SaverOnADamagedSettingsFileRunsOnTheDefaultsAndSaysSo) {
  TempDir config;
  const std::filesystem::path file = config.Path() / "lumenmere" / "user.reg";
  std::filesystem::create_directories(file.parent_path());
  const std::string broken = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x]\n\"a\"=dword:\n";
  std::ofstream(file, std::ios::binary) << broken;
  Process saver({kProgram, "/s"}, {{"XDG_CONFIG_HOME", config.Path().string()}});
  WaitForSaver(saver);
  ASSERT_TRUE(XTool("xdotool key space"));
  EXPECT_EQ(saver.WaitExit(kEndLimit), 0) << saver.Stderr();
  const std::string err = saver.Stderr();
  const std::string start = "lumenmere: The settings file \"" + file.string() + "\" cannot be read: line 4: ";
  EXPECT_EQ(err.rfind(start, 0), 0u) << err;
  EXPECT_TRUE(err.ends_with("; the default settings are used\n")) << err;
  EXPECT_EQ(ReadFile(file), broken);
}

// The saver's first connection is its own, held while Qt makes its one: connections 1, 3, 5...
// are the saver's, 2, 4, 6... Qt's.
struct RefusalCase {
  const char* Name;
  std::function<bool(int)> Refused;
  bool Starts;  // when not, the display refuses every try and the saver says so
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.Name; }

class HostE2ERefusedConnection : public HostE2E, public testing::WithParamInterface<RefusalCase> {};

TEST_P(HostE2ERefusedConnection, IsTriedAgainAndNeverAborts) {
  const RefusalCase& c = GetParam();
  RefusingDisplay display(c.Refused, Display());
  ASSERT_TRUE(display.Ok());
  Process saver({kProgram, "/s"}, {{"DISPLAY", display.Name()}});
  if (c.Starts) {
    WaitForSaver(saver);
    ASSERT_TRUE(XTool("xdotool key space"));
    EXPECT_EQ(saver.WaitExit(kEndLimit), 0) << saver.Stderr();
    EXPECT_EQ(saver.Stderr(), "");
  } else {
    EXPECT_EQ(saver.WaitExit(kEndLimit), 1);
    EXPECT_EQ(saver.Stderr(), "lumenmere: Exception: Cannot open the X display \"" + display.Name() + "\"\n");
    EXPECT_TRUE(WindowsTitled("Screen Saver").empty());
  }
  // The refused one and at least one more.
  EXPECT_GE(display.Connections(), c.Starts ? 4 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    Connections, HostE2ERefusedConnection,
    testing::Values(RefusalCase{"QtsFirstTry", [](int n) { return n == 2; }, true},
                    RefusalCase{"FirstThreeTries", [](int n) { return n <= 3; }, true},
                    RefusalCase{"EveryTryOfQt", [](int n) { return n % 2 == 0; }, false},
                    RefusalCase{"EveryTry", [](int) { return true; }, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Under a window manager the saver still covers the whole screen, its panel included, and
// stays above the panel when that raises itself.
TEST_F(HostE2E, UnderAWindowManagerTheSaverCoversThePanel) {
  // The panel is there first: the window manager takes in the windows it finds at its start.
  const uint32_t panel = x->MakePanel(40, kGreen);
  ASSERT_TRUE(WaitFor([&] { return x->Pixel(640, 20) == kGreen; }, 5s)) << "the panel does not show";
  const std::string fluxbox = "/usr/bin/fluxbox";
  ASSERT_TRUE(std::filesystem::exists(fluxbox)) << "fluxbox is not installed (tools/install-deps.sh)";
  TempDir home;  // the window manager writes its settings there
  // Its style would set a wallpaper through a helper that leaves a message window on the
  // screen when it cannot: the desktop's colour stays.
  std::filesystem::create_directories(home.Path() / ".fluxbox");
  std::ofstream(home.Path() / ".fluxbox" / "overlay") << "background: none\n";
  Process manager({fluxbox}, {{"HOME", home.Path().string()}});
  ASSERT_TRUE(WaitFor([&] { return (x->WindowManagerRuns() && x->Framed(panel)) || !manager.Running(); },
                      kStartLimit));
  ASSERT_TRUE(manager.Running()) << manager.Stderr();
  ASSERT_TRUE(WaitFor([&] { return x->Pixel(640, 20) == kGreen; }, 5s)) << "the panel does not show";
  Process saver({kProgram, "/s"});
  WaitForSaver(saver);
  EXPECT_TRUE(Drawn(640, 20)) << "the panel stays above the saver";
  x->RaiseWindow(panel);
  std::this_thread::sleep_for(500ms);  // time for the window manager to restack, if it would
  EXPECT_TRUE(Drawn(640, 20)) << "the panel came above the saver";
  EXPECT_TRUE(Drawn(5, 5) && Drawn(1274, 714));
  ASSERT_TRUE(XTool("xdotool key space"));
  EXPECT_EQ(saver.WaitExit(kEndLimit), 0) << saver.Stderr();
  x->DestroyWindow(panel);
}

TEST(HostE2EWithoutDisplay, ChangePasswordSaysThereIsNoneAndOpensNoWindow) {
  // Needs no display: the password role never opens one.
  Process change({kProgram, "/a", "4242"});
  EXPECT_EQ(change.WaitExit(kEndLimit), 0) << change.Stderr();
  EXPECT_EQ(change.Stdout(), "There is no screen saver password to change on this system.\n");
  EXPECT_EQ(change.Stderr(), "");
}

}  // namespace
