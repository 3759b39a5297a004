#include "host/Lumenmere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "dialog/UMerrowparaQt.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "scene/UMerrow.h"
#include "settings/Settings.h"
#include "tests/ProcessFixture.h"
#include "tests/host/FakeSystem.h"
#include "tests/host/HostState.h"
#include "tests/scene/SceneState.h"

using namespace platform;

namespace {

constexpr WindowId kPreviewParent = 4242;
// The program hands the host no tick routine; these tests hand it one that plays the user.
constexpr int32_t kTestTickMs = 40;

// The scenes these tests start play their bird calls on the headless device: nothing is heard.
using SaverProcess = ProcessFixture<HostState, SceneState>;

// What the user has stored: the preview must override the first two for its run.
const char* const kStored =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
    "\"FrameCount\"=dword:00000014\n"
    "\"WaveSize\"=dword:00000032\n";

enum class Window { None, FullScreen, Preview };

struct Row {
  std::vector<std::string> Args;
  bool Family9x = false;
  bool OtherSaverRuns = false;
  RunMode Mode = RunMode::Saver;
  Window Made = Window::None;
  std::string Error;           // the conversion error, when the run ends with one
  bool Configured = false;     // the configure routine ran
  std::string PasswordChange;  // the call made into MPR.DLL
  std::string Output;          // what the run printed
};

// The command line of the four roles, and how each start ends.
TEST(CommandLineTest, Table) {
  const std::string noPassword = "There is no screen saver password to change on this system.\n";
  const Row rows[] = {
      {{}, false, false, RunMode::Configure, Window::None, "", true},
      {{"/s"}, false, false, RunMode::Saver, Window::FullScreen},
      {{"-S"}, false, false, RunMode::Saver, Window::FullScreen},
      {{"s"}, false, false, RunMode::Saver, Window::FullScreen},
      {{"x"}, false, false, RunMode::Saver, Window::FullScreen},
      {{"/x"}, false, false, RunMode::Saver, Window::FullScreen},
      {{"CX"}, false, false, RunMode::Saver, Window::FullScreen},   // no prefix: names no letter
      {{"--c"}, false, false, RunMode::Saver, Window::FullScreen},  // the second character is a dash
      {{"/"}, false, false, RunMode::Saver, Window::FullScreen},
      {{"/c:1234"}, false, false, RunMode::Configure, Window::None, "", true},
      {{"-c"}, false, false, RunMode::Configure, Window::None, "", true},
      {{"\\c"}, false, false, RunMode::Configure, Window::None, "", true},
      {{"c"}, false, false, RunMode::Configure, Window::None, "", true},
      {{"/p", "4242"}, false, false, RunMode::Preview, Window::Preview},
      {{"-P", "4242"}, false, false, RunMode::Preview, Window::Preview},
      {{"/p:4242"}, false, false, RunMode::Preview, Window::None, "'' is not a valid integer value"},
      {{"/p", "42x"}, false, false, RunMode::Preview, Window::None, "'42x' is not a valid integer value"},
      {{"/p", "4243"}, false, false, RunMode::Preview, Window::None},  // no such window
      {{"/a", "4242"}, true, false, RunMode::ChangePassword, Window::None, "", false,
       "change SCRSAVE 4242 0 0"},
      {{"/a"}, true, false, RunMode::ChangePassword, Window::None, "'' is not a valid integer value"},
      {{"/a", "4242"}, false, false, RunMode::ChangePassword, Window::None, "", false, "", noPassword},
      {{"-A"}, false, false, RunMode::ChangePassword, Window::None, "", false, "", noPassword},
      {{"/s"}, false, true, RunMode::Saver, Window::None},  // a second saver ends at once
      {{"/p", "4242"}, false, true, RunMode::Preview, Window::Preview},  // the preview does not look
  };

  for (const Row& row : rows) {
    std::string name;
    for (const std::string& a : row.Args) name += a + " ";
    SCOPED_TRACE("arguments: " + name + (row.Family9x ? "(9x)" : "") + (row.OtherSaverRuns ? "(running)" : ""));

    SaverProcess process(1024, 768);
    HeadlessWindowSystem& ws = *process.Windows;
    ws.AddForeignWindow(kPreviewParent, TRect{500, 400, 652, 512});
    if (row.OtherSaverRuns) ws.AddForeignTopLevel(77, "WindowsScreenSaverClass", "Screen Saver");
    auto fake = std::make_unique<FakeSystem>();
    FakeSystem& sys = *fake;
    sys.Platform = row.Family9x ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_POSIX;
    InstallSystemServices(std::move(fake));
    InstallRegistry(MemoryRegistry::FromText(kStored));
    std::vector<std::string> arguments{"lumenmere"};
    arguments.insert(arguments.end(), row.Args.begin(), row.Args.end());
    SetCommandLine(arguments);

    // Seen by the routines while the window exists.
    std::optional<WindowId> started;
    int cursorAfterStart = 0;
    TSettings settingsAfterStart;
    int stops = 0;
    int configured = 0;
    auto start = [&](WindowId window, RunMode mode) {
      SaverStart(window, mode);
      started = window;
      cursorAfterStart = ws.CursorCounter();
      settingsAfterStart = Settings;
    };
    // The tick ends the run as the user (or the preview's host) would.
    auto tick = [&](WindowId, RunMode mode) {
      if (mode == RunMode::Preview) {
        ws.DestroyForeignWindow(kPreviewParent);
      } else {
        ws.PressKey('K');
      }
    };
    auto stop = [&](WindowId window, RunMode mode) {
      ++stops;
      SaverStop(window, mode);
    };
    // The role's choice only; the dialog run by the real routine is tested below.
    auto configure = [&](WindowId) { ++configured; };

    std::optional<RunMode> mode;
    std::string error;
    testing::internal::CaptureStdout();
    try {
      mode = RunScreenSaver(start, tick, stop, configure, kTestTickMs);
    } catch (const EConvertError& e) {
      error = e.what();
    }
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(error, row.Error);
    if (row.Error.empty()) {
      ASSERT_TRUE(mode.has_value());
      EXPECT_EQ(*mode, row.Mode);
    }
    EXPECT_EQ(output, row.Output);
    EXPECT_EQ(configured, row.Configured ? 1 : 0);
    EXPECT_EQ(std::count_if(sys.Log.begin(), sys.Log.end(),
                            [](const std::string& s) { return s.rfind("change", 0) == 0; }),
              row.PasswordChange.empty() ? 0 : 1);
    if (!row.PasswordChange.empty()) {
      EXPECT_NE(std::find(sys.Log.begin(), sys.Log.end(), row.PasswordChange), sys.Log.end());
      EXPECT_EQ(sys.Log.front(), "load C:\\WINDOWS\\SYSTEM\\MPR.DLL");
      EXPECT_EQ(sys.Log.back(), "free C:\\WINDOWS\\SYSTEM\\MPR.DLL");
    }
    // The process would end here, with the scene form it never frees; its timers' windows go
    // with it.
    delete FMerrow;
    FMerrow = nullptr;
    EXPECT_TRUE(ws.AllWindows().empty());  // every run ends with no window left

    switch (row.Made) {
      case Window::None:
        EXPECT_FALSE(started.has_value());
        EXPECT_EQ(stops, 0);
        break;
      case Window::FullScreen:
        ASSERT_TRUE(started.has_value());
        EXPECT_EQ(SceneRect, (TRect{0, 0, 1024, 768}));
        EXPECT_EQ(cursorAfterStart, -1);  // hidden once, before the scene would be made
        EXPECT_EQ(ws.CursorCounter(), -1);  // and not shown again
        EXPECT_EQ(settingsAfterStart.FrameCount, 20);
        EXPECT_EQ(settingsAfterStart.WaveSize, 50);
        EXPECT_EQ(stops, 1);
        break;
      case Window::Preview:
        ASSERT_TRUE(started.has_value());
        EXPECT_EQ(SceneRect, (TRect{0, 0, 152, 112}));
        EXPECT_EQ(cursorAfterStart, 0);  // the cursor stays visible
        EXPECT_EQ(settingsAfterStart.FrameCount, 8);
        EXPECT_EQ(settingsAfterStart.WaveSize, 1);
        EXPECT_EQ(stops, 1);
        break;
    }
  }
}

TEST(SaverStartTest, AWronglyTypedSettingEndsTheRunAfterTheGuardUnloadedTheProvider) {
  SaverProcess process;
  auto fake = std::make_unique<FakeSystem>();
  FakeSystem& sys = *fake;
  sys.Platform = VER_PLATFORM_WIN32_WINDOWS;
  sys.UsePassword = 1;
  InstallSystemServices(std::move(fake));
  InstallRegistry(MemoryRegistry::FromText(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
      "\"FrameCount\"=\"twelve\"\n"));
  SetCommandLine({"lumenmere", "/s"});
  std::string error;
  try {
    RunScreenSaver(SaverStart, {}, SaverStop, SaverConfigure, 0);
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Invalid data type for 'FrameCount'");
  ASSERT_GE(sys.Log.size(), 2u);
  EXPECT_EQ(sys.Log[sys.Log.size() - 2], "free PASSWORD.CPL");
  EXPECT_EQ(sys.Log.back(), "spi 97 00000000 ptr 0");
  EXPECT_TRUE(process.Windows->AllWindows().empty());
}

// A screen that notes when the saver is woken: when it waits with nothing to do, the clock
// moves on to the next timer due. After a second the user presses a key. The times outlive
// the screen, which the run closes at its end.
class WakeLog : public HeadlessWindowSystem {
 public:
  using HeadlessWindowSystem::HeadlessWindowSystem;
  static inline std::vector<uint64_t> Wakes;

 protected:
  bool WaitForWork(std::optional<uint64_t> deadline) override {
    const uint64_t before = Now();
    const bool work = HeadlessWindowSystem::WaitForWork(deadline);
    if (Now() != before) {
      Wakes.push_back(Now());
      if (Now() >= 1000 && !Pressed) {
        Pressed = true;
        PressKey('K');
      }
    }
    return work;
  }

 private:
  bool Pressed = false;
};

// Every wake-up costs a laptop's battery: the running saver is woken for its frames, every
// 50 ms, and for nothing in between.
TEST(SaverRunTest, TheRunningSaverIsWokenOnlyForItsFrames) {
  SaverProcess process;
  process.Screen<WakeLog>(1024, 768);
  WakeLog::Wakes.clear();
  InstallSystemServices(std::make_unique<FakeSystem>());
  char program[] = "lumenmere";
  char role[] = "/s";
  char* argv[] = {program, role, nullptr};
  EXPECT_EQ(RunLumenmere(2, argv, [] {}), 0);
  delete FMerrow;  // the process would end here
  FMerrow = nullptr;

  ASSERT_GE(WakeLog::Wakes.size(), 20u);
  for (const uint64_t ms : WakeLog::Wakes) EXPECT_EQ(ms % 50, 0u) << "woken at " << ms << " ms";
}

// A settings file that cannot be parsed or read must not leave the screen black under a host.
TEST(SaverStartTest, ADamagedSettingsFileRunsOnTheDefaultsAndSaysSoInOneLine) {
  char pattern[] = "/tmp/lumenmere-host-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  const std::filesystem::path file = folder / "user.reg";
  struct Case {
    std::vector<std::string> Args;
    bool Folder;  // a folder in the file's place, else a file that cannot be parsed
    int32_t FrameCount;
  };
  for (const Case& c : {Case{{"/s"}, false, 12}, Case{{"/p", "4242"}, false, 8}, Case{{"/s"}, true, 12}}) {
    SCOPED_TRACE(c.Args[0] + (c.Folder ? " folder" : " unparsable"));
    std::filesystem::remove_all(file);
    if (c.Folder) {
      std::filesystem::create_directory(file);
    } else {
      std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x]\n\"a\"=dword:\n";
    }
    SaverProcess process;
    HeadlessWindowSystem& ws = *process.Windows;
    ws.AddForeignWindow(kPreviewParent, TRect{0, 0, 152, 112});
    InstallSystemServices(std::make_unique<FakeSystem>());
    InstallRegistry(std::make_unique<FileRegistry>(file.string()));
    std::vector<std::string> arguments{"lumenmere"};
    arguments.insert(arguments.end(), c.Args.begin(), c.Args.end());
    SetCommandLine(arguments);

    bool sceneMade = false;
    TSettings settingsAfterStart;
    auto start = [&](WindowId window, RunMode mode) {
      SaverStart(window, mode);
      sceneMade = FMerrow != nullptr;
      settingsAfterStart = Settings;
    };
    auto tick = [&](WindowId, RunMode mode) {
      if (mode == RunMode::Preview) {
        ws.DestroyForeignWindow(kPreviewParent);
      } else {
        ws.PressKey('K');
      }
    };
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(RunScreenSaver(start, tick, SaverStop, SaverConfigure, kTestTickMs));
    const std::string err = testing::internal::GetCapturedStderr();
    delete FMerrow;
    FMerrow = nullptr;

    EXPECT_TRUE(sceneMade);
    EXPECT_EQ(settingsAfterStart.FrameCount, c.FrameCount);
    EXPECT_EQ(settingsAfterStart.BackType, TBackType::Default);
    const std::string expectedStart = "lumenmere: The settings file \"" + file.string() +
                                      "\" cannot be read: " + (c.Folder ? "Is a directory" : "line 4: ");
    EXPECT_EQ(err.substr(0, expectedStart.size()), expectedStart);
    EXPECT_TRUE(err.ends_with("; the default settings are used\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  std::filesystem::remove_all(folder);
}

TEST(SaverConfigureTest, LoadsTheSettingsAndRunsTheDialogUntilItCloses) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "LumenmereTest";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  SaverProcess process;
  HeadlessWindowSystem& ws = *process.Windows;
  InstallRegistry(MemoryRegistry::FromText(kStored));
  bool shown = false;
  // The user closes the dialog with its close box once it is up.
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<TFMerrowParaQt*>(FMerrowPara);
    shown = dialog != nullptr && dialog->isVisible();
    if (FMerrowPara) FMerrowPara->Close();
  });
  SaverConfigure(0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Settings.FrameCount, 20);
  EXPECT_EQ(Settings.WaveSize, 50);
  EXPECT_TRUE(ws.AllWindows().empty());  // no saver window in this role

  // A settings file that cannot be parsed: the dialog opens on the defaults and says why in a
  // message box, which the user closes before closing the dialog.
  char pattern[] = "/tmp/lumenmere-configure-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path file = std::filesystem::path(pattern) / "user.reg";
  std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x]\n\"a\"=dword:\n";
  InstallRegistry(std::make_unique<FileRegistry>(file.string()));
  Settings = TSettings{};
  QString boxText;
  QTimer user;
  int ticks = 0;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxText = box->text();
      box->accept();
    } else if ((!boxText.isEmpty() || ++ticks > 1000) && FMerrowPara != nullptr) {
      FMerrowPara->Close();  // at once after the box, or after ten seconds without one
    }
  });
  user.start(10);
  SaverConfigure(0);
  EXPECT_TRUE(boxText.startsWith(QString::fromStdString("The settings file \"" + file.string() + "\"")))
      << boxText.toStdString();
  EXPECT_EQ(Settings.FrameCount, 12);
  std::filesystem::remove_all(pattern);
}

}  // namespace
