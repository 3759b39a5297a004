#include "settings/Settings.h"

#include <algorithm>

#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "settings/PictureList.h"

TSettings Settings;

namespace {

void ReadSettings() {
  platform::RegistryKey key(platform::CurrentUserRegistry());
  // Whether the key could be opened is not checked: when it cannot, nothing is found below
  // and the defaults stay.
  key.OpenKey(SettingsKeyPath, platform::RegistryKey::TMissing::Create);
  if (key.ValueExists("BackType")) Settings.BackType = TBackType(key.ReadInteger("BackType"));
  Settings.BackPic = key.ReadString("BackPic");
  Settings.BackPicList = ReadPictureList(Settings.BackPic);
  if (Settings.BackType == TBackType::UserPictures) {
    if (Settings.BackPicList.empty()) {
      Settings.BackType = TBackType::Default;
    } else {
      Settings.BackPic = Settings.BackPicList.front();
    }
  }
  if (key.ValueExists("WaveSize")) Settings.WaveSize = key.ReadInteger("WaveSize");
  if (key.ValueExists("WaveStartY")) Settings.WaveStartY = key.ReadInteger("WaveStartY");
  if (key.ValueExists("FrameCount")) Settings.FrameCount = key.ReadInteger("FrameCount");
  if (key.ValueExists("SndBird")) Settings.SndBird = key.ReadBool("SndBird");
  if (key.ValueExists("RandomPlay")) Settings.RandomPlay = key.ReadBool("RandomPlay");
  if (key.ValueExists("BackInterval")) Settings.BackInterval = key.ReadInteger("BackInterval");
  if (key.ValueExists("BackStretch")) Settings.BackStretch = key.ReadBool("BackStretch");
  key.CloseKey();
}

}  // namespace

std::optional<std::string> LoadSettings() {
  try {
    ReadSettings();
  } catch (const platform::ERegistryFileError& error) {
    // A damaged file must not stop the saver: it runs as on a first run, and the file is left
    // for the user (or the dialog's Save) to deal with.
    Settings = TSettings{};
    return std::string(error.what()) + "; the default settings are used";
  }
  return std::nullopt;
}

TBackType SavedBackType(const TDialogValues& values) {
  if (values.DefaultChecked) return TBackType::Default;
  if (values.DeskChecked) return TBackType::Desktop;
  // The items joined by line breaks and trimmed of codes 0 to 32 are empty exactly when no
  // item holds any other character: then there is nothing to show and the built-in picture
  // is used.
  const bool allBlank = std::all_of(values.Items.begin(), values.Items.end(),
                                    [](const std::string& item) { return platform::BlankText(item); });
  return allBlank ? TBackType::Default : TBackType::UserPictures;
}

void SaveSettings(const TDialogValues& values) {
  platform::CurrentUserRegistry().SetAsideDamaged();
  platform::RegistryKey key(platform::CurrentUserRegistry());
  key.CreateKey(SettingsKeyPath);
  key.OpenKey(SettingsKeyPath, platform::RegistryKey::TMissing::Create);
  key.WriteInteger("WaveSize", values.WaveLength);
  key.WriteInteger("WaveStartY", values.WaveStartY);
  key.WriteInteger("FrameCount", values.WaveNums);
  key.WriteBool("SndBird", values.Bird);
  const TBackType backType = SavedBackType(values);
  key.WriteString("BackPic", WritePictureList(values.Items));
  key.WriteInteger("BackType", int32_t(backType));
  key.WriteBool("RandomPlay", values.RandomChecked);
  key.WriteInteger("BackInterval", values.Interval);
  key.WriteBool("BackStretch", values.StretchChecked);
  key.CloseKey();
}
