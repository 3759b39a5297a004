#pragma once
#include <exception>
#include <string>

#include "dialog/DialogControls.h"
#include "settings/Settings.h"

// The controls the handlers work on, named as on the form; every pointer is set.
struct TMerrowParaControls {
  controls::TrackBar* tbWaveLength = nullptr;
  controls::TrackBar* tbWaveNums = nullptr;
  controls::TrackBar* tbWaveStartY = nullptr;
  controls::CheckBox* cbBird = nullptr;
  controls::CheckBox* rbDefault = nullptr;
  controls::CheckBox* rbDesk = nullptr;
  controls::CheckBox* rbUser = nullptr;
  controls::ListBox* edtBack = nullptr;
  controls::CheckBox* rbBackPlay1 = nullptr;
  controls::CheckBox* rbBackPlay2 = nullptr;
  controls::SpinEdit* backInt = nullptr;
  controls::Image* Image1 = nullptr;
  controls::CheckBox* rbBackScale = nullptr;
  controls::CheckBox* rbBackStretch = nullptr;
  controls::PictureChooser* OpenPictureDialog1 = nullptr;
  controls::ErrorBox* ErrorBox = nullptr;
};

// The settings dialog: shows the loaded Settings, lets the user build the list of background
// pictures with a preview, and on Save writes every value to the store. These are its
// handlers; a front end builds the form from UMerrowpara.ui, binds its controls and routes
// its controls' events here.
class TFMerrowPara {
 public:
  virtual ~TFMerrowPara();

  void FormCreate();
  void btnOkClick();
  void btnCancelClick();
  void btnBackClick();
  void btnDeleteBackClick();
  void edtBackClick();
  void rbBackScaleClick();
  void UpdateListExtent(controls::ListBox& listBox);

  // The control values as the save sequence reads them.
  TDialogValues Values() const;
  // Tells the user that the store could not be loaded (the problem names the file and the
  // fault) and what Save and Cancel will do about it.
  void ReportDamagedStore(const std::string& problem);

  // The form's window: closing it frees the form and, as the main form, ends the program.
  virtual void Close() = 0;
  virtual void SetCaption(const std::string& caption) = 0;

 protected:
  // Call once the controls exist, before FormCreate.
  void Bind(const TMerrowParaControls& controls) { Controls = controls; }

 private:
  void ShowError(const std::exception& error);
  int32_t IntervalValue() const;

  TMerrowParaControls Controls;
};

// The one instance while the settings role runs.
extern TFMerrowPara* FMerrowPara;
