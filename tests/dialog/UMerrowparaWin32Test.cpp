// The settings dialog's Win32 front end, driven from a second thread with the messages a
// user's clicks send (no real mouse needed).
// The store's names for value types are also the Windows macros': the store comes first.
#include "platform/Registry.h"
#include "platform/win32/Win32Registry.h"
#include "dialog/win32/UMerrowparaWin32.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialog/ControlTable.h"
#include "settings/Settings.h"

namespace {

class DialogWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = std::make_unique<platform::MemoryRegistry>();
    Store = store.get();
    platform::InstallRegistry(std::move(store));
    Settings = TSettings{};
    LoadSettings();
  }
  void TearDown() override { platform::InstallRegistry(nullptr); }

  // Runs the dialog on this thread while user acts on it from another; user gets the
  // dialog's window once it is up.
  void RunWith(const std::function<void(HWND)>& user) {
    std::thread acting([&] {
      HWND dialog = nullptr;
      for (int i = 0; i < 500 && dialog == nullptr; ++i) {
        dialog = FindWindowW(L"#32770", L"Settings  Ver2.02");
        if (dialog == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_NE(dialog, nullptr) << "the dialog did not come up";
      if (dialog == nullptr) return;
      user(dialog);
      // Should the test not close it, the close box does, so that the run ends.
      if (IsWindow(dialog)) PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
    RunSettingsDialog(nullptr);
    acting.join();
  }

  // Whether the dialog has gone within a few seconds (it ends its modal loop first).
  static bool Closes(HWND dialog) {
    for (int i = 0; i < 250 && IsWindow(dialog); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !IsWindow(dialog);
  }

  static void Click(HWND dialog, const char* name) {
    const int id = MerrowParaControlId(name);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }

  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const platform::RegistryCall& call : Store->Journal())
      if (call.Op == platform::RegistryCall::SetValue) names.push_back(call.Name);
    return names;
  }

  platform::MemoryRegistry* Store = nullptr;
};

TEST_F(DialogWin32Test, OpensAtItsSizeWithTheControlsOfTheDescription) {
  RunWith([](HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 398);
    EXPECT_EQ(client.bottom, 403);
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    EXPECT_EQ(std::wstring(caption), L"Settings  Ver2.02");
    for (const TControlDescription& row : MerrowParaControls) {
      const int id = MerrowParaControlId(row.Name);
      if (id == 0 || !row.HasGeometry) continue;  // the form, its pages, the preview
      SCOPED_TRACE(row.Name);
      HWND control = GetDlgItem(dialog, id);
      ASSERT_NE(control, nullptr);
      RECT rect{};
      GetWindowRect(control, &rect);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
      // The spin box's arrows take their room from its edit field; a label is as wide as its
      // text at least.
      const std::string_view kind = row.Class;
      if (kind == "QLabel")
        EXPECT_TRUE(rect.right - rect.left >= row.Width);
      else if (kind != "TSpinEdit")
        EXPECT_EQ(rect.right - rect.left, row.Width);
      EXPECT_EQ(rect.bottom - rect.top, row.Height);
      if (std::string_view(row.Parent) == "TFMerrowPara") {
        EXPECT_EQ(rect.left, row.Left);
        EXPECT_EQ(rect.top, row.Top);
      }
    }
    // A control inside a group box sits at its place in the group.
    RECT group{}, bird{};
    GetWindowRect(GetDlgItem(dialog, MerrowParaControlId("GroupBox8")), &group);
    GetWindowRect(GetDlgItem(dialog, MerrowParaControlId("cbBird")), &bird);
    EXPECT_EQ(bird.left - group.left, 16);
    EXPECT_EQ(bird.top - group.top, 21);
    // The preview has no place of its own in the description: it fills its group box.
    RECT previewGroup{}, preview{};
    GetWindowRect(GetDlgItem(dialog, MerrowParaControlId("GroupBox5")), &previewGroup);
    GetWindowRect(GetDlgItem(dialog, MerrowParaControlId("Image1")), &preview);
    EXPECT_GT(preview.left, previewGroup.left);
    EXPECT_GT(preview.top, previewGroup.top);
    EXPECT_LT(preview.right, previewGroup.right);
    EXPECT_LT(preview.bottom, previewGroup.bottom);
    EXPECT_GT(preview.right - preview.left, 100);
  });
}

TEST_F(DialogWin32Test, ShowsTheSettingsAndSaveWritesTheNineValues) {
  RunWith([](HWND dialog) {
    auto item = [dialog](const char* name) { return GetDlgItem(dialog, MerrowParaControlId(name)); };
    EXPECT_EQ(SendMessageW(item("tbWaveLength"), TBM_GETPOS, 0, 0), 30);
    EXPECT_EQ(IsDlgButtonChecked(dialog, MerrowParaControlId("rbDefault")), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, MerrowParaControlId("rbBackStretch")), BST_CHECKED);
    SendMessageW(item("tbWaveLength"), TBM_SETPOS, TRUE, 321);
    SendMessageW(item("rbBackPlay1"), BM_CLICK, 0, 0);
    SetWindowTextW(item("backInt"), L"17");
    // Enter and Escape press neither button.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindow(dialog));
    Click(dialog, "btnOk");
    EXPECT_TRUE(Closes(dialog));
  });
  EXPECT_EQ(Written(), (std::vector<std::string>{"WaveSize", "WaveStartY", "FrameCount", "SndBird",
                                                 "BackPic", "BackType", "RandomPlay",
                                                 "BackInterval", "BackStretch"}));
  Settings = TSettings{};
  LoadSettings();
  EXPECT_EQ(Settings.WaveSize, 321);
  EXPECT_TRUE(Settings.RandomPlay);
  EXPECT_EQ(Settings.BackInterval, 17);
}

TEST_F(DialogWin32Test, CancelAndTheCloseBoxWriteNothing) {
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Cancel");
    Store->ClearJournal();
    bool closed = false;
    RunWith([&](HWND dialog) {
      SendMessageW(GetDlgItem(dialog, MerrowParaControlId("tbWaveLength")), TBM_SETPOS, TRUE, 99);
      if (closeBox)
        SendMessageW(dialog, WM_CLOSE, 0, 0);
      else
        Click(dialog, "btnCancel");
      closed = Closes(dialog);
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Written().empty());
  }
}

// The same on the system's registry, read back with the registry's own calls.
TEST_F(DialogWin32Test, SaveWritesToTheSystemsRegistryAndCancelDoesNot) {
  const wchar_t* key = L"software\\corvanta\\Lumenmere";
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
  platform::InstallRegistry(std::make_unique<platform::Win32Registry>());
  Settings = TSettings{};
  LoadSettings();
  auto anyValue = [key] {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    DWORD values = 0;
    RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(opened);
    return values > 0;
  };
  RunWith([](HWND dialog) {
    Click(dialog, "btnCancel");
    EXPECT_TRUE(Closes(dialog));
  });
  EXPECT_FALSE(anyValue());

  RunWith([](HWND dialog) {
    SendMessageW(GetDlgItem(dialog, MerrowParaControlId("tbWaveNums")), TBM_SETPOS, TRUE, 44);
    Click(dialog, "btnOk");
    EXPECT_TRUE(Closes(dialog));
  });
  for (const wchar_t* name : {L"WaveSize", L"WaveStartY", L"FrameCount", L"SndBird", L"BackType",
                              L"RandomPlay", L"BackInterval", L"BackStretch"}) {
    DWORD value = 0, size = sizeof(value);
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size),
              ERROR_SUCCESS);
  }
  DWORD size = 0;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, L"BackPic", RRF_RT_REG_SZ, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  DWORD frames = 0, framesSize = sizeof(frames);
  RegGetValueW(HKEY_CURRENT_USER, key, L"FrameCount", RRF_RT_REG_DWORD, nullptr, &frames, &framesSize);
  EXPECT_EQ(frames, 44u);
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

}  // namespace
