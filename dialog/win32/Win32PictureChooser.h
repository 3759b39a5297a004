#pragma once
#include "platform/win32/Win32Api.h"

#include <string>
#include <vector>

#include "dialog/DialogControls.h"
#include "dialog/PictureFilter.h"

// The platform's file-open dialog: several files at once, full paths, the filter entries of
// the picture-format list, and a pane beside the list previewing the picture under the cursor.
class TWin32PictureChooser final : public controls::PictureChooser {
 public:
  explicit TWin32PictureChooser(HWND owner) : Owner(owner) {}
  std::vector<std::string> Execute() override;

  // The filter as GetOpenFileName reads it: label and pattern pairs, each ended by a null,
  // the whole ended by a second null.
  static std::wstring FilterText(const std::vector<TFilterEntry>& entries);
  // The chosen files out of GetOpenFileName's buffer: one full path, or a folder followed by
  // the names in it (each ended by a null, the list by a second null).
  static std::vector<std::string> ChosenFiles(const wchar_t* buffer);

 private:
  HWND Owner;
};
