// One input script through both window backends of this platform, the Win32 one fed with
// the native messages the system would send: they must come out as the same messages.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/InputScript.h"
#include "platform/win32/Win32WindowSystem.h"
#include "platform/win32/Win32Api.h"

namespace {

using inputscript::kExpected;
using inputscript::kScript;
using inputscript::kTop;
using inputscript::Seen;
using inputscript::Step;

// What the system sends for a key: the Alt flag in bit 29, the previous state and the
// transition in bits 30 and 31 for a release.
void SendKey(HWND window, const Step& step) {
  const UINT msg = step.AltHeld ? (step.Down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (step.Down ? WM_KEYDOWN : WM_KEYUP);
  LPARAM lParam = 1;
  if (step.AltHeld) lParam |= LPARAM(1) << 29;
  if (!step.Down) lParam |= LPARAM(3) << 30;
  SendMessageW(window, msg, step.Vk, lParam);
}

class InputPathTest : public ::testing::Test {
 protected:
};

TEST_F(InputPathTest, HeadlessBackendTurnsTheScriptIntoTheExpectedMessages) {
  EXPECT_EQ(inputscript::PlayOnHeadless(), kExpected);
}

TEST_F(InputPathTest, Win32BackendTurnsTheSameScriptIntoTheSameMessages) {
  SetCursorPos(1279, 719);  // away from the windows: no mouse-move of their own
  platform::Win32WindowSystem ws;
  std::vector<Seen> log;
  const platform::WindowId top = inputscript::MakeWindows(ws, log);
  HWND window = static_cast<HWND>(ws.NativeHandle(top));
  ASSERT_NE(window, nullptr);
  inputscript::Drain(ws);
  ws.SetFocus(ws.ChildrenOf(top).at(0));
  log.clear();
  for (const Step& step : kScript) {
    const LPARAM at = MAKELPARAM(step.At.X, step.At.Y);
    switch (step.What) {
      case Step::Key:
        SendKey(window, step);
        break;
      case Step::Move:
        SendMessageW(window, WM_MOUSEMOVE, 0, at);
        break;
      case Step::LeftButton:
        SendMessageW(window, step.Down ? WM_LBUTTONDOWN : WM_LBUTTONUP, step.Down ? MK_LBUTTON : 0, at);
        break;
    }
    inputscript::Drain(ws);
  }
  EXPECT_EQ(log, kExpected);
  inputscript::ExpectFindWindowIgnoresCase(ws, top);
}

}  // namespace
