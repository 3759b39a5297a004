#pragma once
#include <QFont>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings/Settings.h"

namespace Ui {
class TFMerrowPara;
}
class TListBox;
class TOpenPictureDialog;

// The settings dialog: shows the loaded Settings on two pages, lets the user build the
// list of background pictures with a preview, and on Save writes every value to the store.
// Its controls and their properties come from UMerrowpara.ui.
class TFMerrowPara : public QWidget {
  Q_OBJECT

 public:
  explicit TFMerrowPara(QWidget* parent = nullptr);
  ~TFMerrowPara() override;

  // Asks the user for picture files: full paths in the chooser's order, none when cancelled.
  // Shows OpenPictureDialog1 unless replaced (tests supply their own paths).
  std::function<QStringList()> ChoosePictures;
  // The application's standard error box; a modal message box unless replaced.
  std::function<void(const std::exception&)> ShowException;

  TOpenPictureDialog* OpenPictureDialog1() const { return PictureDialog; }
  // The control values as the save sequence reads them.
  TDialogValues Values() const;
  // Tells the user that the store could not be loaded (the problem names the file and the
  // fault) and what Save and Cancel will do about it.
  void ReportDamagedStore(const std::string& problem);

 public slots:
  void FormCreate();
  void btnOkClick();
  void btnCancelClick();
  void btnBackClick();
  void btnDeleteBackClick();
  void edtBackClick();
  void rbBackScaleClick();
  void UpdateListExtent(TListBox* listBox);
  // The dialog is closing: it frees itself.
  void FormClose();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowError(const std::exception& error);
  int32_t IntervalValue() const;
  void WidenClippedCaptions();

  std::unique_ptr<Ui::TFMerrowPara> Form;
  TOpenPictureDialog* PictureDialog = nullptr;
};

// The one instance while the settings role runs.
extern TFMerrowPara* FMerrowPara;

// "宋体" at 12 pixels when that face is installed, else the desktop's default face at 12 pixels.
QFont DialogFont();
// A 16-colour button glyph whose light grey (192, 192, 192) is transparent.
QPixmap TransparentGlyph(const QString& path);

// Runs the settings role's dialog: makes the application object when there is none, shows
// FMerrowPara as the main window and returns when it has closed (the loop's exit code).
// Settings must have been loaded before; what LoadSettings reported, if anything, is shown
// once the dialog is up.
int RunSettingsDialog(const std::optional<std::string>& loadProblem = std::nullopt);
