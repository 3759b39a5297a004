#pragma once
#include "platform/win32/Win32Api.h"

#include <optional>
#include <string>
#include <string_view>

// The settings dialog on Win32 common controls: the controls of UMerrowpara.ui, made from the
// table generated out of it, bound to the handlers of TFMerrowPara.

// The command id of a control of the description (0 when it has none); tests and the
// window's procedure find controls by it.
int MerrowParaControlId(std::string_view name);

// Runs the settings role's dialog modally: centred over owner when there is one (the display
// control panel passes its window), else on the screen. Settings must have been loaded before;
// what LoadSettings reported, if anything, is shown once the dialog is up. Returns when the
// dialog has closed.
void RunSettingsDialog(HWND owner, const std::optional<std::string>& loadProblem = std::nullopt);
