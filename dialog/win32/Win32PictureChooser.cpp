#include "dialog/win32/Win32PictureChooser.h"

#include <commdlg.h>

#include <algorithm>
#include <memory>

#include "dialog/win32/Win32Image.h"
#include "platform/Exception.h"
#include "platform/win32/Win32Text.h"

namespace {

constexpr WORD PlaceOfStandardControls = 0x045F;  // stc32: where the dialog puts its own controls
constexpr WORD PreviewId = 1200;

void Append(std::vector<WORD>& words, DWORD value) {
  words.push_back(LOWORD(value));
  words.push_back(HIWORD(value));
}

// One static control of a dialog template, in dialog units.
void AppendStatic(std::vector<WORD>& words, DWORD style, short x, short y, short cx, short cy,
                  WORD id) {
  if (words.size() % 2 != 0) words.push_back(0);  // items start on a DWORD
  Append(words, style);
  Append(words, 0);
  for (short value : {x, y, cx, cy}) words.push_back(static_cast<WORD>(value));
  words.push_back(id);
  words.push_back(0xFFFF);  // a predefined class: static
  words.push_back(0x0082);
  words.push_back(0);  // no title
  words.push_back(0);  // no creation data
}

// The chooser's own part: the standard controls, and the preview pane to their right.
std::vector<WORD> PreviewTemplate() {
  std::vector<WORD> words;
  Append(words, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK | DS_CONTROL);
  Append(words, 0);
  words.push_back(2);  // items
  for (short value : {0, 0, 110, 90}) words.push_back(static_cast<WORD>(value));
  words.insert(words.end(), {0, 0, 0});  // no menu, the standard class, no title
  // The pane starts level with the standard controls' place and right of it: it goes to their right.
  AppendStatic(words, WS_CHILD, 0, 0, 1, 1, PlaceOfStandardControls);
  AppendStatic(words, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_SUNKEN, 4, 0, 100, 90, PreviewId);
  return words;
}

// Shows the picture under the cursor: the chooser tells its hook of every new selection.
UINT_PTR CALLBACK PreviewHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* slot = reinterpret_cast<std::unique_ptr<TWin32Image>*>(
        reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
    *slot = std::make_unique<TWin32Image>(GetDlgItem(child, PreviewId));
    (*slot)->SetProportional(true);
    SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(slot->get()));
    return 0;
  }
  auto* preview = reinterpret_cast<TWin32Image*>(GetWindowLongPtrW(child, GWLP_USERDATA));
  if (preview == nullptr) return 0;
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_SELCHANGE) {
    wchar_t path[4096] = {};
    const LRESULT length = SendMessageW(GetParent(child), CDM_GETFILEPATH, 4096,
                                        reinterpret_cast<LPARAM>(path));
    try {
      if (length <= 0 || (GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY) != 0)
        preview->Clear();
      else
        preview->LoadFromFile(platform::Utf8FromWide(path));
    } catch (const std::exception&) {
      // The pane only helps choosing: a file it cannot show is simply not shown.
      preview->Clear();
    }
  } else if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    preview->Paint(item->hDC, item->rcItem);
    return TRUE;
  }
  return 0;
}

}  // namespace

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
  const std::vector<WORD> words = PreviewTemplate();
  HGLOBAL layout = GlobalAlloc(GMEM_FIXED, words.size() * sizeof(WORD));
  if (layout == nullptr) throw Exception("The picture chooser cannot be made");
  std::copy(words.begin(), words.end(), static_cast<WORD*>(layout));
  std::unique_ptr<TWin32Image> preview;
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = Owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                 OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
  dialog.hInstance = static_cast<HINSTANCE>(layout);
  dialog.lpfnHook = PreviewHook;
  dialog.lCustData = reinterpret_cast<LPARAM>(&preview);
  const BOOL chosen = GetOpenFileNameW(&dialog);
  GlobalFree(layout);
  if (chosen) return ChosenFiles(buffer.c_str());
  if (const DWORD error = CommDlgExtendedError(); error != 0)
    throw Exception("The picture chooser failed (error " + std::to_string(error) + ")");
  return {};  // cancelled
}
