/*
 * Puts the settings dialog on Qt widgets. The constructor loads the form generated from
 * UMerrowpara.ui and fixes its font and caption widths. It then wraps each control in a small
 * adapter, binds the adapters to TFMerrowPara, connects the widgets' signals to its handlers and
 * ends with FormCreate. The adapters live in Bound and keep non-owning pointers to widgets that
 * the form owns. RunSettingsDialog makes or checks the application object and shows the dialog as
 * the main window. It runs the event loop until the dialog, which frees itself on close, is
 * destroyed.
 */
#include "dialog/UMerrowparaQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include "dialog/TImage.h"
#include "dialog/TListBox.h"
#include "dialog/TOpenPictureDialog.h"
#include "dialog/TSpinEdit.h"
#include "dialog/TTrackBar.h"
#include "platform/Exception.h"
#include "ui_UMerrowpara.h"

// The resources of a static library are only linked in when something refers to them.
static void InitDialogResources() { Q_INIT_RESOURCE(UMerrowpara); }

// Starts from the application font, so the face falls back to the desktop default when neither
// name is installed.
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
  // Set in pixels, so the size stays 12 whichever face was found.
  font.setPixelSize(12);
  return font;
}

QPixmap TransparentGlyph(const QString& path) {
  // Converted to 32-bit ARGB so each pixel can be read and written as one QRgb.
  QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
  const QRgb grey = qRgb(192, 192, 192);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // OR-ing in a full alpha byte compares colour only, whatever alpha the pixel had; a match
      // becomes 0, which is fully transparent.
      if ((row[x] | 0xFF000000u) == grey) row[x] = 0;
    }
  }
  return QPixmap::fromImage(image);
}

namespace {

// Each adapter below holds a non-owning pointer to one form widget and forwards the interface's
// calls to it.
class QtTrackBar final : public controls::TrackBar {
 public:
  explicit QtTrackBar(QSlider* bar) : Bar(bar) {}
  int Position() const override { return Bar->value(); }
  void SetPosition(int position) override { Bar->setValue(position); }

 private:
  QSlider* Bar;
};

class QtCheckBox final : public controls::CheckBox {
 public:
  explicit QtCheckBox(QAbstractButton* button) : Button(button) {}
  bool Checked() const override { return Button->isChecked(); }
  void SetChecked(bool checked) override { Button->setChecked(checked); }

 private:
  QAbstractButton* Button;
};

class QtListBox final : public controls::ListBox {
 public:
  explicit QtListBox(TListBox* list) : List(list) {}
  int Count() const override { return List->count(); }
  std::string Item(int index) const override { return List->item(index)->text().toStdString(); }
  void Add(const std::string& text) override {
    // Blocks signals so adding or deleting rows raises no itemSelectionChanged mid-change; the
    // handlers call edtBackClick themselves afterwards.
    const QSignalBlocker blocker(List);
    List->addItem(QString::fromStdString(text));
  }
  void Delete(int index) override {
    const QSignalBlocker blocker(List);
    // takeItem only detaches the row, so it is deleted here.
    delete List->takeItem(index);
  }
  int ItemIndex() const override { return List->ItemIndex(); }
  void SetItemIndex(int index) override { List->SetItemIndex(index); }
  int TextWidth(const std::string& text) const override {
    return QFontMetrics(List->font()).horizontalAdvance(QString::fromStdString(text));
  }
  int Width() const override { return List->width(); }
  void SetHorizontalExtent(int pixels) override { List->setHorizontalExtent(pixels); }

 private:
  TListBox* List;
};

class QtSpinEdit final : public controls::SpinEdit {
 public:
  explicit QtSpinEdit(QSpinBox* box) : Box(box) {}
  // cleanText gives the text without prefix, suffix or surrounding spaces, which is what
  // IntervalValue parses.
  std::string Text() const override { return Box->cleanText().toStdString(); }
  int Value() const override { return Box->value(); }
  void SetValue(int value) override { Box->setValue(value); }

 private:
  QSpinBox* Box;
};

class QtImage final : public controls::Image {
 public:
  explicit QtImage(TImage* image) : View(image) {}
  void LoadFromFile(const std::string& path) override {
    View->LoadFromFile(QString::fromStdString(path));
  }
  void Clear() override { View->Clear(); }
  void SetProportional(bool proportional) override { View->setProportional(proportional); }

 private:
  TImage* View;
};

class QtPictureChooser final : public controls::PictureChooser {
 public:
  explicit QtPictureChooser(const std::function<QStringList()>& choose) : Choose(choose) {}
  std::vector<std::string> Execute() override {
    std::vector<std::string> paths;
    for (const QString& path : Choose()) paths.push_back(path.toStdString());
    return paths;
  }

 private:
  // A reference to the dialog's own std::function member, so a chooser assigned after construction
  // (as tests do) is the one Execute calls.
  const std::function<QStringList()>& Choose;
};

class QtErrorBox final : public controls::ErrorBox {
 public:
  explicit QtErrorBox(const std::function<void(const std::exception&)>& show) : ShowBox(show) {}
  void Show(const std::exception& error) override {
    // An empty ShowException shows nothing.
    if (ShowBox) ShowBox(error);
  }

 private:
  const std::function<void(const std::exception&)>& ShowBox;
};

}  // namespace

// The adapters of the form's controls, alive as long as the form.
struct TQtMerrowParaControls {
  QtTrackBar tbWaveLength, tbWaveNums, tbWaveStartY;
  QtCheckBox cbBird, rbDefault, rbDesk, rbUser, rbBackPlay1, rbBackPlay2, rbBackScale,
      rbBackStretch;
  QtListBox edtBack;
  QtSpinEdit backInt;
  QtImage Image1;
  QtPictureChooser OpenPictureDialog1;
  QtErrorBox ErrorBox;

  // The addresses of this object's members, valid as long as Bound holds it.
  TMerrowParaControls Pointers() {
    return {.tbWaveLength = &tbWaveLength,
            .tbWaveNums = &tbWaveNums,
            .tbWaveStartY = &tbWaveStartY,
            .cbBird = &cbBird,
            .rbDefault = &rbDefault,
            .rbDesk = &rbDesk,
            .rbUser = &rbUser,
            .edtBack = &edtBack,
            .rbBackPlay1 = &rbBackPlay1,
            .rbBackPlay2 = &rbBackPlay2,
            .backInt = &backInt,
            .Image1 = &Image1,
            .rbBackScale = &rbBackScale,
            .rbBackStretch = &rbBackStretch,
            .OpenPictureDialog1 = &OpenPictureDialog1,
            .ErrorBox = &ErrorBox};
  }
};

TFMerrowParaQt::TFMerrowParaQt(QWidget* parent)
    : QWidget(parent), Form(std::make_unique<Ui::TFMerrowPara>()) {
  // The resources must be registered before the glyphs are loaded from their ":/dialog/" paths
  // below.
  InitDialogResources();
  Form->setupUi(this);
  // Under the description's style sheet the controls take their font from the style sheet,
  // not from the dialog, so the dialog's face goes there too.
  const QFont font = DialogFont();
  setFont(font);
  // The rule is appended to whatever sheet setupUi gave the form, so the description's own rules
  // stay in force.
  setStyleSheet(styleSheet() + QString("\nQWidget { font-family: \"%1\"; font-size: %2px; }")
                                   .arg(font.family())
                                   .arg(font.pixelSize()));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // Fixed, like the window flags that ask for a fixed-size dialog frame.
  setFixedSize(398, 403);
  // Labels take the size of their text, in the dialog's font.
  for (QLabel* label : findChildren<QLabel*>()) label->adjustSize();
  // Runs after the labels are resized and the font is set, since sizeHint depends on the font.
  WidenClippedCaptions();
  Form->btnBack->setIcon(QIcon(TransparentGlyph(":/dialog/btnBack.xpm")));
  Form->btnDeleteBack->setIcon(QIcon(TransparentGlyph(":/dialog/btnDeleteBack.xpm")));

  // A child of the dialog, so it is freed along with it.
  PictureDialog = new TOpenPictureDialog(this);
  PictureDialog->setObjectName("OpenPictureDialog1");
  PictureDialog->SetFilter(PictureFilter());

  // An empty list stands for a cancelled chooser; btnBackClick then returns without changes.
  ChoosePictures = [this]() -> QStringList {
    if (PictureDialog->exec() != QDialog::Accepted) return {};
    return PictureDialog->selectedFiles();
  };
  ShowException = [this](const std::exception& error) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    QString::fromStdString(error.what()), QMessageBox::Ok, this);
    box.exec();
  };

  // Aggregate initialisation is by position, so the adapters must follow the member order of
  // TQtMerrowParaControls; ChoosePictures and ShowException are assigned first because the
  // adapters refer to them.
  Bound.reset(new TQtMerrowParaControls{
      QtTrackBar(Form->tbWaveLength), QtTrackBar(Form->tbWaveNums), QtTrackBar(Form->tbWaveStartY),
      QtCheckBox(Form->cbBird), QtCheckBox(Form->rbDefault), QtCheckBox(Form->rbDesk),
      QtCheckBox(Form->rbUser), QtCheckBox(Form->rbBackPlay1), QtCheckBox(Form->rbBackPlay2),
      QtCheckBox(Form->rbBackScale), QtCheckBox(Form->rbBackStretch), QtListBox(Form->edtBack),
      QtSpinEdit(Form->backInt), QtImage(Form->Image1), QtPictureChooser(ChoosePictures),
      QtErrorBox(ShowException)});
  // Bound before any handler can run: the connections below and FormCreate all go through these
  // pointers.
  Bind(Bound->Pointers());

  connect(Form->btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(Form->btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(Form->btnBack, &QToolButton::clicked, this, [this] { btnBackClick(); });
  connect(Form->btnDeleteBack, &QToolButton::clicked, this, [this] { btnDeleteBackClick(); });
  // Selection changes, including those made from the keyboard, refresh the preview.
  connect(Form->edtBack, &QListWidget::itemSelectionChanged, this, [this] { edtBackClick(); });
  connect(Form->rbBackScale, &QRadioButton::toggled, this, [this] { rbBackScaleClick(); });
  // Switching buttons toggles both, so rbBackScaleClick can run twice; it only reads the current
  // state, so the result is the same.
  connect(Form->rbBackStretch, &QRadioButton::toggled, this, [this] { rbBackScaleClick(); });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Centres the fixed size on the whole primary screen. Example: a 1920x1080 screen at the
    // origin puts the 398x403 dialog at (761, 338).
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  // Last, once every control is bound and connected.
  FormCreate();
}

// Example: a check box at x 10 and 80 wide that needs 120, in a parent 200 wide with a sibling
// starting at 150 on the same row, gets a limit of 146 and grows to min(120, 136) = 120.
void TFMerrowParaQt::WidenClippedCaptions() {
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
      // Rows overlap when their vertical extents share any pixel.
      const bool sameRow = other.top() <= button->geometry().bottom() &&
                           other.bottom() >= button->geometry().top();
      if (sibling != button && sameRow && other.left() > button->x())
        limit = std::min(limit, other.left() - gap);
    }
    const int width = std::min(needed, limit - button->x());
    // Buttons only grow here; they never shrink.
    if (width > button->width()) button->resize(width, button->height());
  }
}

TFMerrowParaQt::~TFMerrowParaQt() {
  // The controls outlive the adapters (QWidget frees its children last): no event of theirs
  // may reach a handler any more.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void TFMerrowParaQt::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

// The closeEvent that follows is accepted, so Qt deletes the widget, which emits destroyed and
// ends the loop in RunSettingsDialog.
void TFMerrowParaQt::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TFMerrowParaQt::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

// Throws when the existing application object cannot show widgets.
int RunSettingsDialog(const std::optional<std::string>& loadProblem) {
  std::unique_ptr<QApplication> ownApplication;
  if (QCoreApplication::instance() == nullptr) {
    // The settings role runs on X11 like the others, whatever QT_QPA_PLATFORM a session sets.
    static char name[] = "lumenmere";
    static char platformSwitch[] = "-platform";
    static char xcb[] = "xcb";
    static char* argv[] = {name, platformSwitch, xcb, nullptr};
    // Without DISPLAY, only the program name is passed and Qt picks its platform itself; otherwise
    // "-platform xcb" is passed as well. The arguments are static because QApplication keeps
    // referring to argc and argv.
    static int argc = qEnvironmentVariableIsEmpty("DISPLAY") ? 1 : 3;
    ownApplication = std::make_unique<QApplication>(argc, argv);
  } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    throw Exception("The settings dialog needs a widget application");
  }
  // A QPointer becomes null once the dialog has freed itself, which the final delete relies on.
  QPointer<TFMerrowParaQt> dialog = new TFMerrowParaQt();
  FMerrowPara = dialog;
  // Closing the main form ends the loop, also when the application keeps running without
  // windows (the window system's application does).
  QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(), &QCoreApplication::quit);
  dialog->show();
  if (loadProblem) {
    // Over the open dialog, from inside the loop, so that closing either ends the loop.
    TFMerrowParaQt* shown = dialog;
    // With the dialog as the context object, the call is dropped if the dialog is gone before the
    // loop reaches it.
    QTimer::singleShot(0, shown, [shown, problem = *loadProblem] { shown->ReportDamagedStore(problem); });
  }
  const int code = QApplication::exec();
  // Deleting a null pointer does nothing, so this is harmless when the dialog has already freed
  // itself.
  delete dialog.data();  // normally gone already: it frees itself when it closes
  return code;
}
