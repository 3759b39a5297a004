// Which window the host role draws into, from the command line and the host's environment.
#include "host/HostRole.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ScreenSaver.h"
#include "platform/SysUtils.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "tests/TestEnvironment.h"

using namespace platform;

namespace {

constexpr WindowId kRoot = HeadlessWindowSystem::kRootWindow;
constexpr WindowId kHostWindow = 0x2A00005;  // decimal 44040197
constexpr WindowId kVirtualRoot = 0x1C00003;

struct Row {
  std::vector<std::string> Args;
  const char* Environment = nullptr;  // XSCREENSAVER_WINDOW, unset when null
  bool VirtualRoot = false;           // the desktop has made a virtual root
  WindowId Window = 0;                // 0: not the host role
  std::string Error;
};

TEST(HostRoleTest, Table) {
  const Row rows[] = {
      // Not the host role: the role letters decide.
      {{}},
      {{"/s"}},
      {{"/p", "42"}},
      {{"root"}},
      {{"---root"}},
      // --root: the host's window, then the virtual root, then the root.
      {{"--root"}, nullptr, false, kRoot},
      {{"-root"}, nullptr, true, kVirtualRoot},
      {{"--root"}, "0x2A00005", true, kHostWindow},
      {{"-root"}, "0X2a00005", false, kHostWindow},
      {{"--root"}, "44040197", false, kHostWindow},
      {{"--root"}, "", false, kRoot},  // set but empty counts as unset
      // A window given on the command line, wherever the option stands.
      {{"-window-id", "0x2a00005"}, nullptr, false, kHostWindow},
      {{"--window-id", "44040197"}, "0x1C00003", false, kHostWindow},
      {{"/c", "--window-id", "0x2A00005"}, nullptr, false, kHostWindow},
      {{"--wave-size", "3", "-root"}, nullptr, false, kRoot},
      // Bad ids end the run with one clear message.
      {{"--window-id", "0x2G"}, nullptr, false, 0, "'0x2G' is not a valid window id"},
      {{"--window-id", "0x"}, nullptr, false, 0, "'0x' is not a valid window id"},
      {{"--window-id", "-5"}, nullptr, false, 0, "'-5' is not a valid window id"},
      {{"--window-id", "0"}, nullptr, false, 0, "'0' is not a valid window id"},
      {{"--window-id", "4294967296"}, nullptr, false, 0, "'4294967296' is not a valid window id"},
      {{"--window-id"}, nullptr, false, 0, "'' is not a valid window id"},
      {{"--root"}, "window", false, 0, "'window' is not a valid window id"},
      {{"--window-id", "0x2A00006"}, nullptr, false, 0, "Window 0x2a00006 does not exist"},
      {{"--root"}, "12", false, 0, "Window 0xc does not exist"},
  };
  for (const Row& row : rows) {
    std::string name;
    for (const std::string& a : row.Args) name += a + " ";
    SCOPED_TRACE(name + "XSCREENSAVER_WINDOW=" + (row.Environment ? row.Environment : "(unset)") +
                 (row.VirtualRoot ? " with a virtual root" : ""));
    auto windows = std::make_unique<HeadlessWindowSystem>(1024, 768);
    windows->AddForeignWindow(kHostWindow, TRect{0, 0, 1024, 768});
    windows->AddForeignWindow(kVirtualRoot, TRect{0, 0, 1024, 768});
    if (row.VirtualRoot) windows->SetVirtualRoot(kVirtualRoot);
    InstallWindowSystem(std::move(windows));
    SetTestEnvironment("XSCREENSAVER_WINDOW", row.Environment);
    std::vector<std::string> arguments{"lumenmere"};
    arguments.insert(arguments.end(), row.Args.begin(), row.Args.end());
    SetCommandLine(arguments);

    std::optional<WindowId> window;
    std::string error;
    try {
      window = HostRoleWindow();
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, row.Error);
    if (row.Error.empty()) EXPECT_EQ(window, row.Window);
    InstallWindowSystem(nullptr);
  }
  SetTestEnvironment("XSCREENSAVER_WINDOW", nullptr);
}

// The host role is chosen before the role letters, and the saver window fills the host's
// window without being brought to the front.
TEST(HostRoleTest, RunsTheWindowRoleInsideTheHostsWindow) {
  auto windows = std::make_unique<HeadlessWindowSystem>(1024, 768);
  HeadlessWindowSystem& ws = *windows;
  InstallWindowSystem(std::move(windows));
  ws.AddForeignWindow(kHostWindow, TRect{10, 20, 330, 260});
  ResetHostState();
  SetCommandLine({"lumenmere", "/c", "--window-id", "0x2A00005"});
  int configured = 0;
  std::optional<RunMode> started;
  WindowId saver = 0;
  auto start = [&](WindowId window, RunMode mode) {
    started = mode;
    saver = window;
    EXPECT_EQ(ws.GetParent(window), kHostWindow);
    EXPECT_EQ(ws.GetClientRect(window), (TRect{0, 0, 320, 240}));
    EXPECT_FALSE(ws.IsTopmost(window));
  };
  auto tick = [&](WindowId, RunMode) { ws.DestroyForeignWindow(kHostWindow); };
  const RunMode mode =
      RunScreenSaver(start, tick, nullptr, [&](WindowId) { ++configured; }, 40);
  EXPECT_EQ(mode, RunMode::Host);
  EXPECT_EQ(started, RunMode::Host);
  EXPECT_EQ(configured, 0);
  EXPECT_NE(saver, 0u);
  EXPECT_EQ(ws.GetForegroundWindow(), 0u);
  EXPECT_TRUE(ws.AllWindows().empty());  // it went with the host's window
  InstallWindowSystem(nullptr);
}

}  // namespace
