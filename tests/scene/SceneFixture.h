#pragma once
// The lake scene on the headless window system: a host window standing in for the saver
// window, the headless sound device on the same virtual clock, and pictures written by the
// tests as bitmap files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loader/ULoadPic.h"
#include "platform/Device2D.h"
#include "platform/Thread.h"
#include "platform/WindowSystem.h"
#include "platform/headless/HeadlessSoundSystem.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "scene/UMerrow.h"
#include "settings/Settings.h"
#include "tests/ProcessFixture.h"
#include "tests/media/BitmapBytes.h"
#include "tests/scene/SceneState.h"

namespace scenetest {

using platform::HeadlessSoundSystem;
using platform::HeadlessWindowSystem;
using platform::WindowId;

// 0x00RRGGBB of a picture pixel.
using ColourAt = std::function<uint32_t(int32_t x, int32_t y)>;

class SceneTest : public testing::Test {
 protected:
  void SetUp() override {
    // A folder of this test's own: its name and a random number keep parallel runs apart.
    Dir = std::filesystem::temp_directory_path() /
          ("lumenmere-scene-" + std::to_string(std::random_device{}()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
  }

  void TearDown() override {
    Scene.reset();
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }

  // The headless screen and a host window covering it, as the saver window would.
  void StartHost(int32_t w, int32_t h) {
    Process.Screen(w, h);
    Ws = Process.Windows;
    Sound = Process.Sound;
    Ws->RegisterClass(platform::WindowClass{
        "SceneTestHost",
        [this](WindowId window, uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
          HostMessages.push_back(msg);
          return platform::Windows().DefWindowProc(window, msg, wParam, lParam);
        }});
    platform::CreateParams params;
    params.ClassName = "SceneTestHost";
    params.Style = platform::WS_POPUP | platform::WS_VISIBLE;
    params.Bounds = TRect{0, 0, w, h};
    Host = Ws->CreateWindow(params);
    SceneRect = Ws->GetClientRect(Host);
    HostMessages.clear();
  }

  // Made as the start routine makes it; shown unless asked not to.
  TFMerrow& MakeScene(bool show = true) {
    Scene = std::make_unique<TFMerrow>(nullptr);
    if (show) {
      Scene->SetParentWindow(Host);
      Scene->Show();
    }
    return *Scene;
  }

  std::string Picture(const std::string& name, int32_t w, int32_t h, const ColourAt& colour) {
    const std::filesystem::path path = Dir / name;
    WriteBitmapFile(path, w, h, colour);
    return path.string();
  }
  std::string SolidPicture(const std::string& name, int32_t w, int32_t h, uint32_t rgb) {
    return Picture(name, w, h, [rgb](int32_t, int32_t) { return rgb; });
  }
  std::string RowCodedPicture(int32_t w, int32_t h) {
    return Picture("rows.bmp", w, h, [](int32_t, int32_t y) { return RowColour(y); });
  }

  // The user's list, as the settings would hold it.
  void UsePictures(const std::vector<std::string>& paths) {
    Settings.BackType = TBackType::UserPictures;
    Settings.BackPicList = paths;
    Settings.BackPic = paths.empty() ? std::string() : paths.front();
  }

  const HeadlessWindowSystem::Frame* Shown() const {
    return Ws->LastFrame(Scene->DXDraw->Handle());
  }
  int Presents() const { return Ws->PresentCount(Scene->DXDraw->Handle()); }

  // Runs the main thread's side of the loader's hand-offs until it has finished `cycles`
  // cycles in all and sleeps. The virtual clock moves only by the frames that show the
  // fade's steps, one frame whenever the loader waits for one.
  bool WaitForLoader(uint64_t cycles) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      platform::CheckSynchronize(std::chrono::milliseconds(5));
      TLoadPic* loader = Scene->Loader.get();
      if (loader == nullptr) continue;
      if (loader->CyclesStarted() >= cycles && loader->Sleeping() && loader->Suspended()) {
        platform::CheckSynchronize();
        return true;
      }
      if (loader->HeldForFrame()) Ws->AdvanceClock(50);
    }
    return false;
  }

  int CountHost(uint32_t msg) const {
    int n = 0;
    for (uint32_t m : HostMessages) n += m == msg;
    return n;
  }

  ProcessFixture<SceneState> Process;
  std::filesystem::path Dir;
  HeadlessWindowSystem* Ws = nullptr;
  HeadlessSoundSystem* Sound = nullptr;
  WindowId Host = 0;
  std::vector<uint32_t> HostMessages;
  std::unique_ptr<TFMerrow> Scene;
};

}  // namespace scenetest
