/*
 * Opens the settings dialog on freshly loaded settings, handing it any loading problem.
 */
#include "dialog/UMerrowparaQt.h"
#include "host/Lumenmere.h"
#include "settings/Settings.h"

void SaverConfigure(platform::WindowId) {
  const std::optional<std::string> problem = LoadSettings();
  RunSettingsDialog(problem);
}
