// The settings a host may set for one run of the host role.
#include "host/HostOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "settings/Settings.h"
#include "tests/ProcessFixture.h"
#include "tests/settings/SettingsState.h"

using namespace platform;

namespace {

// What the user stored, before the options are applied.
TSettings Stored() {
  // Each value lies inside the range the bad-value rows name (wave size 1 .. 500, frame count 5 ..
  // 50, start y 0 .. 100), so a kept value is still a valid one.
  TSettings stored;
  stored.WaveSize = 50;
  stored.FrameCount = 20;
  stored.WaveStartY = 60;
  stored.SndBird = true;
  stored.BackType = TBackType::UserPictures;
  return stored;
}

// Each expected value defaults to the stored one, so a row lists only what its options change.
struct Row {
  std::vector<std::string> Args;
  int32_t WaveSize = 50;
  int32_t FrameCount = 20;
  int32_t WaveStartY = 60;
  bool SndBird = true;
  // 3 is the number of TBackType::UserPictures stored above; the background rows expect default,
  // desktop and pictures to give 1, 2 and 3.
  int32_t BackType = 3;
  std::string Stderr;
};

TEST(HostOptionsTest, Table) {
  ProcessFixture<SettingsState> process;
  // Every rejection line ends with this, so a row's expected text is its message plus kept.
  const std::string kept = "; the stored setting is kept\n";
  const Row rows[] = {
      {{"--root"}},
      {{"--root", "--wave-size", "1", "--frame-count", "50", "--wave-start-y", "0"}, 1, 50, 0},
      {{"-wave-size", "500", "-frame-count", "5", "-wave-start-y", "100", "-root"}, 500, 5, 100},
      {{"--no-bird-sound"}, 50, 20, 60, false},
      {{"--no-bird-sound", "--bird-sound"}, 50, 20, 60, true},
      {{"--background", "default"}, 50, 20, 60, true, 1},
      {{"--background", "desktop"}, 50, 20, 60, true, 2},
      {{"--background", "pictures"}, 50, 20, 60, true, 3},
      // The window id after --window-id is no option of its own.
      {{"--window-id", "0x2a", "--frame-count", "9"}, 50, 9},
      // Bad values: one line each, the stored value kept, the rest applied.
      {{"--wave-size", "501", "--frame-count", "7"}, 50, 7, 60, true, 3,
       "lumenmere: --wave-size: '501' is outside 1 .. 500" + kept},
      {{"--wave-size", "0"}, 50, 20, 60, true, 3, "lumenmere: --wave-size: '0' is outside 1 .. 500" + kept},
      {{"--frame-count", "4"}, 50, 20, 60, true, 3, "lumenmere: --frame-count: '4' is outside 5 .. 50" + kept},
      {{"--wave-start-y", "-1"}, 50, 20, 60, true, 3,
       "lumenmere: --wave-start-y: '-1' is outside 0 .. 100" + kept},
      {{"--frame-count", "12x"}, 50, 20, 60, true, 3, "lumenmere: --frame-count: '12x' is not a number" + kept},
      {{"--wave-size", ""}, 50, 20, 60, true, 3, "lumenmere: --wave-size: '' is not a number" + kept},
      {{"--wave-size", "99999999999"}, 50, 20, 60, true, 3,
       "lumenmere: --wave-size: '99999999999' is not a number" + kept},
      {{"--wave-start-y"}, 50, 20, 60, true, 3, "lumenmere: --wave-start-y: a value is missing" + kept},
      {{"--background", "Desktop"}, 50, 20, 60, true, 3,
       "lumenmere: --background: 'Desktop' is none of default, desktop, pictures" + kept},
      {{"--background"}, 50, 20, 60, true, 3,
       "lumenmere: --background: '' is none of default, desktop, pictures" + kept},
  };
  // All rows share one process fixture, so each run sets the command line and Settings itself
  // rather than inheriting the previous row's.
  for (const Row& row : rows) {
    std::string name;
    for (const std::string& a : row.Args) name += a + " ";
    SCOPED_TRACE(name);
    std::vector<std::string> arguments{"lumenmere"};
    arguments.insert(arguments.end(), row.Args.begin(), row.Args.end());
    SetCommandLine(arguments);
    // ApplyHostOptions writes into the global Settings, so without this reset a row would start
    // from the previous row's results.
    Settings = Stored();
    // Capture spans only the call, so only its messages are compared.
    testing::internal::CaptureStderr();
    ApplyHostOptions();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.Stderr);
    EXPECT_EQ(Settings.WaveSize, row.WaveSize);
    EXPECT_EQ(Settings.FrameCount, row.FrameCount);
    EXPECT_EQ(Settings.WaveStartY, row.WaveStartY);
    EXPECT_EQ(Settings.SndBird, row.SndBird);
    // Compared as an integer so the row can hold the enum's number.
    EXPECT_EQ(int32_t(Settings.BackType), row.BackType);
  }
}

}  // namespace
