#include "dialog/win32/Win32PictureChooser.h"

#include <commdlg.h>

#include "platform/win32/Win32Text.h"
#include "platform/Exception.h"

std::wstring TWin32PictureChooser::FilterText(const std::vector<TFilterEntry>& entries) {
  std::wstring text;
  for (const TFilterEntry& entry : entries) {
    text += platform::WideFromUtf8(entry.Label);
    text += L'\0';
    text += platform::WideFromUtf8(entry.Pattern);
    text += L'\0';
  }
  text += L'\0';
  return text;
}

std::vector<std::string> TWin32PictureChooser::ChosenFiles(const wchar_t* buffer) {
  std::vector<std::wstring> parts;
  for (const wchar_t* part = buffer; *part != L'\0'; part += parts.back().size() + 1)
    parts.emplace_back(part);
  std::vector<std::string> files;
  if (parts.size() == 1) {
    files.push_back(platform::Utf8FromWide(parts[0]));
  } else {
    std::wstring folder = parts[0];
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    for (size_t i = 1; i < parts.size(); ++i) files.push_back(platform::Utf8FromWide(folder + parts[i]));
  }
  return files;
}

std::vector<std::string> TWin32PictureChooser::Execute() {
  const std::wstring filter = FilterText(PictureFilter());
  // Room for a good many names chosen at once.
  std::wstring buffer(1 << 16, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = Owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                 OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (GetOpenFileNameW(&dialog)) return ChosenFiles(buffer.c_str());
  if (const DWORD error = CommDlgExtendedError(); error != 0)
    throw Exception("The picture chooser failed (error " + std::to_string(error) + ")");
  return {};  // cancelled
}
