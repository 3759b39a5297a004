#include "dialog/UMerrowpara.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "dialog/TImage.h"
#include "dialog/TListBox.h"
#include "dialog/TOpenPictureDialog.h"
#include "platform/Exception.h"
#include "ui_UMerrowpara.h"

// The resources of a static library are only linked in when something refers to them.
static void InitDialogResources() { Q_INIT_RESOURCE(UMerrowpara); }

TFMerrowPara* FMerrowPara = nullptr;

QFont DialogFont() {
  QFont font = QApplication::font();
  const QStringList families = QFontDatabase::families();
  // The face is listed under its Chinese name or its English one, depending on the locale.
  for (const QString& name : {QString::fromUtf8("宋体"), QStringLiteral("SimSun")}) {
    if (families.contains(name, Qt::CaseInsensitive)) {
      font = QFont(name);
      break;
    }
  }
  font.setPixelSize(12);
  return font;
}

QPixmap TransparentGlyph(const QString& path) {
  QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
  const QRgb grey = qRgb(192, 192, 192);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((row[x] | 0xFF000000u) == grey) row[x] = 0;
    }
  }
  return QPixmap::fromImage(image);
}

TFMerrowPara::TFMerrowPara(QWidget* parent)
    : QWidget(parent), Form(std::make_unique<Ui::TFMerrowPara>()) {
  InitDialogResources();
  Form->setupUi(this);
  // Under the description's style sheet the controls take their font from the style sheet,
  // not from the dialog, so the dialog's face goes there too.
  const QFont font = DialogFont();
  setFont(font);
  setStyleSheet(styleSheet() + QString("\nQWidget { font-family: \"%1\"; font-size: %2px; }")
                                   .arg(font.family())
                                   .arg(font.pixelSize()));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(398, 403);
  // Labels take the size of their text, in the dialog's font.
  for (QLabel* label : findChildren<QLabel*>()) label->adjustSize();
  WidenClippedCaptions();
  Form->btnBack->setIcon(QIcon(TransparentGlyph(":/dialog/btnBack.xpm")));
  Form->btnDeleteBack->setIcon(QIcon(TransparentGlyph(":/dialog/btnDeleteBack.xpm")));

  PictureDialog = new TOpenPictureDialog(this);
  PictureDialog->setObjectName("OpenPictureDialog1");
  PictureDialog->SetFilter(PictureFilter());

  ChoosePictures = [this]() -> QStringList {
    if (PictureDialog->exec() != QDialog::Accepted) return {};
    return PictureDialog->selectedFiles();
  };
  ShowException = [this](const std::exception& error) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    QString::fromStdString(error.what()), QMessageBox::Ok, this);
    box.exec();
  };

  connect(Form->btnOk, &QPushButton::clicked, this, &TFMerrowPara::btnOkClick);
  connect(Form->btnCancel, &QPushButton::clicked, this, &TFMerrowPara::btnCancelClick);
  connect(Form->btnBack, &QToolButton::clicked, this, &TFMerrowPara::btnBackClick);
  connect(Form->btnDeleteBack, &QToolButton::clicked, this, &TFMerrowPara::btnDeleteBackClick);
  connect(Form->edtBack, &QListWidget::itemSelectionChanged, this, &TFMerrowPara::edtBackClick);
  connect(Form->rbBackScale, &QRadioButton::toggled, this, &TFMerrowPara::rbBackScaleClick);
  connect(Form->rbBackStretch, &QRadioButton::toggled, this, &TFMerrowPara::rbBackScaleClick);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  FormCreate();
}

void TFMerrowPara::WidenClippedCaptions() {
  // The layout was drawn for a narrow face; in a wider fallback face a check box or radio
  // button takes the room its caption needs, up to its right-hand neighbour or its parent's
  // edge, rather than cutting the caption off.
  constexpr int gap = 4;
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    if (!qobject_cast<QRadioButton*>(button) && !qobject_cast<QCheckBox*>(button)) continue;
    const int needed = button->sizeHint().width();
    if (needed <= button->width()) continue;
    int limit = button->parentWidget()->width() - gap;
    for (QWidget* sibling : button->parentWidget()->findChildren<QWidget*>(
             QString(), Qt::FindDirectChildrenOnly)) {
      const QRect other = sibling->geometry();
      const bool sameRow = other.top() <= button->geometry().bottom() &&
                           other.bottom() >= button->geometry().top();
      if (sibling != button && sameRow && other.left() > button->x())
        limit = std::min(limit, other.left() - gap);
    }
    const int width = std::min(needed, limit - button->x());
    if (width > button->width()) button->resize(width, button->height());
  }
}

TFMerrowPara::~TFMerrowPara() {
  if (FMerrowPara == this) FMerrowPara = nullptr;
}

void TFMerrowPara::FormCreate() {
  switch (Settings.BackType) {
    case TBackType::Default: Form->rbDefault->setChecked(true); break;
    case TBackType::Desktop: Form->rbDesk->setChecked(true); break;
    case TBackType::UserPictures: Form->rbUser->setChecked(true); break;
    default: break;  // the design-time choice stays
  }
  {
    const QSignalBlocker blocker(Form->edtBack);
    for (const std::string& path : Settings.BackPicList)
      Form->edtBack->addItem(QString::fromStdString(path));
  }
  UpdateListExtent(Form->edtBack);
  Form->cbBird->setChecked(Settings.SndBird);
  // Out-of-range values land on the nearer end of each control's range.
  Form->tbWaveLength->setValue(Settings.WaveSize);
  Form->tbWaveStartY->setValue(Settings.WaveStartY);
  Form->tbWaveNums->setValue(Settings.FrameCount);
  Form->backInt->setValue(Settings.BackInterval);
  if (Settings.BackStretch)
    Form->rbBackStretch->setChecked(true);
  else
    Form->rbBackScale->setChecked(true);
  rbBackScaleClick();
  if (Settings.RandomPlay)
    Form->rbBackPlay1->setChecked(true);
  else
    Form->rbBackPlay2->setChecked(true);
  setWindowTitle(QStringLiteral("Settings  Ver2.02"));
}

void TFMerrowPara::UpdateListExtent(TListBox* listBox) {
  const QFontMetrics metrics(listBox->font());
  int largest = 0;
  for (int i = 0; i < listBox->count(); ++i)
    largest = std::max(largest, metrics.horizontalAdvance(listBox->item(i)->text()));
  // The range only ever grows: a narrower list keeps the old one.
  if (largest > listBox->width()) listBox->setHorizontalExtent(largest + 50);
}

void TFMerrowPara::btnBackClick() {
  QStringList files;
  try {
    files = ChoosePictures();
  } catch (const std::exception& error) {
    ShowError(error);
    return;
  }
  if (files.isEmpty()) return;
  {
    const QSignalBlocker blocker(Form->edtBack);
    Form->edtBack->addItems(files);
  }
  UpdateListExtent(Form->edtBack);
  Form->edtBack->SetItemIndex(Form->edtBack->count() - 1);
  edtBackClick();
}

void TFMerrowPara::btnDeleteBackClick() {
  TListBox* list = Form->edtBack;
  int position = list->ItemIndex();
  if (position < 0) return;
  {
    const QSignalBlocker blocker(list);
    delete list->takeItem(position);
  }
  if (position > list->count() - 1) position = list->count() - 1;
  list->SetItemIndex(position);
  UpdateListExtent(list);
  edtBackClick();
}

void TFMerrowPara::edtBackClick() {
  const int position = Form->edtBack->ItemIndex();
  if (position < 0) {
    Form->Image1->Clear();
    return;
  }
  try {
    Form->Image1->LoadFromFile(Form->edtBack->item(position)->text());
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

void TFMerrowPara::rbBackScaleClick() {
  Form->Image1->setProportional(Form->rbBackScale->isChecked());
}

int32_t TFMerrowPara::IntervalValue() const {
  const QString text = Form->backInt->cleanText().trimmed();
  if (text.isEmpty()) return 5;
  bool ok = false;
  const double typed = QLocale().toDouble(text, &ok);
  return ok ? static_cast<int32_t>(std::lround(typed)) : Form->backInt->value();
}

TDialogValues TFMerrowPara::Values() const {
  TDialogValues values;
  values.WaveLength = Form->tbWaveLength->value();
  values.WaveStartY = Form->tbWaveStartY->value();
  values.WaveNums = Form->tbWaveNums->value();
  values.Bird = Form->cbBird->isChecked();
  values.DefaultChecked = Form->rbDefault->isChecked();
  values.DeskChecked = Form->rbDesk->isChecked();
  for (int i = 0; i < Form->edtBack->count(); ++i)
    values.Items.push_back(Form->edtBack->item(i)->text().toStdString());
  values.RandomChecked = Form->rbBackPlay1->isChecked();
  values.Interval = IntervalValue();
  values.StretchChecked = Form->rbBackStretch->isChecked();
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
  close();
}

void TFMerrowPara::ReportDamagedStore(const std::string& problem) {
  ShowError(Exception(problem +
                      ".\n\nSave writes the settings shown here to a new file and keeps the damaged "
                      "one beside it, renamed to end in \".damaged\". Cancel leaves everything as it is."));
}

void TFMerrowPara::btnCancelClick() { close(); }

void TFMerrowPara::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TFMerrowPara::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TFMerrowPara::ShowError(const std::exception& error) {
  if (ShowException) ShowException(error);
}

int RunSettingsDialog(const std::optional<std::string>& loadProblem) {
  std::unique_ptr<QApplication> ownApplication;
  if (QCoreApplication::instance() == nullptr) {
    // The settings role runs on X11 like the others, whatever QT_QPA_PLATFORM a session sets.
    static char name[] = "lumenmere";
    static char platformSwitch[] = "-platform";
    static char xcb[] = "xcb";
    static char* argv[] = {name, platformSwitch, xcb, nullptr};
    static int argc = qEnvironmentVariableIsEmpty("DISPLAY") ? 1 : 3;
    ownApplication = std::make_unique<QApplication>(argc, argv);
  } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    throw Exception("The settings dialog needs a widget application");
  }
  QPointer<TFMerrowPara> dialog = new TFMerrowPara();
  FMerrowPara = dialog;
  // Closing the main form ends the loop, also when the application keeps running without
  // windows (the window system's application does).
  QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(), &QCoreApplication::quit);
  dialog->show();
  if (loadProblem) {
    // Over the open dialog, from inside the loop, so that closing either ends the loop.
    TFMerrowPara* shown = dialog;
    QTimer::singleShot(0, shown, [shown, problem = *loadProblem] { shown->ReportDamagedStore(problem); });
  }
  const int code = QApplication::exec();
  delete dialog.data();  // normally gone already: it frees itself when it closes
  return code;
}
