#pragma once
// One input script for every window backend: each test plays it as its backend's native
// events, and the messages that come out must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/WindowSystemBase.h"
#include "platform/headless/HeadlessWindowSystem.h"

namespace inputscript {

using namespace platform;

struct Seen {
  std::string Window;  // the title, which stays the same across backends
  uint32_t Msg;
  WPARAM WParam;
  LPARAM LParam;
  bool operator==(const Seen&) const = default;
};

inline void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{" << s.Window << " 0x" << std::hex << s.Msg << " 0x" << s.WParam << " 0x" << s.LParam << "}";
}

struct Step {
  enum Kind { Key, Move, LeftButton } What;
  bool Down = false;
  uint16_t Vk = 0;
  bool AltHeld = false;  // what the native event reports
  TPoint At;             // mouse position in the top window's client area
};

inline const TRect kTop{200, 100, 400, 250};
inline const TPoint kDeepPoint{40, 30};  // inside "deep", which lies at (30, 20) of the top window

inline const std::vector<Step> kScript = {
    {Step::Key, true, 'A'},
    {Step::Key, false, 'A'},
    {Step::Key, true, VK_MENU, true},
    {Step::Key, true, 'X', true},
    {Step::Key, false, 'X', true},
    {Step::Key, false, VK_MENU, false},
    {Step::Move, false, 0, false, kDeepPoint},
    {Step::LeftButton, true, 0, false, kDeepPoint},
    {Step::LeftButton, false, 0, false, kDeepPoint},
};

// The key flags as 32 bits, whatever the width of LPARAM.
inline const std::vector<Seen> kExpected = {
    {"child", WM_KEYDOWN, 'A', LPARAM(0x00000001u)},
    {"child", WM_KEYUP, 'A', LPARAM(0xC0000001u)},
    {"child", WM_SYSKEYDOWN, VK_MENU, LPARAM(0x20000001u)},
    {"child", WM_SYSKEYDOWN, 'X', LPARAM(0x20000001u)},
    {"child", WM_SYSKEYUP, 'X', LPARAM(0xE0000001u)},
    {"child", WM_SYSKEYUP, VK_MENU, LPARAM(0xE0000001u)},  // Alt counts as down during its own release
    {"deep", WM_MOUSEMOVE, 0, MakePointLParam(10, 10)},
    {"deep", WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(10, 10)},
    {"deep", WM_LBUTTONUP, 0, MakePointLParam(10, 10)},
};

// A top-level window with a child holding a grandchild, the focus on the child.
inline WindowId MakeWindows(WindowSystemBase& ws, std::vector<Seen>& log) {
  const std::vector<uint32_t> watched{WM_MOUSEMOVE, WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP,
                                      WM_LBUTTONDOWN, WM_LBUTTONUP};
  ws.RegisterClass(WindowClass{"Rec", [&ws, &log, watched](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (std::find(watched.begin(), watched.end(), m) != watched.end()) {
      log.push_back(Seen{ws.TitleOf(w), m, wp, lp});
    }
    return ws.DefWindowProc(w, m, wp, lp);
  }});
  const WindowId top = ws.CreateWindow(CreateParams{"Rec", "top", WS_POPUP | WS_VISIBLE, 0, kTop, 0});
  const WindowId child =
      ws.CreateWindow(CreateParams{"Rec", "child", WS_CHILD | WS_VISIBLE, 0, {20, 10, 120, 90}, top});
  ws.CreateWindow(CreateParams{"Rec", "deep", WS_CHILD | WS_VISIBLE, 0, {10, 10, 50, 40}, child});
  return top;
}

inline void Drain(WindowSystemBase& ws) {
  Message message;
  while (ws.PeekMessage(message, 0, 0, 0, PM_REMOVE)) ws.DispatchMessage(message);
}

// What FindWindow finds for a name in other cases, checked the same way on every backend.
inline void ExpectFindWindowIgnoresCase(WindowSystemBase& ws, WindowId top) {
  EXPECT_EQ(ws.FindWindow("REC", "Top"), top);
  EXPECT_EQ(ws.FindWindow("rec", "TOP"), top);
  EXPECT_EQ(ws.FindWindow("rec", "child"), 0u);  // children are not looked at
}

// The script played on the headless backend, which every platform builds: its messages, and
// FindWindow checked on the way.
inline std::vector<Seen> PlayOnHeadless() {
  HeadlessWindowSystem ws(1280, 720);
  ws.SetCursorPos(1279, 719);
  std::vector<Seen> log;
  const WindowId top = MakeWindows(ws, log);
  ws.SetFocus(ws.ChildrenOf(top).at(0));
  ws.ProcessMessages();
  log.clear();
  for (const Step& step : kScript) {
    switch (step.What) {
      case Step::Key:
        step.Down ? ws.KeyDown(step.Vk) : ws.KeyUp(step.Vk);
        break;
      case Step::Move:
        ws.MoveCursor(kTop.Left + step.At.X, kTop.Top + step.At.Y);
        break;
      case Step::LeftButton:
        step.Down ? ws.ButtonDown(HeadlessWindowSystem::MouseButton::Left)
                  : ws.ButtonUp(HeadlessWindowSystem::MouseButton::Left);
        break;
    }
    ws.ProcessMessages();
  }
  ExpectFindWindowIgnoresCase(ws, top);
  return log;
}

}  // namespace inputscript
