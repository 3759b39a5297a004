#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The background choice by its stored number. A stored number outside these three is kept
// as it is (the record holds any 32-bit value) and means none of them.
enum class TBackType : int32_t { Default = 1, Desktop = 2, UserPictures = 3 };

// The process-wide settings record, filled once by LoadSettings.
struct TSettings {
  TBackType BackType = TBackType::Default;
  std::string BackPic;
  std::vector<std::string> BackPicList;
  int32_t WaveSize = 30;
  int32_t WaveStartY = 40;
  int32_t FrameCount = 12;
  bool SndBird = true;
  bool RandomPlay = false;
  int32_t BackInterval = 5;
  bool BackStretch = true;
};

extern TSettings Settings;

// The current user's key that holds every setting.
inline constexpr const char* SettingsKeyPath = "software\\corvanta\\Lumenmere";

// Fills Settings from the current user's store; raises on a wrongly typed value. A store
// whose file cannot be read or parsed leaves every default in place: the result is then one
// line naming the file and the fault, for the caller to show. Nothing when the store was read.
std::optional<std::string> LoadSettings();

// The settings dialog's control values, as the save sequence reads them.
struct TDialogValues {
  int32_t WaveLength = 30;  // tbWaveLength
  int32_t WaveStartY = 40;  // tbWaveStartY
  int32_t WaveNums = 12;    // tbWaveNums
  bool Bird = true;         // cbBird
  bool DefaultChecked = true;  // rbDefault
  bool DeskChecked = false;    // rbDesk
  std::vector<std::string> Items;  // edtBack
  bool RandomChecked = false;      // rbBackPlay1
  int32_t Interval = 5;            // backInt
  bool StretchChecked = true;      // rbBackStretch
};

// The background type the save sequence stores: Default for rbDefault, Desktop for rbDesk,
// otherwise UserPictures, or Default when the list holds nothing but blanks.
TBackType SavedBackType(const TDialogValues& values);

// Writes every value, in the fixed order; raises on the first failure, keeping what was written.
// A store file that cannot be read or parsed is first moved aside (kept, renamed), so the
// values land in a fresh one.
void SaveSettings(const TDialogValues& values);
