/*
 * Prints the settings in effect as Name=value lines in a fixed order, then one BackPicList line
 * per list entry. A load problem goes to standard error, and the values LoadSettings leaves are
 * still printed with exit code 0. An exception instead ends the command with exit code 1 and
 * prints no values.
 */
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "settings/Settings.h"
#include "tools/ToolCommand.h"

namespace {

// Prints what the saver would use, in the order of the settings table.
int Run(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: lumenmere-tool settings\n");
    return 2;
  }
  try {
    if (const std::optional<std::string> problem = LoadSettings())
      std::fprintf(stderr, "%s\n", problem->c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::printf("BackType=%d\n", int(Settings.BackType));
  std::printf("BackPic=%s\n", Settings.BackPic.c_str());
  std::printf("WaveSize=%d\n", Settings.WaveSize);
  std::printf("WaveStartY=%d\n", Settings.WaveStartY);
  std::printf("FrameCount=%d\n", Settings.FrameCount);
  // Booleans print as 0 or 1, whatever nonzero value was stored.
  std::printf("SndBird=%d\n", Settings.SndBird ? 1 : 0);
  std::printf("RandomPlay=%d\n", Settings.RandomPlay ? 1 : 0);
  std::printf("BackInterval=%d\n", Settings.BackInterval);
  std::printf("BackStretch=%d\n", Settings.BackStretch ? 1 : 0);
  for (size_t i = 0; i < Settings.BackPicList.size(); ++i)
    std::printf("BackPicList[%zu]=%s\n", i, Settings.BackPicList[i].c_str());
  return 0;
}

const bool Registered = RegisterToolCommand(
    {"settings", "print the settings the saver would use (from the current user's store)", &Run});

}  // namespace
