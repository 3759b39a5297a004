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

#include "dialog/UMerrowpara.h"

namespace Ui {
class TFMerrowPara;
}
class TOpenPictureDialog;
struct TQtMerrowParaControls;

// The settings dialog on Qt widgets: the form of UMerrowpara.ui, its controls bound to the
// handlers of TFMerrowPara.
class TFMerrowParaQt : public QWidget, public TFMerrowPara {
  Q_OBJECT

 public:
  explicit TFMerrowParaQt(QWidget* parent = nullptr);
  ~TFMerrowParaQt() override;

  // Asks the user for picture files: full paths in the chooser's order, none when cancelled.
  // Shows OpenPictureDialog1 unless replaced (tests supply their own paths).
  std::function<QStringList()> ChoosePictures;
  // The application's standard error box; a modal message box unless replaced.
  std::function<void(const std::exception&)> ShowException;

  TOpenPictureDialog* OpenPictureDialog1() const { return PictureDialog; }

  void Close() override { close(); }
  void SetCaption(const std::string& caption) override;
  // The dialog is closing: it frees itself.
  void FormClose();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void WidenClippedCaptions();

  std::unique_ptr<Ui::TFMerrowPara> Form;
  std::unique_ptr<TQtMerrowParaControls> Bound;
  TOpenPictureDialog* PictureDialog = nullptr;
};

// "宋体" at 12 pixels when that face is installed, else the desktop's default face at 12 pixels.
QFont DialogFont();
// A 16-colour button glyph whose light grey (192, 192, 192) is transparent.
QPixmap TransparentGlyph(const QString& path);

// Runs the settings role's dialog: makes the application object when there is none, shows
// FMerrowPara as the main window and returns when it has closed (the loop's exit code).
// Settings must have been loaded before; what LoadSettings reported, if anything, is shown
// once the dialog is up.
int RunSettingsDialog(const std::optional<std::string>& loadProblem = std::nullopt);
