// The host role on the test X server: inside a window another program hands over, through
// the installed XSecureLock module, and under the real xscreensaver daemon.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/e2e/E2E.h"

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = LUMENMERE_EXE;

std::string Hex(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", id);
  return text;
}

// A process that exists and has not ended (an ended child of another program may stay a
// zombie until that program reaps it).
bool Alive(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The live processes running the given executable.
std::vector<pid_t> ProcessesOf(const fs::path& executable) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (fs::read_symlink(entry.path() / "exe", ignored) == executable && Alive(std::stoi(name))) {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

// The build installed into a fresh folder that every user may read, once for all tests.
const fs::path& InstalledTree() {
  static TempDir dir;
  static const bool installed = [] {
    chmod(dir.Path().c_str(), 0755);
    const std::string command = std::string(CMAKE_COMMAND) + " --install " + LUMENMERE_BUILD_DIR +
                                " --prefix " + dir.Path().string() + " >/dev/null";
    return std::system(command.c_str()) == 0;
  }();
  EXPECT_TRUE(installed);
  return dir.Path();
}

// A colour's strongest channel, when it clearly stands out: 'r', 'g', 'b', or 0.
char Dominant(std::optional<uint32_t> rgb) {
  if (!rgb) return 0;
  const int r = int(*rgb >> 16 & 0xFF), g = int(*rgb >> 8 & 0xFF), b = int(*rgb & 0xFF);
  if (r > 180 && g < 80 && b < 80) return 'r';
  if (g > 180 && r < 80 && b < 80) return 'g';
  if (b > 180 && r < 80 && g < 80) return 'b';
  return 0;
}

class ScreenSaverHostsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMENMERE_NEED_DISPLAY();
    x = std::make_unique<X>();
    ASSERT_TRUE(x->Ok());
    x->SetRootColour(kMagenta);
    ASSERT_TRUE(WaitFor([&] { return x->Pixel(5, 5) == kMagenta; }, 5s));
  }
  void TearDown() override {
    if (x) x->SetRootColour(0);
  }

  // A desktop of three colours on the 1280 x 720 screen: the left half red, the right half
  // green above and blue below.
  void PaintDesktopPattern() {
    x->MakeWindow(0, 0, 640, 720, 0xFF0000);
    x->MakeWindow(640, 0, 640, 360, 0x00FF00);
    x->MakeWindow(640, 360, 640, 360, 0x0000FF);
    ASSERT_TRUE(WaitFor([&] { return Dominant(x->Pixel(1100, 650)) == 'b'; }, 5s));
  }
  // The lake made of that desktop, with the water line at 40 percent (288 rows down): the
  // band above shows the desktop's lowest rows (red, blue), the reflection below shows it
  // upside down (red on the left; blue, then green further down on the right).
  bool ShowsTheDesktopPattern() {
    return Dominant(x->Pixel(100, 100)) == 'r' && Dominant(x->Pixel(1100, 100)) == 'b' &&
           Dominant(x->Pixel(100, 650)) == 'r' && Dominant(x->Pixel(1100, 350)) == 'b' &&
           Dominant(x->Pixel(1100, 650)) == 'g';
  }

  // Neither the desktop nor the host's window nor black: the lake.
  bool Drawn(int16_t px, int16_t py) {
    const auto colour = x->Pixel(px, py);
    return colour && *colour != kMagenta && *colour != kGreen && *colour != 0;
  }

  std::unique_ptr<X> x;
};

// XSecureLock's way: it makes the window, names it in XSCREENSAVER_WINDOW and starts the module.
TEST_F(ScreenSaverHostsE2E, XSecureLockModuleDrawsInItsWindowKeepsRunningOnSigusr1AndEndsOnSigterm) {
  const fs::path module = InstalledTree() / "libexec/xsecurelock/saver_lumenmere";
  ASSERT_TRUE(fs::exists(module));
  const uint32_t host = x->MakeWindow(100, 100, 320, 240, kGreen);
  ASSERT_TRUE(WaitFor([&] { return x->Pixel(250, 200) == kGreen; }, 5s));
  Process saver({module.string()}, {{"XSCREENSAVER_WINDOW", Hex(host)}});
  ASSERT_TRUE(WaitFor([&] { return (Drawn(100, 100) && Drawn(419, 339)) || !saver.Running(); },
                      kStartLimit))
      << "nothing drawn inside the host window";
  ASSERT_TRUE(saver.Running()) << saver.Stderr();
  EXPECT_EQ(x->Pixel(99, 99), kMagenta);  // nothing outside it
  EXPECT_EQ(x->Pixel(420, 340), kMagenta);

  saver.Signal(SIGUSR1);
  EXPECT_FALSE(saver.WaitExit(1500ms).has_value()) << "SIGUSR1 ended the saver";
  EXPECT_TRUE(Drawn(250, 200));
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.WaitExit(kEndLimit), 0) << saver.Stderr();
  EXPECT_EQ(saver.Stderr(), "");
  x->DestroyWindow(host);
}

// Without a host window in the environment, --root draws into the desktop's virtual root.
TEST_F(ScreenSaverHostsE2E, RootMeansTheVirtualRootWhenTheDesktopMadeOne) {
  const uint32_t desktop = x->MakeWindow(200, 150, 400, 300, kGreen);
  x->SetWindowProperty(desktop, "__SWM_VROOT", desktop);
  ASSERT_TRUE(WaitFor([&] { return x->Pixel(300, 250) == kGreen; }, 5s));
  Process saver({kProgram, "-root", "--no-bird-sound"});
  ASSERT_TRUE(WaitFor([&] { return (Drawn(200, 150) && Drawn(599, 449)) || !saver.Running(); },
                      kStartLimit))
      << "nothing drawn inside the virtual root";
  ASSERT_TRUE(saver.Running()) << saver.Stderr();
  EXPECT_EQ(x->Pixel(199, 149), kMagenta);
  EXPECT_EQ(x->Pixel(600, 450), kMagenta);
  saver.Signal(SIGHUP);
  EXPECT_EQ(saver.WaitExit(kEndLimit), 0) << saver.Stderr();
  x->DestroyWindow(desktop);
}

TEST_F(ScreenSaverHostsE2E, ABadWindowIdEndsWithOneLineAndStatus1) {
  struct Case {
    std::vector<std::string> Args;
    std::string Stderr;
  };
  const Case cases[] = {
      {{"--window-id", "0x1g"}, "lumenmere: EConvertError: '0x1g' is not a valid window id\n"},
      {{"-window-id", "7"}, "lumenmere: Exception: Window 0x7 does not exist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[1]);
    std::vector<std::string> args{kProgram};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    Process saver(args);
    EXPECT_EQ(saver.WaitExit(kEndLimit), 1);
    EXPECT_EQ(saver.Stderr(), c.Stderr);
  }
}

// The real xscreensaver daemon runs our installed program as its one hack. It runs no hack
// as root, so it runs as nobody, with a home of its own and the program where nobody can
// read it.
TEST_F(ScreenSaverHostsE2E, XScreenSaverShowsTheLakeOfTheDesktopAndEndsItOnDeactivation) {
  if (geteuid() != 0) GTEST_SKIP() << "running the daemon as another user needs root";
  if (!XTool("command -v xscreensaver")) GTEST_SKIP() << "xscreensaver is not installed";
  const fs::path program = InstalledTree() / "bin/lumenmere";
  ASSERT_TRUE(fs::exists(program));
  TempDir home;
  {
    std::ofstream settings(home.Path() / ".xscreensaver");
    settings << "timeout: 0:30:00\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
                "dpmsEnabled: False\nmode: one\nselected: 0\n"
                "programs: \"Lumenmere\" "
             << program.string() << " --root --no-bird-sound --background desktop \\n\n";
  }
  ASSERT_EQ(std::system(("chown -R nobody " + home.Path().string()).c_str()), 0);
  chmod(home.Path().c_str(), 0755);
  const std::string asNobody = "runuser -u nobody -- env HOME=" + home.Path().string() + " ";
  // The hacks outlive the daemon's helper that started them for a moment: this process
  // adopts and reaps them, so that no ended process is left behind.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  struct Reap {
    ~Reap() {
      WaitFor([] { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }, 10s);
      prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
  } reapOrphans;

  // The daemon is told to leave whatever way the test ends.
  struct Exit {
    std::string Command;
    ~Exit() { XTool(Command); }
  } exitDaemon{asNobody + "xscreensaver-command -exit"};
  Process daemon({"/usr/sbin/runuser", "-u", "nobody", "--", "env", "HOME=" + home.Path().string(),
                  "DISPLAY=" + Display(), "xscreensaver", "-no-splash"},
                 {{"XDG_CONFIG_HOME", (home.Path() / ".config").string()}});
  ASSERT_TRUE(WaitFor([&] { return XTool(asNobody + "xscreensaver-command -version").has_value(); },
                      kStartLimit))
      << daemon.Stderr();
  PaintDesktopPattern();
  ASSERT_TRUE(XTool(asNobody + "xscreensaver-command -activate"));

  std::vector<pid_t> hacks;
  ASSERT_TRUE(WaitFor([&] { return !(hacks = ProcessesOf(program)).empty(); }, kStartLimit))
      << "xscreensaver did not start the program\n" << daemon.Stderr();
  ASSERT_EQ(hacks.size(), 1u);
  // It draws inside the window xscreensaver made for it, not in a window of its own.
  const std::string environment = ReadFile("/proc/" + std::to_string(hacks.front()) + "/environ");
  const size_t named = environment.find("XSCREENSAVER_WINDOW=");
  ASSERT_NE(named, std::string::npos);
  const uint32_t saverWindow = uint32_t(std::stoul(environment.substr(named + 20), nullptr, 0));
  EXPECT_TRUE(WaitFor([&] { return !x->Children(saverWindow).empty(); }, kStartLimit));
  // The lake, made of the picture of the desktop xscreensaver saved before it blanked.
  EXPECT_TRUE(WaitFor([&] { return ShowsTheDesktopPattern(); }, kStartLimit))
      << "the lake of the desktop does not show\n" << daemon.Stderr();

  ASSERT_TRUE(XTool(asNobody + "xscreensaver-command -deactivate"));
  EXPECT_TRUE(WaitFor([&] { return !Alive(hacks.front()); }, kEndLimit)) << "the program outlived its hack";
  EXPECT_TRUE(WaitFor([&] { return Dominant(x->Pixel(1100, 100)) == 'g'; }, kEndLimit));  // the desktop again
  EXPECT_TRUE(XTool(asNobody + "xscreensaver-command -exit"));
  EXPECT_TRUE(daemon.WaitExit(kEndLimit).has_value());
}

// The full-screen saver with "desktop as background" takes the screen before its window
// covers it.
TEST_F(ScreenSaverHostsE2E, FullScreenDesktopAsBackgroundShowsTheDesktopAboveAndInTheLake) {
  PaintDesktopPattern();
  TempDir config;
  fs::create_directories(config.Path() / "lumenmere");
  std::ofstream(config.Path() / "lumenmere/user.reg")
      << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
         "\"BackType\"=dword:00000002\n\"SndBird\"=dword:00000000\n";
  Process saver({kProgram, "/s"}, {{"XDG_CONFIG_HOME", config.Path().string()}});
  EXPECT_TRUE(WaitFor([&] { return ShowsTheDesktopPattern() || !saver.Running(); }, kStartLimit))
      << "the lake of the desktop does not show";
  ASSERT_TRUE(saver.Running()) << saver.Stderr();
  ASSERT_TRUE(XTool("xdotool key space"));
  EXPECT_EQ(saver.WaitExit(kEndLimit), 0) << saver.Stderr();
  EXPECT_EQ(saver.Stderr(), "");
}

}  // namespace
