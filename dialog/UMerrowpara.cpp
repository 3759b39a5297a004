/*
 * Carries the settings dialog's handlers, which sit between the loaded Settings, the bound
 * controls and the save sequence. FormCreate copies Settings into the controls. The list handlers
 * keep the background list, its horizontal scroll range and the preview image in step. On Save,
 * Values reads every control and hands the result to SaveSettings, and the form closes only when
 * that call returns. Every handler reaches the widgets only through the adapter pointers in
 * Controls, so Bind must run before any of them.
 */
#include "dialog/UMerrowpara.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Exception.h"

// Set by the run functions while the dialog is up; the destructor clears it only when it still
// points at the form being destroyed.
TFMerrowPara* FMerrowPara = nullptr;

TFMerrowPara::~TFMerrowPara() {
  if (FMerrowPara == this) FMerrowPara = nullptr;
}

void TFMerrowPara::FormCreate() {
  // A BackType outside the three cases keeps whichever radio button the form description checked.
  switch (Settings.BackType) {
    case TBackType::Default: Controls.rbDefault->SetChecked(true); break;
    case TBackType::Desktop: Controls.rbDesk->SetChecked(true); break;
    case TBackType::UserPictures: Controls.rbUser->SetChecked(true); break;
    default: break;  // the design-time choice stays
  }
  // Paths are added in stored order and nothing is selected, so the preview stays empty until the
  // user picks a row.
  for (const std::string& path : Settings.BackPicList) Controls.edtBack->Add(path);
  UpdateListExtent(*Controls.edtBack);
  Controls.cbBird->SetChecked(Settings.SndBird);
  // Out-of-range values land on the nearer end of each control's range.
  Controls.tbWaveLength->SetPosition(Settings.WaveSize);
  Controls.tbWaveStartY->SetPosition(Settings.WaveStartY);
  Controls.tbWaveNums->SetPosition(Settings.FrameCount);
  Controls.backInt->SetValue(Settings.BackInterval);
  if (Settings.BackStretch)
    Controls.rbBackStretch->SetChecked(true);
  else
    Controls.rbBackScale->SetChecked(true);
  // Called directly so the preview's mode matches the checked button, whether or not checking it
  // raised an event.
  rbBackScaleClick();
  if (Settings.RandomPlay)
    Controls.rbBackPlay1->SetChecked(true);
  else
    Controls.rbBackPlay2->SetChecked(true);
  SetCaption("Settings  Ver2.02");
}

void TFMerrowPara::UpdateListExtent(controls::ListBox& listBox) {
  // Example: items 180 and 320 pixels wide in a list 250 wide give an extent of 370; items of at
  // most 250 leave the extent unchanged.
  int largest = 0;
  for (int i = 0; i < listBox.Count(); ++i)
    largest = std::max(largest, listBox.TextWidth(listBox.Item(i)));
  // The range only ever grows: a narrower list keeps the old one.
  if (largest > listBox.Width()) listBox.SetHorizontalExtent(largest + 50);
}

void TFMerrowPara::btnBackClick() {
  std::vector<std::string> files;
  try {
    files = Controls.OpenPictureDialog1->Execute();
  } catch (const std::exception& error) {
    ShowError(error);
    return;
  }
  if (files.empty()) return;
  for (const std::string& file : files) Controls.edtBack->Add(file);
  UpdateListExtent(*Controls.edtBack);
  // Selects the last added file and previews it; the call to edtBackClick does not depend on the
  // selection raising an event.
  Controls.edtBack->SetItemIndex(Controls.edtBack->Count() - 1);
  edtBackClick();
}

void TFMerrowPara::btnDeleteBackClick() {
  controls::ListBox& list = *Controls.edtBack;
  int position = list.ItemIndex();
  if (position < 0) return;
  list.Delete(position);
  // Example: with three rows, deleting row 2 leaves two, so the selection moves to row 1; deleting
  // the only row gives -1, and edtBackClick then clears the preview.
  if (position > list.Count() - 1) position = list.Count() - 1;
  list.SetItemIndex(position);
  UpdateListExtent(list);
  edtBackClick();
}

void TFMerrowPara::edtBackClick() {
  const int position = Controls.edtBack->ItemIndex();
  if (position < 0) {
    Controls.Image1->Clear();
    return;
  }
  try {
    Controls.Image1->LoadFromFile(Controls.edtBack->Item(position));
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

void TFMerrowPara::rbBackScaleClick() {
  Controls.Image1->SetProportional(Controls.rbBackScale->Checked());
}

int32_t TFMerrowPara::IntervalValue() const {
  std::string text = Controls.backInt->Text();
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  // An emptied box yields 5 rather than the spin box's previous value.
  if (text.empty()) return 5;
  char* end = nullptr;
  // Example: "  7.6 " is trimmed to "7.6", strtod reads 7.6 and lround gives 8; with "12x", end
  // stops at 'x', so Value() is used.
  const double typed = std::strtod(text.c_str(), &end);
  // Text that is no number leaves the box's last valid value.
  return *end == '\0' ? static_cast<int32_t>(std::lround(typed)) : Controls.backInt->Value();
}

TDialogValues TFMerrowPara::Values() const {
  TDialogValues values;
  values.WaveLength = Controls.tbWaveLength->Position();
  values.WaveStartY = Controls.tbWaveStartY->Position();
  values.WaveNums = Controls.tbWaveNums->Position();
  values.Bird = Controls.cbBird->Checked();
  values.DefaultChecked = Controls.rbDefault->Checked();
  values.DeskChecked = Controls.rbDesk->Checked();
  for (int i = 0; i < Controls.edtBack->Count(); ++i)
    values.Items.push_back(Controls.edtBack->Item(i));
  values.RandomChecked = Controls.rbBackPlay1->Checked();
  // Taken from the typed text, so an edit the box has not yet accepted is still saved.
  values.Interval = IntervalValue();
  values.StretchChecked = Controls.rbBackStretch->Checked();
  return values;
}

void TFMerrowPara::btnOkClick() {
  try {
    SaveSettings(Values());
  } catch (const std::exception& error) {
    // What was written before the failure stays written; the user can try again.
    ShowError(error);
    return;
  }
  // Reached only when SaveSettings returned without throwing.
  Close();
}

void TFMerrowPara::btnCancelClick() { Close(); }

void TFMerrowPara::ReportDamagedStore(const std::string& problem) {
  ShowError(Exception(problem +
                      ".\n\nSave writes the settings shown here to a new file and keeps the damaged "
                      "one beside it, renamed to end in \".damaged\". Cancel leaves everything as it is."));
}

void TFMerrowPara::ShowError(const std::exception& error) { Controls.ErrorBox->Show(error); }
