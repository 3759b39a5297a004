/*
 * Builds the settings dialog from Win32 controls described row by row in MerrowParaControls and
 * binds them to TFMerrowPara's handlers. RunSettingsDialog opens a modal dialog from an empty
 * in-memory template and passes the form object to DialogProc. On WM_INITDIALOG, DialogProc stores
 * the object and calls Build, which gives each table row a window with id FirstControlId plus its
 * row index, wraps the controls in adapters, then calls Bind and FormCreate. Tab pages get no
 * window: the tab control holds their captions, and ShowPage shows or hides the controls recorded
 * in Paged. DialogProc passes commands, page changes, preview painting, grey labels, a delayed
 * repaint and the load-problem message back to the form.
 */
#include "dialog/win32/UMerrowparaWin32.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "dialog/ControlTable.h"
#include "dialog/UMerrowpara.h"
#include "dialog/win32/Win32Glyph.h"
#include "dialog/win32/Win32Image.h"
#include "dialog/win32/Win32PictureChooser.h"
#include "platform/win32/Win32Text.h"
#include "platform/Exception.h"

namespace {

// The icon and glyphs the Qt front end shows, from the same files.
namespace art {
#include "dialog/FMerrowPara.xpm"
#include "dialog/btnBack.xpm"
#include "dialog/btnDeleteBack.xpm"
}  // namespace art

// Row i gets id 100 + i; WM_CTLCOLORSTATIC and MerrowParaControlId invert this. Starting at 100
// keeps the ids clear of IDOK (1) and IDCANCEL (2), which DialogProc ignores.
constexpr int FirstControlId = 100;
// Posted by Build when there is a load problem, so the report is handled once the dialog is up.
constexpr UINT ReportProblemMessage = WM_APP + 1;
constexpr UINT_PTR RepaintTimer = 1;
// The client area in pixels; Centre turns it into a frame size.
constexpr int ClientWidth = 398;
constexpr int ClientHeight = 403;

int Number(const TControlDescription& row, const char* name, int fallback) {
  const char* value = row.Property(name);
  // A missing property gives the fallback; text that atoi cannot read gives 0.
  return value != nullptr ? std::atoi(value) : fallback;
}

bool IsTrue(const TControlDescription& row, const char* name) {
  const char* value = row.Property(name);
  // Only the exact text "true" counts.
  return value != nullptr && std::string_view(value) == "true";
}

class Win32TrackBar final : public controls::TrackBar {
 public:
  explicit Win32TrackBar(HWND bar) : Bar(bar) {}
  // Called with TRUE, so the bar redraws at once.
  int Position() const override { return static_cast<int>(SendMessageW(Bar, TBM_GETPOS, 0, 0)); }
  // The track bar keeps its position inside its range itself.
  void SetPosition(int position) override { SendMessageW(Bar, TBM_SETPOS, TRUE, position); }

 private:
  HWND Bar;
};

class Win32CheckBox final : public controls::CheckBox {
 public:
  // A radio button checks itself within the ids of its group, first to last.
  Win32CheckBox(HWND dialog, int id, int groupFirst, int groupLast)
      : Dialog(dialog), Id(id), First(groupFirst), Last(groupLast) {}
  bool Checked() const override { return IsDlgButtonChecked(Dialog, Id) == BST_CHECKED; }
  void SetChecked(bool checked) override {
    // Checking a radio button goes through CheckRadioButton, which unchecks the others with ids
    // from First to Last. Check boxes, and buttons whose group is (0, 0), use CheckDlgButton.
    // Example: with group (110, 112), checking id 111 leaves 110 and 112 unchecked.
    if (checked && First != Last)
      CheckRadioButton(Dialog, First, Last, Id);
    else
      CheckDlgButton(Dialog, Id, checked ? BST_CHECKED : BST_UNCHECKED);
  }

 private:
  HWND Dialog;
  int Id, First, Last;
};

class Win32ListBox final : public controls::ListBox {
 public:
  explicit Win32ListBox(HWND list) : List(list) {}
  int Count() const override { return static_cast<int>(SendMessageW(List, LB_GETCOUNT, 0, 0)); }
  std::string Item(int index) const override {
    // LB_GETTEXTLEN gives the length without a terminator, so the buffer gets one more character;
    // the string is used only for that length.
    std::wstring text(SendMessageW(List, LB_GETTEXTLEN, index, 0), L'\0');
    std::vector<wchar_t> buffer(text.size() + 1);
    SendMessageW(List, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer.data()));
    return platform::Utf8FromWide(buffer.data());
  }
  void Add(const std::string& text) override {
    SendMessageW(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::WideFromUtf8(text).c_str()));
  }
  void Delete(int index) override { SendMessageW(List, LB_DELETESTRING, index, 0); }
  int ItemIndex() const override {
    const LRESULT index = SendMessageW(List, LB_GETCURSEL, 0, 0);
    // LB_ERR means no selection and is mapped to -1, the value the handlers treat as none.
    return index == LB_ERR ? -1 : static_cast<int>(index);
  }
  // LB_SETCURSEL sends no notification, so no click handler runs.
  void SetItemIndex(int index) override { SendMessageW(List, LB_SETCURSEL, index, 0); }
  int TextWidth(const std::string& text) const override {
    HDC dc = GetDC(List);
    // Selects the list's own font into the list's DC, so widths match the drawn rows; the previous
    // font goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(List, WM_GETFONT, 0, 0)));
    const std::wstring wide = platform::WideFromUtf8(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(List, dc);
    return size.cx;
  }
  int Width() const override {
    RECT rect{};
    GetWindowRect(List, &rect);
    // The window rectangle includes the border, so this is the list's outer width.
    return rect.right - rect.left;
  }
  void SetHorizontalExtent(int pixels) override {
    // The list shows a horizontal scroll bar only while the extent exceeds its width.
    SendMessageW(List, LB_SETHORIZONTALEXTENT, pixels, 0);
  }

 private:
  HWND List;
};

class Win32SpinEdit final : public controls::SpinEdit {
 public:
  Win32SpinEdit(HWND edit, HWND upDown, int minimum, int maximum)
      : Edit(edit), UpDown(upDown), Min(minimum), Max(maximum) {}
  std::string Text() const override {
    wchar_t buffer[64] = {};
    // Reads at most 63 characters and always keeps the terminator.
    GetWindowTextW(Edit, buffer, 64);
    return platform::Utf8FromWide(buffer);
  }
  int Value() const override {
    BOOL failed = FALSE;
    const LRESULT value = SendMessageW(UpDown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed));
    // Clamped to the range read from the description. Example: with range 0..100, a position of
    // 150 returns 100.
    return std::clamp(static_cast<int>(value), Min, Max);
  }
  void SetValue(int value) override {
    SendMessageW(UpDown, UDM_SETPOS32, 0, std::clamp(value, Min, Max));
  }

 private:
  HWND Edit, UpDown;
  int Min, Max;
};

class Win32ErrorBox final : public controls::ErrorBox {
 public:
  explicit Win32ErrorBox(HWND owner) : Owner(owner) {}
  void Show(const std::exception& error) override {
    // Modal over the dialog, so the handler that reported the error waits until the box is
    // dismissed.
    MessageBoxW(Owner, platform::WideFromUtf8(error.what()).c_str(), L"Lumenmere", MB_OK | MB_ICONERROR);
  }

 private:
  HWND Owner;
};

// Lives on RunSettingsDialog's stack for the whole modal loop; the adapters it owns are what Bind
// hands to TFMerrowPara.
class TFMerrowParaWin32 final : public TFMerrowPara {
 public:
  TFMerrowParaWin32(HWND owner, const std::optional<std::string>& problem)
      : Owner(owner), Problem(problem) {}
  ~TFMerrowParaWin32() override {
    // Frees the GDI objects Build made; by the time this runs, the dialog and its controls are
    // already gone.
    if (Font != nullptr) DeleteObject(Font);
    for (HBITMAP glyph : Glyphs) DeleteObject(glyph);
    if (Icon != nullptr) DestroyIcon(Icon);
  }

  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

  // Makes DialogBoxIndirectParamW return, which ends RunSettingsDialog.
  void Close() override { EndDialog(Window, 0); }
  void SetCaption(const std::string& caption) override {
    SetWindowTextW(Window, platform::WideFromUtf8(caption).c_str());
  }

 private:
  void Build(HWND dialog);
  HWND Make(size_t index);
  POINT Origin(std::string_view name);
  int PageOf(std::string_view name);
  void ShowPage(int page);
  void Centre();
  // A text's width in the dialog's font: labels take the size of their text.
  int TextWidth(const std::wstring& text) const;
  void Command(int id, int code);
  // The control's window; none while the dialog is still being built.
  HWND Control(std::string_view name) const {
    const auto found = Windows.find(name);
    return found == Windows.end() ? nullptr : found->second;
  }
  int Id(const char* name) const { return GetDlgCtrlID(Control(name)); }

  HWND Owner;
  std::optional<std::string> Problem;
  HWND Window = nullptr;
  HFONT Font = nullptr;
  HICON Icon = nullptr;
  std::vector<HBITMAP> Glyphs;
  // std::less<> lets lookups take a string_view without building a std::string.
  std::map<std::string, HWND, std::less<>> Windows;
  std::vector<std::pair<int, HWND>> Paged;  // page index, control
  // Kept in the order tbWaveLength, tbWaveNums, tbWaveStartY, and Checks in the order of
  // checkNames; the indexes passed to Bind depend on both orders.
  std::vector<std::unique_ptr<controls::TrackBar>> TrackBars;
  std::vector<std::unique_ptr<controls::CheckBox>> Checks;
  std::unique_ptr<Win32ListBox> List;
  std::unique_ptr<Win32SpinEdit> Spin;
  std::unique_ptr<TWin32Image> Preview;
  std::unique_ptr<TWin32PictureChooser> Chooser;
  std::unique_ptr<Win32ErrorBox> Errors;
};

// The name must be in the table, since the result is dereferenced unchecked.
const TControlDescription& Row(std::string_view name) { return *FindControl(MerrowParaControls, name); }

bool IsPage(const TControlDescription& row) {
  const TControlDescription* parent = FindControl(MerrowParaControls, row.Parent);
  // A page is a row whose parent is the tab widget.
  return parent != nullptr && std::string_view(parent->Class) == "QTabWidget";
}

// Where a control's own position is counted from, in the dialog's client area.
POINT TFMerrowParaWin32::Origin(std::string_view name) {
  const TControlDescription& row = Row(name);
  // The root form's row is the origin of the client area.
  if (std::string_view(row.Parent).empty()) return {0, 0};
  if (IsPage(row)) {
    HWND tabs = Control(row.Parent);
    RECT display{};
    GetClientRect(tabs, &display);
    // TCM_ADJUSTRECT with FALSE shrinks the tab control's rectangle to its display area below the
    // tabs, and the two corners are then mapped into dialog coordinates.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    MapWindowPoints(tabs, Window, reinterpret_cast<POINT*>(&display), 2);
    return {display.left, display.top};
  }
  const POINT parent = Origin(row.Parent);
  // Recursive: parent offsets add up. Example: if a page's display area starts at (4, 26), a group
  // box at (10, 20) on it lands at (14, 46), and a check box at (5, 15) inside the group lands at
  // (19, 61).
  return {parent.x + row.Left, parent.y + row.Top};
}

// The tab page a control sits on, or -1.
int TFMerrowParaWin32::PageOf(std::string_view name) {
  // Walks up from the control itself to its first page ancestor and returns that page's position
  // among the page rows, in table order, which is also the order Build inserts tabs. Example: a
  // control on the second page row returns 1.
  for (const TControlDescription* row = &Row(name); !std::string_view(row->Parent).empty();
       row = &Row(row->Parent)) {
    if (!IsPage(*row)) continue;
    int page = 0;
    for (const TControlDescription& other : MerrowParaControls) {
      if (&other == row) return page;
      if (IsPage(other)) ++page;
    }
  }
  // Reached once the walk hits a row with no parent, i.e. the control is on no page.
  return -1;
}

HWND TFMerrowParaWin32::Make(size_t index) {
  const TControlDescription& row = MerrowParaControls[index];
  const std::string_view kind = row.Class;
  // The id encodes the row index; see FirstControlId.
  const int id = FirstControlId + static_cast<int>(index);
  if (kind == "QWidget") return nullptr;  // the form and its pages have no window of their own
  POINT at = Origin(row.Parent);
  at.x += row.Left;
  at.y += row.Top;
  int width = row.Width, height = row.Height;
  // Example: a parent 200x100 whose origin is (10, 20) gives a child at (14, 34) with size 192x82.
  if (!row.HasGeometry) {
    // Fills its parent's client area: inside the group box's frame, below its title.
    const TControlDescription& parent = Row(row.Parent);
    at = Origin(row.Parent);
    at.x += 4;
    at.y += 14;
    width = parent.Width - 8;
    height = parent.Height - 18;
  }
  // Labels grow to fit their caption in the dialog font but never shrink below the described
  // width.
  if (kind == "QLabel") width = std::max(width, TextWidth(platform::WideFromUtf8(row.Caption)));
  const wchar_t* windowClass = L"BUTTON";
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD extended = 0;
  if (kind == "QTabWidget") {
    windowClass = WC_TABCONTROLW;
    style |= WS_CLIPSIBLINGS | WS_TABSTOP;
  } else if (kind == "QFrame") {
    windowClass = L"STATIC";
    style |= SS_ETCHEDFRAME;
  } else if (kind == "QLabel") {
    windowClass = L"STATIC";
    style |= SS_LEFT | SS_NOPREFIX;
  } else if (kind == "TTrackBar") {
    windowClass = TRACKBAR_CLASSW;
    // TBS_FIXEDLENGTH is needed for the TBM_SETTHUMBLENGTH below to take effect.
    style |= WS_TABSTOP | TBS_AUTOTICKS | TBS_FIXEDLENGTH;
    const char* orientation = row.Property("orientation");
    style |= orientation != nullptr && std::string_view(orientation) == "Qt::Vertical"
                 ? TBS_VERT | TBS_RIGHT
                 : TBS_HORZ | TBS_BOTTOM;
  } else if (kind == "QGroupBox") {
    style |= BS_GROUPBOX;
  } else if (kind == "QCheckBox") {
    style |= BS_AUTOCHECKBOX | WS_TABSTOP;
  } else if (kind == "QRadioButton") {
    style |= BS_AUTORADIOBUTTON;
    // The first radio button of a parent starts its group.
    const TControlDescription& before = MerrowParaControls[index - 1];
    // WS_GROUP starts a keyboard group, and only the group's first button is a tab stop, so Tab
    // reaches each group once and the arrow keys move within it.
    if (std::string_view(before.Class) != "QRadioButton" ||
        std::string_view(before.Parent) != row.Parent)
      style |= WS_GROUP | WS_TABSTOP;
  } else if (kind == "QToolButton") {
    // BS_BITMAP shows the glyph set with BM_SETIMAGE instead of the caption.
    style |= BS_PUSHBUTTON | BS_BITMAP | BS_FLAT;
  } else if (kind == "TListBox") {
    windowClass = L"LISTBOX";
    // LBS_NOTIFY is required for LBN_SELCHANGE, which Command turns into edtBackClick;
    // LBS_NOINTEGRALHEIGHT keeps the described height exactly.
    style |= WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    extended = WS_EX_CLIENTEDGE;
  } else if (kind == "TSpinEdit") {
    windowClass = L"EDIT";
    // ES_NUMBER accepts digits only.
    style |= WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL;
    extended = WS_EX_CLIENTEDGE;
  } else if (kind == "TImage") {
    windowClass = L"STATIC";
    // Owner-drawn, so the dialog receives WM_DRAWITEM and TWin32Image paints the picture.
    style |= SS_OWNERDRAW;
  } else if (kind == "QPushButton") {
    style |= BS_PUSHBUTTON | WS_TABSTOP;
  } else {
    // A class the table uses without a mapping here stops Build with an exception.
    throw Exception("The settings dialog has no Win32 control for " + std::string(kind));
  }
  // For a child window, the HMENU argument carries the control id.
  HWND control = CreateWindowExW(extended, windowClass, platform::WideFromUtf8(row.Caption).c_str(), style, at.x,
                                 at.y, width, height, Window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
  if (kind == "TTrackBar") {
    // The range is set before any position, and FALSE skips redraws during the build. A property
    // missing from the row gives range 0..100, ticks and page step 1, and a thumb of 15.
    SendMessageW(control, TBM_SETRANGEMIN, FALSE, Number(row, "minimum", 0));
    SendMessageW(control, TBM_SETRANGEMAX, FALSE, Number(row, "maximum", 100));
    SendMessageW(control, TBM_SETTICFREQ, Number(row, "tickInterval", 1), 0);
    SendMessageW(control, TBM_SETPAGESIZE, 0, Number(row, "pageStep", 1));
    SendMessageW(control, TBM_SETTHUMBLENGTH, Number(row, "thumbLength", 15), 0);
  } else if (kind == "TListBox") {
    SendMessageW(control, LB_SETITEMHEIGHT, 0, Number(row, "itemHeight", 12));
  } else if (kind == "TSpinEdit") {
    // UDS_ALIGNRIGHT places the arrows at the edit's right edge once the buddy is set, so a zero
    // size at creation is enough; UDS_SETBUDDYINT keeps the edit's text in step with the position.
    HWND upDown = CreateWindowExW(
        0, UPDOWN_CLASSW, L"",
        WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
        0, 0, 0, 0, Window, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(control), 0);
    const int minimum = Number(row, "minimum", 0), maximum = Number(row, "maximum", 100);
    SendMessageW(upDown, UDM_SETRANGE32, minimum, maximum);
    // The up-down has no row of its own, so it is stored under a derived name for Build to place
    // on the right page.
    Windows[std::string(row.Name) + ".updown"] = upDown;
    Spin = std::make_unique<Win32SpinEdit>(control, upDown, minimum, maximum);
    // The described value, or the minimum when none is given.
    Spin->SetValue(Number(row, "value", minimum));
  } else if (kind == "QToolButton") {
    // A tool button not named btnBack gets the delete glyph. Each bitmap is kept so the destructor
    // can free it.
    HBITMAP glyph = GlyphBitmap(std::string_view(row.Name) == "btnBack" ? art::btnBack : art::btnDeleteBack);
    Glyphs.push_back(glyph);
    SendMessageW(control, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(glyph));
  } else if (kind == "QRadioButton" && IsTrue(row, "checked")) {
    // The described initial check; FormCreate later sets the checks from Settings.
    CheckDlgButton(Window, id, BST_CHECKED);
  }
  return control;
}

void TFMerrowParaWin32::Build(HWND dialog) {
  // Set first: Make, Origin, TextWidth and Centre all work on this window.
  Window = dialog;
  // A negative height asks for a character height of 12 pixels.
  Font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     L"\u5B8B\u4F53");
  SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
  Icon = GlyphIcon(art::FMerrowPara);
  SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon));
  SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Icon));
  // Sizes and places the frame so the client area is exactly ClientWidth x ClientHeight.
  Centre();

  // Relies on table order: a parent's window and a page's tab exist before the rows that use them,
  // so Control(row.Parent) and Origin find them. Tabs are inserted in table order, which matches
  // PageOf's count.
  for (size_t i = 0; i < MerrowParaControls.size(); ++i) {
    const TControlDescription& row = MerrowParaControls[i];
    if (IsPage(row)) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      std::wstring caption = platform::WideFromUtf8(row.Caption);
      item.pszText = caption.data();
      HWND tabs = Control(row.Parent);
      SendMessageW(tabs, TCM_INSERTITEMW, SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0),
                   reinterpret_cast<LPARAM>(&item));
      continue;
    }
    if (HWND control = Make(i)) {
      Windows[row.Name] = control;
      if (const int page = PageOf(row.Name); page >= 0) Paged.emplace_back(page, control);
    }
  }
  // Added by hand on backInt's page, since the up-down has no row of its own.
  Paged.emplace_back(PageOf("backInt"), Control("backInt.updown"));
  // Frames and the page control lie beneath the controls drawn on them.
  SetWindowPos(Control("Bevel1"), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(Control("PageControl1"), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Starts on the described current page and hides the controls of every other page.
  ShowPage(Number(Row("PageControl1"), "currentIndex", 0));

  for (const char* name : {"tbWaveLength", "tbWaveNums", "tbWaveStartY"})
    TrackBars.push_back(std::make_unique<Win32TrackBar>(Control(name)));
  // Radio buttons check within their parent's group.
  std::map<std::string_view, std::pair<int, int>> groups;
  // Maps each parent to the first and last ids of its radio buttons. Ids rise with table order, so
  // the first seen is the lowest. Example: radio buttons in rows 10 to 12 of one parent give (110,
  // 112).
  for (const TControlDescription& row : MerrowParaControls) {
    if (std::string_view(row.Class) != "QRadioButton") continue;
    const int id = Id(row.Name);
    auto [entry, added] = groups.try_emplace(row.Parent, id, id);
    entry->second.second = id;
  }
  const char* checkNames[] = {"cbBird",      "rbDefault",   "rbDesk",      "rbUser",
                              "rbBackPlay1", "rbBackPlay2", "rbBackScale", "rbBackStretch"};
  for (const char* name : checkNames) {
    const auto group = groups.find(Row(name).Parent);
    // A row whose parent has no radio buttons gets (0, 0), so SetChecked uses CheckDlgButton for
    // it.
    const auto [first, last] = group == groups.end() ? std::pair{0, 0} : group->second;
    Checks.push_back(std::make_unique<Win32CheckBox>(Window, Id(name), first, last));
  }
  List = std::make_unique<Win32ListBox>(Control("edtBack"));
  Preview = std::make_unique<TWin32Image>(Control("Image1"));
  Chooser = std::make_unique<TWin32PictureChooser>(Window);
  Errors = std::make_unique<Win32ErrorBox>(Window);
  Bind({.tbWaveLength = TrackBars[0].get(),
        .tbWaveNums = TrackBars[1].get(),
        .tbWaveStartY = TrackBars[2].get(),
        .cbBird = Checks[0].get(),
        .rbDefault = Checks[1].get(),
        .rbDesk = Checks[2].get(),
        .rbUser = Checks[3].get(),
        .edtBack = List.get(),
        .rbBackPlay1 = Checks[4].get(),
        .rbBackPlay2 = Checks[5].get(),
        .backInt = Spin.get(),
        .Image1 = Preview.get(),
        .rbBackScale = Checks[6].get(),
        .rbBackStretch = Checks[7].get(),
        .OpenPictureDialog1 = Chooser.get(),
        .ErrorBox = Errors.get()});
  // Runs after Bind, since it writes to the controls through the bound adapters.
  FormCreate();
  // The page control lies beneath controls that do not clip it, and the first painting of a
  // new dialog does not keep the order: paint everything once more when it is up (a timer
  // comes after the first painting).
  SetTimer(Window, RepaintTimer, 0, nullptr);
  // Posted rather than sent, so the report arrives after WM_INITDIALOG returns and the dialog is
  // visible.
  if (Problem) PostMessageW(Window, ReportProblemMessage, 0, 0);
}

int TFMerrowParaWin32::TextWidth(const std::wstring& text) const {
  // Measures with Font, so it must run after Build has created it.
  HDC dc = GetDC(Window);
  HGDIOBJ old = SelectObject(dc, Font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(Window, dc);
  return size.cx;
}

void TFMerrowParaWin32::Centre() {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(Window, GWL_STYLE));
  const DWORD extended = static_cast<DWORD>(GetWindowLongPtrW(Window, GWL_EXSTYLE));
  RECT frame{0, 0, ClientWidth, ClientHeight};
  // Adds the caption and border for the dialog's own styles. Example: if the frame adds 6x29, the
  // window is 404x432, and in a 1920x1040 work area its left edge is (1920 - 404) / 2 = 758.
  AdjustWindowRectEx(&frame, style, FALSE, extended);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT over{};
  // Falls back to the work area when there is no usable owner window.
  if (Owner == nullptr || !IsWindow(Owner) || !GetWindowRect(Owner, &over))
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  SetWindowPos(Window, nullptr, over.left + (over.right - over.left - width) / 2,
               over.top + (over.bottom - over.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFMerrowParaWin32::ShowPage(int page) {
  SendMessageW(Control("PageControl1"), TCM_SETCURSEL, page, 0);
  // Controls on other pages are hidden, including the up-down added by hand.
  for (const auto& [on, control] : Paged) ShowWindow(control, on == page ? SW_SHOW : SW_HIDE);
}

void TFMerrowParaWin32::Command(int id, int code) {
  // Ids are looked up by name on each command; any id and notification pair not listed is ignored.
  if (id == Id("btnOk") && code == BN_CLICKED) btnOkClick();
  else if (id == Id("btnCancel") && code == BN_CLICKED) btnCancelClick();
  else if (id == Id("btnBack") && code == BN_CLICKED) btnBackClick();
  else if (id == Id("btnDeleteBack") && code == BN_CLICKED) btnDeleteBackClick();
  else if (id == Id("edtBack") && code == LBN_SELCHANGE) edtBackClick();
  else if ((id == Id("rbBackScale") || id == Id("rbBackStretch")) && code == BN_CLICKED)
    rbBackScaleClick();
}

INT_PTR CALLBACK TFMerrowParaWin32::DialogProc(HWND dialog, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // WM_INITDIALOG carries the form pointer that RunSettingsDialog passed. It is stored in the
    // dialog's user slot for every later message; messages before this one find null and are left
    // to the default handling.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<TFMerrowParaWin32*>(lParam)->Build(dialog);
    // TRUE lets the system give focus to the first tab stop.
    return TRUE;
  }
  auto* form = reinterpret_cast<TFMerrowParaWin32*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (form == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      // Enter and Escape press neither button: the dialog has no default or cancel button.
      if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)
        form->Command(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_CLOSE:  // the close box: closes without writing
      form->Close();
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom == form->Control("PageControl1") && header->code == TCN_SELCHANGE)
        form->ShowPage(static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Leaves other owner-drawn items to the default, as well as any drawing before Preview
      // exists.
      if (item->hwndItem != form->Control("Image1") || !form->Preview) return FALSE;
      form->Preview->Paint(item->hDC, item->rcItem);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      // Labels the description greys.
      const int index = GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) - FirstControlId;
      if (index < 0 || index >= static_cast<int>(MerrowParaControls.size())) return FALSE;
      const char* sheet = MerrowParaControls[index].Property("styleSheet");
      // Only labels whose style sheet names that grey are recoloured.
      if (sheet == nullptr || std::string_view(sheet).find("128, 128, 128") == std::string_view::npos)
        return FALSE;
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, RGB(128, 128, 128));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      // A system colour brush, so it is not freed.
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_TIMER:
      if (wParam != RepaintTimer) return FALSE;
      // Killed at once, so the repaint happens only once.
      KillTimer(dialog, RepaintTimer);
      RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return TRUE;
    case ReportProblemMessage:
      // Problem is set here, since the message is posted only when there is one.
      form->ReportDamagedStore(*form->Problem);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Returns the id Make gives a control, or 0 for an unknown name, a page or the root form.
int MerrowParaControlId(std::string_view name) {
  for (size_t i = 0; i < MerrowParaControls.size(); ++i)
    if (name == MerrowParaControls[i].Name && !IsPage(MerrowParaControls[i]) &&
        !std::string_view(MerrowParaControls[i].Parent).empty())
      return FirstControlId + static_cast<int>(i);
  return 0;
}

void RunSettingsDialog(HWND owner, const std::optional<std::string>& loadProblem) {
  // Registers the track bar, tab, up-down and standard classes before any control is made.
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                                                    ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  // An empty template: the controls are made from the description, in pixels.
  struct alignas(4) EmptyTemplate {
    DLGTEMPLATE Head;
    WORD Menu = 0, Class = 0, Title = 0;
  } empty{};
  empty.Head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // On the stack: DialogBoxIndirectParamW runs the modal loop until EndDialog, so the form
  // outlives the dialog window.
  TFMerrowParaWin32 form(owner, loadProblem);
  // Cleared again by the base destructor when the form goes out of scope on return.
  FMerrowPara = &form;
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &empty.Head, owner,
                          &TFMerrowParaWin32::DialogProc, reinterpret_cast<LPARAM>(&form));
}
