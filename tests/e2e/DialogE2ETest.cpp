// The real settings role on the test X server: the dialog's window, and Save writing the store.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "tests/e2e/E2E.h"

using namespace e2e;
using namespace std::chrono_literals;

namespace {

const std::string kProgram = LUMENMERE_EXE;
const std::string kTitle = "Settings  Ver2.02";

struct Geometry {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

std::optional<Geometry> WindowGeometry(uint32_t id) {
  const auto out = XTool("xdotool getwindowgeometry " + std::to_string(id));
  std::smatch m;
  if (!out || !std::regex_search(*out, m, std::regex(R"(Position: (\d+),(\d+)[\s\S]*Geometry: (\d+)x(\d+))"))) {
    return std::nullopt;
  }
  return Geometry{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

class DialogE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMENMERE_NEED_DISPLAY();
    // Held for the whole test: the server resets, refusing connections for a moment,
    // whenever its last client leaves.
    x = std::make_unique<X>();
    ASSERT_TRUE(x->Ok());
  }

  // Waits for the settings role's window; its geometry, or nothing when it never showed.
  std::optional<Geometry> Open(Process& dialog) {
    uint32_t id = 0;
    EXPECT_TRUE(WaitFor([&] {
      const auto ids = WindowsTitled(kTitle);
      if (!ids.empty()) id = ids.front();
      return id != 0 || !dialog.Running();
    }, 20s)) << "no settings window";
    EXPECT_TRUE(dialog.Running()) << dialog.Stderr();
    if (id == 0) return std::nullopt;
    return WindowGeometry(id);
  }

  void Click(const Geometry& window, int x, int y) {
    ASSERT_TRUE(XTool("xdotool mousemove " + std::to_string(window.X + x) + " " +
                      std::to_string(window.Y + y) + " click 1"));
  }

  std::unique_ptr<X> x;
};

TEST_F(DialogE2E, ShowsTheFixedSizeDialogAndSaveWritesTheStore) {
  TempDir config;
  Process dialog({kProgram, "/c"}, {{"XDG_CONFIG_HOME", config.Path().string()}});
  const auto geometry = Open(dialog);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->Width, 398);
  EXPECT_EQ(geometry->Height, 403);
  Click(*geometry, 192 + 37, 368 + 12);  // Save
  EXPECT_EQ(dialog.WaitExit(10s), 0) << dialog.Stderr();
  const std::string stored = ReadFile(config.Path() / "lumenmere" / "user.reg");
  for (const char* value : {"\"WaveSize\"=dword:0000001e", "\"WaveStartY\"=dword:00000028",
                            "\"FrameCount\"=dword:0000000c", "\"SndBird\"=dword:00000001",
                            "\"BackPic\"=\"\"", "\"BackType\"=dword:00000001",
                            "\"RandomPlay\"=dword:00000000", "\"BackInterval\"=dword:00000005",
                            "\"BackStretch\"=dword:00000001"}) {
    EXPECT_NE(stored.find(value), std::string::npos) << value << " missing from\n" << stored;
  }
}

TEST_F(DialogE2E, CancelWritesNothing) {
  TempDir config;
  Process dialog({kProgram, "/c"}, {{"XDG_CONFIG_HOME", config.Path().string()}});
  const auto geometry = Open(dialog);
  ASSERT_TRUE(geometry.has_value());
  Click(*geometry, 296 + 37, 368 + 12);  // Cancel
  EXPECT_EQ(dialog.WaitExit(10s), 0) << dialog.Stderr();
  // Loading the settings created the key; no value was written.
  EXPECT_EQ(ReadFile(config.Path() / "lumenmere" / "user.reg").find("WaveSize"), std::string::npos);
}

}  // namespace
