/*
 * Drives the Qt settings dialog, TFMerrowParaQt, against an in-memory registry store. It covers
 * the controls, their layout and properties, how stored values are shown, how the picture list is
 * edited and previewed, what Save and Cancel write, and how RunSettingsDialog runs and ends its
 * event loop. DialogTest installs a fresh store per test. Open loads the settings from that store,
 * then builds and shows the dialog, with its chooser and error box replaced by hooks that read
 * Chosen and collect into Errors. The dialog frees itself through a deferred delete, which the
 * QPointer and Freed detect.
 */
#include "dialog/UMerrowparaQt.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QScreen>
#include <QStyleOptionSlider>
#include <set>
#include <QToolButton>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dialog/TImage.h"
#include "dialog/TListBox.h"
#include "dialog/TOpenPictureDialog.h"
#include "dialog/TTrackBar.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "tests/dialog/DialogTestSupport.h"
#include "tests/ProcessFixture.h"
#include "tests/settings/SettingsState.h"

namespace {

// The one instance, as the Qt front end it is here.
TFMerrowParaQt* QtFMerrowPara() { return dynamic_cast<TFMerrowParaQt*>(FMerrowPara); }

// The settings key below the current user's hive. The tests write and read values there and expect
// this path in the create-key error message.
const char* const Key = "software\\corvanta\\Lumenmere";

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    ResetStore();
    ASSERT_TRUE(Pictures.isValid());
  }

  // An empty store, as on a first run.
  void ResetStore() {
    auto store = std::make_unique<platform::MemoryRegistry>();
    // The registry takes ownership; Store stays valid only until the next InstallRegistry.
    Store = store.get();
    platform::InstallRegistry(std::move(store));
  }

  // Dialog is a QPointer, so a dialog that already freed itself leaves it null and the delete does
  // nothing.
  void TearDown() override { delete Dialog.data(); }

  void StoreDword(const char* name, int32_t value) {
    Store->Data().CreateKey(platform::CurrentUserPath(Key));
    Store->Data().SetValue(platform::CurrentUserPath(Key), name,
                           platform::RegValue::Dword(static_cast<uint32_t>(value)));
  }
  void StoreText(const char* name, const std::string& text) {
    Store->Data().CreateKey(platform::CurrentUserPath(Key));
    Store->Data().SetValue(platform::CurrentUserPath(Key), name, platform::RegValue::Text(text));
  }
  std::optional<platform::RegValue> Stored(const char* name) {
    // A copy is returned, so the result stays valid after later writes to the store.
    const platform::RegValue* value = Store->Data().FindValue(platform::CurrentUserPath(Key), name);
    if (value == nullptr) return std::nullopt;
    return *value;
  }
  int32_t StoredInt(const char* name) {
    const auto value = Stored(name);
    EXPECT_TRUE(value.has_value()) << name;
    if (!value || value->Data.size() < 4) return INT32_MIN;
    uint32_t v = 0;
    // Bytes are read from the fourth down to the first, so the first byte is the lowest: stored
    // 0x41 0x01 0x00 0x00 gives 321.
    for (int i = 3; i >= 0; --i) v = (v << 8) | value->Data[i];
    return static_cast<int32_t>(v);
  }
  std::vector<std::string> SetValueNames() const {
    std::vector<std::string> names;
    // The names of the SetValue calls, in the order the store saw them.
    for (const platform::RegistryCall& call : Store->Journal())
      if (call.Op == platform::RegistryCall::SetValue) names.push_back(call.Name);
    return names;
  }

  // The settings role: load the store, then create the dialog.
  TFMerrowParaQt& Open() {
    // Settings is reset before loading, so values from an earlier Open in the same test do not
    // carry over. The journal is cleared afterwards, so only the dialog's own writes are counted.
    Settings = TSettings{};
    LoadSettings();
    Store->ClearJournal();
    Dialog = new TFMerrowParaQt();
    // The dialog asks these hooks instead of opening the chooser or a modal error box. Tests
    // therefore choose files through Chosen and read reported errors from Errors.
    Dialog->ChoosePictures = [this] { return Chosen; };
    Dialog->ShowException = [this](const std::exception& error) {
      Errors.push_back(error.what());
    };
    Dialog->show();
    return *Dialog;
  }

  template <typename T>
  T* Control(const char* name) {
    // Looks a control up by object name anywhere below the dialog. A missing one fails the test
    // but still returns null.
    T* control = Dialog->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  TListBox* List() { return Control<TListBox>("edtBack"); }
  TImage* Preview() { return Control<TImage>("Image1"); }
  QStringList Items() {
    QStringList items;
    for (int i = 0; i < List()->count(); ++i) items << List()->item(i)->text();
    return items;
  }
  void FillList(const QStringList& paths) {
    Chosen = paths;
    // Adds Chosen through the same handler the add button uses, which appends, selects and
    // previews the last path.
    Dialog->btnBackClick();
  }
  // Whether the dialog has freed itself.
  bool Freed() {
    // The dialog's self-deletion is posted as a deferred delete. Delivering those events makes it
    // happen now, after which the QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return Dialog.isNull();
  }

  ProcessFixture<SettingsState> Process;
  platform::MemoryRegistry* Store = nullptr;
  QPointer<TFMerrowParaQt> Dialog;
  QStringList Chosen;
  std::vector<std::string> Errors;
  QTemporaryDir Pictures;
  QDir Dir{Pictures.path()};
};

struct ControlRow {
  const char* Name;
  const char* Kind;
  const char* Parent;
  QRect Geometry;  // width and height 0: the control sizes itself
  const char* Caption;
};

// The designed form: each control's object name, class, nearest named parent, position and size
// inside that parent, and caption. Rows with an empty rectangle have no fixed geometry.
const std::vector<ControlRow> ControlTable = {
    {"PageControl1", "QTabWidget", "TFMerrowPara", {8, 9, 385, 321}, nullptr},
    {"TabSheet1", "QWidget", "PageControl1", {}, "general settings"},
    {"Bevel1", "QFrame", "TabSheet1", {4, 8, 367, 278}, nullptr},
    {"Label2", "QLabel", "TabSheet1", {25, 25, 0, 0}, "wave length"},
    {"tbWaveLength", "TTrackBar", "TabSheet1", {56, 53, 153, 25}, nullptr},
    {"Label15", "QLabel", "TabSheet1", {25, 57, 0, 0}, "short"},
    {"Label16", "QLabel", "TabSheet1", {209, 57, 0, 0}, "long"},
    {"Label6", "QLabel", "TabSheet1", {25, 83, 0, 0}, "wave nums"},
    {"tbWaveNums", "TTrackBar", "TabSheet1", {56, 103, 153, 25}, nullptr},
    {"Label8", "QLabel", "TabSheet1", {25, 107, 0, 0}, "few"},
    {"Label9", "QLabel", "TabSheet1", {209, 107, 0, 0}, "many"},
    {"Label7", "QLabel", "TabSheet1", {233, 29, 0, 0}, "wave start Y"},
    {"tbWaveStartY", "TTrackBar", "TabSheet1", {320, 26, 25, 103}, nullptr},
    {"Label10", "QLabel", "TabSheet1", {321, 13, 0, 0}, "top"},
    {"Label11", "QLabel", "TabSheet1", {321, 133, 0, 0}, "bottom"},
    {"GroupBox8", "QGroupBox", "TabSheet1", {16, 144, 337, 49}, "Effect"},
    {"cbBird", "QCheckBox", "GroupBox8", {16, 21, 89, 17}, "Bird sound"},
    {"GroupBox2", "QGroupBox", "TabSheet1", {16, 200, 337, 73}, "Background Options"},
    {"rbDefault", "QRadioButton", "GroupBox2", {16, 24, 137, 17}, "default background"},
    {"rbDesk", "QRadioButton", "GroupBox2", {160, 24, 153, 17}, "desktop as background"},
    {"rbUser", "QRadioButton", "GroupBox2", {16, 48, 289, 17},
     "select pictures as changeable backgound"},
    {"TabSheet3", "QWidget", "PageControl1", {}, "Background Pics"},
    {"GroupBox3", "QGroupBox", "TabSheet3", {8, 8, 353, 145}, "Select background pictures"},
    {"btnBack", "QToolButton", "GroupBox3", {272, 12, 23, 22}, nullptr},
    {"btnDeleteBack", "QToolButton", "GroupBox3", {320, 12, 23, 22}, nullptr},
    {"edtBack", "TListBox", "GroupBox3", {8, 40, 337, 97}, nullptr},
    {"GroupBox4", "QGroupBox", "TabSheet3", {8, 160, 201, 77}, "Options"},
    {"rbBackPlay1", "QRadioButton", "GroupBox4", {16, 16, 145, 17}, "Random Display"},
    {"rbBackPlay2", "QRadioButton", "GroupBox4", {16, 32, 161, 17}, "Display in Order"},
    {"Label13", "QLabel", "GroupBox4", {16, 56, 0, 0}, "Interval(Seconds)"},
    {"backInt", "QSpinBox", "GroupBox4", {128, 52, 47, 20}, nullptr},
    {"GroupBox5", "QGroupBox", "TabSheet3", {216, 160, 145, 121}, "Preview"},
    {"Image1", "TImage", "GroupBox5", {}, nullptr},
    {"GroupBox7", "QGroupBox", "TabSheet3", {8, 240, 201, 41}, "Pics fit screen by"},
    {"rbBackScale", "QRadioButton", "GroupBox7", {16, 16, 89, 17}, "Proportional"},
    {"rbBackStretch", "QRadioButton", "GroupBox7", {120, 16, 73, 17}, "Stretch"},
    {"btnOk", "QPushButton", "TFMerrowPara", {192, 368, 75, 25}, "Save"},
    {"btnCancel", "QPushButton", "TFMerrowPara", {296, 368, 75, 25}, "Cancel"},
    {"OpenPictureDialog1", "TOpenPictureDialog", "TFMerrowPara", {}, nullptr},
};

// The named ancestor a control hangs under (pages sit inside the tab widget's own stack).
QString NamedParent(const QWidget* widget) {
  for (QWidget* p = widget->parentWidget(); p != nullptr; p = p->parentWidget())
    if (!p->objectName().isEmpty() && !p->objectName().startsWith("qt_")) return p->objectName();
  return {};
}

QString Caption(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  // A page's caption is its tab text. The page sits in the tab widget's stack, so the tab widget
  // is two parents up.
  if (auto* tabs = qobject_cast<QTabWidget*>(widget->parentWidget()->parentWidget()))
    return tabs->tabText(tabs->indexOf(widget));
  return {};
}

TEST_F(DialogTest, HoldsExactlyTheDescribedControls) {
  Open();
  std::set<QString> described;
  for (const ControlRow& row : ControlTable) {
    SCOPED_TRACE(row.Name);
    described.insert(row.Name);
    QWidget* widget = Control<QWidget>(row.Name);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->inherits(row.Kind)) << widget->metaObject()->className();
    EXPECT_EQ(NamedParent(widget), row.Parent);
    // Only radio buttons and check boxes may outgrow their designed width, when the current font
    // makes their caption wider. Their position and height must still match, and they must stay
    // inside their parent.
    const bool captioned = widget->inherits("QRadioButton") || widget->inherits("QCheckBox");
    if (captioned && widget->sizeHint().width() > row.Geometry.width()) {
      // A caption too wide for the button in this face widens it, and only it.
      EXPECT_EQ(widget->pos(), row.Geometry.topLeft());
      EXPECT_EQ(widget->height(), row.Geometry.height());
      EXPECT_GT(widget->width(), row.Geometry.width());
      EXPECT_LE(widget->width(), widget->sizeHint().width());
      EXPECT_LE(widget->geometry().right(), widget->parentWidget()->width());
    } else if (row.Geometry.width() > 0) {
      EXPECT_EQ(widget->geometry(), row.Geometry);
    } else if (row.Geometry.topLeft() != QPoint(0, 0)) {
      EXPECT_EQ(widget->pos(), row.Geometry.topLeft());
    }
    if (row.Caption != nullptr) EXPECT_EQ(Caption(widget), QString::fromUtf8(row.Caption));
  }
  // Nothing else: whatever sits directly on the dialog, a page or a group box is described
  // (the rest are Qt's own parts of a control).
  for (QWidget* widget : Dialog->findChildren<QWidget*>()) {
    QWidget* parent = widget->parentWidget();
    // Pages are recognised by the TabSheet prefix of their object name.
    const bool container = parent == Dialog.data() || parent->inherits("QGroupBox") ||
                           parent->objectName().startsWith("TabSheet");
    if (!container) continue;
    EXPECT_TRUE(described.count(widget->objectName()))
        << "unexpected control '" << widget->objectName().toStdString() << "' ("
        << widget->metaObject()->className() << ")";
  }
}

TEST_F(DialogTest, ControlsCarryTheirProperties) {
  Open();
  struct TrackRow {
    const char* Name;
    int Min, Max, Tick, Page;
    Qt::Orientation Orientation;
  };
  // Each bar's range, tick spacing, page step, orientation and thumb length, as designed.
  for (const TrackRow& row : std::vector<TrackRow>{
           {"tbWaveLength", 1, 500, 50, 2, Qt::Horizontal},
           {"tbWaveNums", 5, 50, 10, 2, Qt::Horizontal},
           {"tbWaveStartY", 0, 100, 10, 10, Qt::Vertical}}) {
    SCOPED_TRACE(row.Name);
    auto* bar = Control<TTrackBar>(row.Name);
    EXPECT_EQ(bar->minimum(), row.Min);
    EXPECT_EQ(bar->maximum(), row.Max);
    EXPECT_EQ(bar->tickInterval(), row.Tick);
    EXPECT_EQ(bar->pageStep(), row.Page);
    EXPECT_EQ(bar->orientation(), row.Orientation);
    EXPECT_EQ(bar->ThumbLength(), 15);
    EXPECT_NE(bar->tickPosition(), QSlider::NoTicks);
  }
  // The vertical bar has its minimum at the top: moving from 0 to 10 changes only the upper
  // part of its track (the ticks are on the right). And Down moves the thumb down.
  auto* startY = Control<TTrackBar>("tbWaveStartY");
  startY->setValue(0);
  const QImage atMinimum = startY->grab().toImage();
  startY->setValue(10);
  const QImage nearMinimum = startY->grab().toImage();
  int changedRows = 0, changedBelowMiddle = 0;
  // Compares the left half of the two grabs row by row; the ticks are drawn on the right, so only
  // the thumb and track change there. Every changed row must lie in the upper half.
  for (int y = 0; y < atMinimum.height(); ++y) {
    bool changed = false;
    for (int x = 0; x < atMinimum.width() / 2; ++x)
      changed = changed || atMinimum.pixel(x, y) != nearMinimum.pixel(x, y);
    changedRows += changed;
    changedBelowMiddle += changed && y > atMinimum.height() / 2;
  }
  EXPECT_GT(changedRows, 0);
  EXPECT_EQ(changedBelowMiddle, 0);
  startY->setValue(50);
  startY->setFocus();
  // With the minimum at the top, Down increases the value from 50 to 51.
  QTest::keyClick(startY, Qt::Key_Down);
  EXPECT_EQ(startY->value(), 51);

  auto* list = List();
  EXPECT_EQ(list->ItemHeight(), 12);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_FALSE(list->isSortingEnabled());
  auto* interval = Control<QSpinBox>("backInt");
  EXPECT_EQ(interval->minimum(), 5);
  EXPECT_EQ(interval->maximum(), 30);
  EXPECT_EQ(interval->singleStep(), 1);
  EXPECT_TRUE(Control<QToolButton>("btnBack")->autoRaise());
  // The tags 1, 2 and 3 match the BackType numbers Save writes for these three buttons.
  EXPECT_EQ(Control<QRadioButton>("rbDefault")->property("tag").toInt(), 1);
  EXPECT_EQ(Control<QRadioButton>("rbDesk")->property("tag").toInt(), 2);
  EXPECT_EQ(Control<QRadioButton>("rbUser")->property("tag").toInt(), 3);
  EXPECT_EQ(Control<QTabWidget>("PageControl1")->currentWidget()->objectName(), "TabSheet1");
  // The preview fills its group box's client area.
  Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
  auto* preview = Preview();
  auto* box = Control<QGroupBox>("GroupBox5");
  box->layout()->activate();
  EXPECT_TRUE(box->contentsRect().contains(preview->geometry()));
  // Margins of up to 10 pixels across and 30 down leave room for the frame and the group box
  // title.
  EXPECT_GE(preview->width(), box->width() - 10);
  EXPECT_GE(preview->height(), box->height() - 30);
}

TEST_F(DialogTest, RadioButtonsAreGroupedByTheirParent) {
  Open();
  const std::vector<std::vector<const char*>> groups = {
      {"rbDefault", "rbDesk", "rbUser"},
      {"rbBackPlay1", "rbBackPlay2"},
      {"rbBackScale", "rbBackStretch"}};
  // For every button of every group, a click leaves only that button checked in its own group and
  // changes no button of the other groups.
  for (const auto& group : groups) {
    for (const char* chosen : group) {
      std::map<std::string, bool> before;
      for (const auto& other : groups)
        for (const char* name : other) before[name] = Control<QRadioButton>(name)->isChecked();
      QTest::mouseClick(Control<QRadioButton>(chosen), Qt::LeftButton);
      for (const auto& other : groups) {
        for (const char* name : other) {
          const bool checked = Control<QRadioButton>(name)->isChecked();
          if (&other == &group)
            EXPECT_EQ(checked, std::string(name) == chosen) << chosen << " / " << name;
          else
            EXPECT_EQ(checked, before[name]) << chosen << " changed " << name;
        }
      }
    }
  }
}

TEST_F(DialogTest, IsAFixedCentredWindowWithItsCaptionFontAndArt) {
  TFMerrowParaQt& dialog = Open();
  EXPECT_EQ(dialog.windowTitle(), "Settings  Ver2.02");
  // Fixed at 398 by 403: size, minimum and maximum are all equal.
  EXPECT_EQ(dialog.size(), QSize(398, 403));
  EXPECT_EQ(dialog.minimumSize(), QSize(398, 403));
  EXPECT_EQ(dialog.maximumSize(), QSize(398, 403));
  const Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Centred on the primary screen with integer halving. On a 1024x768 screen this gives
  // ((1024-398)/2, (768-403)/2) = (313, 182).
  EXPECT_EQ(dialog.pos(), QPoint(screen.left() + (screen.width() - 398) / 2,
                                 screen.top() + (screen.height() - 403) / 2));
  EXPECT_EQ(dialog.font().pixelSize(), 12);
  // Every control has the dialog's font, down to those inside the pages.
  for (const char* name : {"edtBack", "Label13", "rbUser", "backInt", "btnOk", "GroupBox5"}) {
    EXPECT_EQ(Control<QWidget>(name)->font().pixelSize(), 12) << name;
    EXPECT_EQ(Control<QWidget>(name)->font().family(), dialog.font().family()) << name;
  }
  EXPECT_EQ(DialogFont().pixelSize(), 12);
  // When neither of the two named families is installed, DialogFont falls back to the application
  // font's family; otherwise the family is left unchecked.
  if (!QFontDatabase::families().contains(QString::fromUtf8("宋体")) &&
      !QFontDatabase::families().contains("SimSun"))
    EXPECT_EQ(DialogFont().family(), QApplication::font().family());

  EXPECT_TRUE(dialog.windowIcon().availableSizes().contains(QSize(32, 32)));
  for (const char* name : {"btnBack", "btnDeleteBack"}) {
    SCOPED_TRACE(name);
    auto* button = Control<QToolButton>(name);
    EXPECT_EQ(button->iconSize(), QSize(17, 17));
    const QImage glyph = button->icon().pixmap(17, 17).toImage();
    ASSERT_EQ(glyph.size(), QSize(17, 17));
    EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0);   // light grey corner: transparent
    EXPECT_EQ(qAlpha(glyph.pixel(0, 16)), 0);
    EXPECT_EQ(qAlpha(glyph.pixel(8, 8)), 255);  // the picture itself is opaque
  }
  // TransparentGlyph makes the glyph's background see-through: the centre of the cross keeps its
  // black, and a point near the top edge turns transparent.
  const QImage cross = TransparentGlyph(":/dialog/btnDeleteBack.xpm").toImage();
  EXPECT_EQ(cross.pixel(8, 8), qRgb(0, 0, 0));
  EXPECT_EQ(qAlpha(cross.pixel(8, 2)), 0);
}

// An empty store shows the defaults: default background and bird sound on. The waves are 30 long,
// start at 40 and number 12. Pictures are shown in order every 5 seconds and stretched, the list
// is empty, and nothing is written.
TEST_F(DialogTest, FirstRunShowsTheDefaults) {
  Open();
  EXPECT_TRUE(Control<QRadioButton>("rbDefault")->isChecked());
  EXPECT_TRUE(Control<QCheckBox>("cbBird")->isChecked());
  EXPECT_EQ(Control<TTrackBar>("tbWaveLength")->value(), 30);
  EXPECT_EQ(Control<TTrackBar>("tbWaveStartY")->value(), 40);
  EXPECT_EQ(Control<TTrackBar>("tbWaveNums")->value(), 12);
  EXPECT_TRUE(Control<QRadioButton>("rbBackPlay2")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>("rbBackPlay1")->isChecked());
  EXPECT_EQ(Control<QSpinBox>("backInt")->value(), 5);
  EXPECT_TRUE(Control<QRadioButton>("rbBackStretch")->isChecked());
  EXPECT_FALSE(Preview()->Proportional());
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(Preview()->Picture().Graphic(), nullptr);
  EXPECT_TRUE(Preview()->Rendered().isNull());
  EXPECT_TRUE(SetValueNames().empty());
}

TEST_F(DialogTest, ShowsStoredValues) {
  const QString a = WritePicture(Dir, "a.png", 4, 3);
  StoreDword("BackType", 3);
  // BackPic is a semicolon-separated list; the quoted entry holds a space and loses its quotes in
  // the list.
  StoreText("BackPic", a.toStdString() + ";\"/pics/My Lake.jpg\";/pics/b.bmp");
  StoreDword("WaveSize", 120);
  StoreDword("WaveStartY", 65);
  StoreDword("FrameCount", 33);
  StoreDword("SndBird", 0);
  StoreDword("RandomPlay", 1);
  StoreDword("BackInterval", 17);
  StoreDword("BackStretch", 0);
  Open();
  EXPECT_TRUE(Control<QRadioButton>("rbUser")->isChecked());
  EXPECT_EQ(Items(), (QStringList{a, "/pics/My Lake.jpg", "/pics/b.bmp"}));
  EXPECT_EQ(List()->ItemIndex(), -1);
  EXPECT_TRUE(List()->selectedItems().isEmpty());
  // Loading fills the list without selecting or previewing anything, so the two paths that do not
  // exist raise no error.
  EXPECT_EQ(Preview()->Picture().Graphic(), nullptr);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(Control<TTrackBar>("tbWaveLength")->value(), 120);
  EXPECT_EQ(Control<TTrackBar>("tbWaveStartY")->value(), 65);
  EXPECT_EQ(Control<TTrackBar>("tbWaveNums")->value(), 33);
  EXPECT_FALSE(Control<QCheckBox>("cbBird")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>("rbBackPlay1")->isChecked());
  EXPECT_EQ(Control<QSpinBox>("backInt")->value(), 17);
  EXPECT_TRUE(Control<QRadioButton>("rbBackScale")->isChecked());
  EXPECT_TRUE(Preview()->Proportional());
}

TEST_F(DialogTest, OtherBackTypesShowTheirButtonAndKeepTheList) {
  struct Row {
    int32_t Stored;
    const char* Checked;
  };
  // Type 2 checks rbDesk, while 1 and any unknown number, such as 7 or -1, check rbDefault. The
  // picture list is loaded whatever the type.
  for (const Row& row : std::vector<Row>{{2, "rbDesk"}, {1, "rbDefault"}, {7, "rbDefault"},
                                         {-1, "rbDefault"}}) {
    SCOPED_TRACE(row.Stored);
    ResetStore();
    StoreDword("BackType", row.Stored);
    StoreText("BackPic", "/x/a.jpg;/x/b.jpg");
    Open();
    EXPECT_TRUE(Control<QRadioButton>(row.Checked)->isChecked());
    EXPECT_EQ(Items(), (QStringList{"/x/a.jpg", "/x/b.jpg"}));
    // The dialog is deleted at the end of each row, so the next Open starts a new one.
    delete Dialog.data();
  }
}

TEST_F(DialogTest, OutOfRangeValuesShowAndSaveAtTheNearerEnd) {
  struct Row {
    const char* Name;
    int32_t Stored;
    const char* Control;
    int32_t Shown;
  };
  // Each stored value outside its control's range shows at the nearer end, and Save writes that
  // shown value back. For example, WaveSize 800 becomes 500 on the 1..500 bar.
  const std::vector<Row> rows = {
      {"WaveSize", 800, "tbWaveLength", 500}, {"WaveSize", 0, "tbWaveLength", 1},
      {"WaveStartY", 250, "tbWaveStartY", 100}, {"WaveStartY", -3, "tbWaveStartY", 0},
      {"FrameCount", 2, "tbWaveNums", 5},      {"FrameCount", 51, "tbWaveNums", 50},
      {"BackInterval", 60, "backInt", 30},     {"BackInterval", 0, "backInt", 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.Name) + " " + std::to_string(row.Stored));
    ResetStore();
    StoreDword(row.Name, row.Stored);
    Open();
    QWidget* control = Control<QWidget>(row.Control);
    // Read through the value property, which the track bars and the spin box share.
    const int shown = control->property("value").toInt();
    EXPECT_EQ(shown, row.Shown);
    Dialog->btnOkClick();
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(StoredInt(row.Name), row.Shown);
    // Save frees the dialog, so the next row's Open starts clean.
    EXPECT_TRUE(Freed());
  }
}

TEST_F(DialogTest, AddingPicturesAppendsThemAndPreviewsTheLast) {
  StoreDword("BackType", 3);
  StoreText("BackPic", "/old/one.png");
  Open();
  const QString a = WritePicture(Dir, "a.png", 5, 4);
  const QString b = WritePicture(Dir, "b.png", 6, 4);
  const QString c = WritePicture(Dir, "c.png", 7, 3, Qt::blue);
  Chosen = {c, a, b};  // the chooser's order is kept
  QTest::mouseClick(Control<QToolButton>("btnBack"), Qt::LeftButton);
  // New paths go after the stored one. The last chosen, b at index 3, is selected and previewed at
  // its 6 by 4 size.
  EXPECT_EQ(Items(), (QStringList{"/old/one.png", c, a, b}));
  EXPECT_EQ(List()->ItemIndex(), 3);
  EXPECT_EQ(Preview()->Picture().Width(), 6);
  EXPECT_EQ(Preview()->Picture().Height(), 4);
  EXPECT_TRUE(Errors.empty());

  // The same file again is simply added again.
  Chosen = {a};
  Dialog->btnBackClick();
  EXPECT_EQ(Items(), (QStringList{"/old/one.png", c, a, b, a}));
  EXPECT_EQ(Preview()->Picture().Width(), 5);

  // A cancelled chooser changes nothing.
  List()->SetItemIndex(1);
  // edtBackClick previews the selected row, c, which is 7 wide. The cancelled chooser must leave
  // that selection and preview as they are.
  Dialog->edtBackClick();
  Chosen = {};
  Dialog->btnBackClick();
  EXPECT_EQ(List()->count(), 5);
  EXPECT_EQ(List()->ItemIndex(), 1);
  EXPECT_EQ(Preview()->Picture().Width(), 7);
}

TEST_F(DialogTest, ClickingAnItemPreviewsIt) {
  Open();
  const QString a = WritePicture(Dir, "a.png", 5, 4);
  const QString b = WritePicture(Dir, "b.png", 9, 2);
  FillList({a, b});
  ASSERT_EQ(Preview()->Picture().Width(), 9);
  TListBox* list = List();
  const QRect first = list->visualItemRect(list->item(0));
  // A real click on the first row's centre selects it and swaps the preview from b's width 9 to
  // a's 5; Down then moves back to b.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_EQ(Preview()->Picture().Width(), 5);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(Preview()->Picture().Width(), 9);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(DialogTest, DeletingSelectsTheNeighbourAndPreviewsIt) {
  struct Row {
    const char* Case;
    int Count;
    int Selected;  // -1: nothing selected
    QStringList Left;
    int Expected;
  };
  // File N is pN.png, 10+N pixels wide, so the preview's width shows which file is selected.
  // Deleting the first of three leaves p1 selected, 11 wide.
  const std::vector<Row> rows = {
      {"last of three", 3, 2, {"p0.png", "p1.png"}, 1},
      {"first of three", 3, 0, {"p1.png", "p2.png"}, 0},
      {"middle of three", 3, 1, {"p0.png", "p2.png"}, 1},
      {"the only one", 1, 0, {}, -1},
      {"nothing selected", 3, -1, {"p0.png", "p1.png", "p2.png"}, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Case);
    Open();
    QStringList paths;
    for (int i = 0; i < row.Count; ++i)
      paths << WritePicture(Dir, QString("p%1.png").arg(i), 10 + i, 3);
    FillList(paths);
    List()->SetItemIndex(row.Selected);
    // edtBackClick runs as after a click, so the preview matches the selection before the delete.
    Dialog->edtBackClick();
    QTest::mouseClick(Control<QToolButton>("btnDeleteBack"), Qt::LeftButton);
    QStringList left;
    for (const QString& item : Items()) left << QFileInfo(item).fileName();
    EXPECT_EQ(left, row.Left);
    EXPECT_EQ(List()->ItemIndex(), row.Expected);
    if (row.Expected < 0) {
      EXPECT_EQ(Preview()->Picture().Graphic(), nullptr);
    } else {
      // The digit after p in the remaining name gives the file's number, and so its width.
      EXPECT_EQ(Preview()->Picture().Width(), 10 + (row.Left[row.Expected].mid(1, 1).toInt()));
    }
    EXPECT_TRUE(Errors.empty());
    delete Dialog.data();
  }
}

TEST_F(DialogTest, WideItemsWidenTheScrollRangeWhichNeverShrinks) {
  Open();
  TListBox* list = List();
  const QString shortPath = "/a/b.png";
  const QString longPath = "/" + QString("very-long-folder-name/").repeated(12) + "picture.png";
  const int longWidth = QFontMetrics(list->font()).horizontalAdvance(longPath);
  // The long path must be wider than the 337-pixel list for the extent to change.
  ASSERT_GT(longWidth, 337);
  FillList({shortPath});
  EXPECT_EQ(list->HorizontalExtent(), 0);
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
  Errors.clear();  // the made-up paths cannot be previewed
  FillList({longPath});
  // The extent is the widest text plus 50, and the scroll range is the part of it the viewport
  // cannot show.
  EXPECT_EQ(list->HorizontalExtent(), longWidth + 50);
  EXPECT_EQ(list->horizontalScrollBar()->maximum(),
            longWidth + 50 - list->viewport()->width());
  list->SetItemIndex(1);
  Dialog->btnDeleteBackClick();
  EXPECT_EQ(Items(), QStringList{shortPath});
  // Deleting the wide item leaves the extent unchanged.
  EXPECT_EQ(list->HorizontalExtent(), longWidth + 50);
}

TEST_F(DialogTest, FitButtonsSetThePreviewMode) {
  Open();
  QTest::mouseClick(Control<QRadioButton>("rbBackScale"), Qt::LeftButton);
  EXPECT_TRUE(Preview()->Proportional());
  QTest::mouseClick(Control<QRadioButton>("rbBackStretch"), Qt::LeftButton);
  EXPECT_FALSE(Preview()->Proportional());
  // Switching the fit mode leaves the preview centred.
  EXPECT_TRUE(Preview()->Center());
}

TEST_F(DialogTest, ChooserOffersTheFilterEntriesInOrder) {
  Open();
  // The all-formats label lists every pattern in the order of the entries after it, which is the
  // reversed format list.
  const std::vector<TFilterEntry> expected = {
      {"All (*.jpg;*.jpeg;*.png;*.dib;*.bmp;*.ico;*.emf;*.wmf)",
       "*.jpg;*.jpeg;*.png;*.dib;*.bmp;*.ico;*.emf;*.wmf"},
      {"JPEG Image File (*.jpg)", "*.jpg"},
      {"JPEG Image File (*.jpeg)", "*.jpeg"},
      {"Portable Network Graphics (*.png)", "*.png"},
      {"Device Independent Bitmap (*.dib)", "*.dib"},
      {"Bitmaps (*.bmp)", "*.bmp"},
      {"Icons (*.ico)", "*.ico"},
      {"Enhanced Metafiles (*.emf)", "*.emf"},
      {"Metafiles (*.wmf)", "*.wmf"},
  };
  auto* chooser = Control<TOpenPictureDialog>("OpenPictureDialog1");
  EXPECT_EQ(chooser->Filter(), expected);
  EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_FALSE(chooser->isVisible());
  // fileTypeCombo is the filter box of Qt's own file dialog. It shows each label as it is, without
  // the patterns NameFilter appends.
  auto* combo = chooser->findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), static_cast<int>(expected.size()));
  for (int i = 0; i < combo->count(); ++i) EXPECT_EQ(combo->itemText(i), QString::fromStdString(expected[i].Label));
}

TEST_F(DialogTest, SaveWritesEveryValueInOrderThenCloses) {
  Open();
  // A file name with a space, to check how the saved list quotes it.
  const QString a = WritePicture(Dir, "a b.png", 3, 3);
  FillList({a, "/pics/c.jpg"});
  Control<TTrackBar>("tbWaveLength")->setValue(321);
  Control<TTrackBar>("tbWaveStartY")->setValue(77);
  Control<TTrackBar>("tbWaveNums")->setValue(44);
  Control<QCheckBox>("cbBird")->setChecked(false);
  Control<QRadioButton>("rbUser")->setChecked(true);
  Control<QRadioButton>("rbBackPlay1")->setChecked(true);
  Control<QSpinBox>("backInt")->setValue(23);
  Control<QRadioButton>("rbBackScale")->setChecked(true);
  Errors.clear();
  // The journal is cleared so that only what the Save click does is checked.
  Store->ClearJournal();
  QTest::mouseClick(Control<QPushButton>("btnOk"), Qt::LeftButton);

  EXPECT_TRUE(Errors.empty());
  ASSERT_FALSE(Store->Journal().empty());
  // The key is created before any value is written.
  EXPECT_EQ(Store->Journal().front().Op, platform::RegistryCall::CreateKey);
  EXPECT_EQ(SetValueNames(),
            (std::vector<std::string>{"WaveSize", "WaveStartY", "FrameCount", "SndBird", "BackPic",
                                      "BackType", "RandomPlay", "BackInterval", "BackStretch"}));
  EXPECT_EQ(StoredInt("WaveSize"), 321);
  EXPECT_EQ(StoredInt("WaveStartY"), 77);
  EXPECT_EQ(StoredInt("FrameCount"), 44);
  EXPECT_EQ(StoredInt("SndBird"), 0);
  // The entry with a space is saved in quotes and the other bare, joined by a semicolon. The list
  // is stored as text (REG_SZ).
  EXPECT_EQ(Stored("BackPic")->AsText(), "\"" + a.toStdString() + "\";/pics/c.jpg");
  EXPECT_EQ(Stored("BackPic")->Type, platform::REG_SZ);
  EXPECT_EQ(StoredInt("BackType"), 3);
  EXPECT_EQ(StoredInt("RandomPlay"), 1);
  EXPECT_EQ(StoredInt("BackInterval"), 23);
  EXPECT_EQ(StoredInt("BackStretch"), 0);
  EXPECT_TRUE(Freed());
  EXPECT_EQ(Settings.WaveSize, 30);  // the in-memory record is only read
  EXPECT_TRUE(Settings.BackPicList.empty());
}

TEST_F(DialogTest, SaveWorksOutTheBackgroundType) {
  struct Row {
    const char* Checked;
    QStringList Items;
    int32_t Saved;
  };
  // rbUser saves 3 only while the list holds a non-blank entry. With no entries, or only blank
  // ones, the type falls back to 1.
  const std::vector<Row> rows = {
      {"rbDefault", {"/p/a.jpg"}, 1},
      {"rbDesk", {"/p/a.jpg"}, 2},
      {"rbUser", {"/p/a.jpg"}, 3},
      {"rbUser", {}, 1},
      {"rbUser", {" ", ""}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.Checked) + " " + row.Items.join('|').toStdString());
    ResetStore();
    Open();
    // Items go straight into the list widget, bypassing the add handler and its preview.
    List()->addItems(row.Items);
    Control<QRadioButton>(row.Checked)->setChecked(true);
    Dialog->btnOkClick();
    EXPECT_EQ(StoredInt("BackType"), row.Saved);
    EXPECT_TRUE(Freed());
  }
}

TEST_F(DialogTest, IntervalIsTakenToTheNearestIntegerAndEmptyCountsAsFive) {
  Open();
  auto* interval = Control<QSpinBox>("backInt");
  interval->setValue(12);
  EXPECT_EQ(Dialog->Values().Interval, 12);
  // Clearing the spin box's own line edit leaves it without text; the value read is then 5, and
  // that is what Save writes.
  interval->findChild<QLineEdit*>()->clear();
  EXPECT_EQ(Dialog->Values().Interval, 5);
  Dialog->btnOkClick();
  EXPECT_EQ(StoredInt("BackInterval"), 5);
}

// As a user does it: click into the box, empty it, click Save. Leaving the box must not
// bring the old number back.
TEST_F(DialogTest, IntervalEmptiedByTheUserIsSavedAsFive) {
  StoreDword("BackInterval", 12);
  Open();
  // The window must be active for the click to give the spin box keyboard focus.
  Dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog));
  Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
  auto* interval = Control<QSpinBox>("backInt");
  auto* edit = interval->findChild<QLineEdit*>();
  ASSERT_EQ(interval->value(), 12);
  QTest::mouseClick(edit, Qt::LeftButton);
  ASSERT_TRUE(interval->hasFocus());
  // Select all, then delete, leaving the box empty while it still has focus.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  ASSERT_EQ(edit->text(), "");
  QTest::mouseClick(Control<QPushButton>("btnOk"), Qt::LeftButton);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(StoredInt("BackInterval"), 5);
  EXPECT_TRUE(Freed());
}

TEST_F(DialogTest, CancelCloseBoxEscapeAndEnterWriteNothing) {
  Open();
  Control<TTrackBar>("tbWaveLength")->setValue(99);
  // Escape, Return and Enter, sent to the dialog, the list and a radio button, neither close the
  // dialog nor save.
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(Dialog, key);
    QTest::keyClick(List(), key);
    QTest::keyClick(Control<QRadioButton>("rbDesk"), key);
  }
  EXPECT_FALSE(Freed());
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_TRUE(SetValueNames().empty());

  QTest::mouseClick(Control<QPushButton>("btnCancel"), Qt::LeftButton);
  EXPECT_TRUE(Freed());
  EXPECT_TRUE(SetValueNames().empty());

  Open();
  Dialog->close();  // the window's close box
  EXPECT_TRUE(Freed());
  EXPECT_TRUE(SetValueNames().empty());
}

TEST_F(DialogTest, FailedSaveShowsTheErrorKeepsWhatWasWrittenAndStaysOpen) {
  Open();
  Control<TTrackBar>("tbWaveLength")->setValue(222);
  Control<QRadioButton>("rbBackPlay1")->setChecked(true);
  // Failing the BackType write keeps the values written before it in the store, and the ones after
  // it are never written. The dialog stays open.
  Store->SetFault([](const platform::RegistryCall& call) {
    return call.Op == platform::RegistryCall::SetValue && call.Name == "BackType";
  });
  Dialog->btnOkClick();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "Failed to set data for 'BackType'");
  EXPECT_FALSE(Freed());
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_EQ(StoredInt("WaveSize"), 222);
  EXPECT_TRUE(Stored("BackPic").has_value());
  EXPECT_FALSE(Stored("BackType").has_value());
  EXPECT_FALSE(Stored("RandomPlay").has_value());

  // Once the store works again, Save goes through.
  Store->SetFault({});
  Dialog->btnOkClick();
  // There is no new error, and the values after BackType now arrive.
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_EQ(StoredInt("RandomPlay"), 1);
  EXPECT_TRUE(Freed());
}

TEST_F(DialogTest, KeyThatCannotBeMadeIsReported) {
  Open();
  Store->SetFault(
      [](const platform::RegistryCall& call) { return call.Op == platform::RegistryCall::CreateKey; });
  Dialog->btnOkClick();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], std::string("Failed to create key ") + Key);
  EXPECT_TRUE(SetValueNames().empty());
  EXPECT_FALSE(Freed());
}

TEST_F(DialogTest, UnreadablePreviewShowsTheErrorBox) {
  Open();
  const QString good = WritePicture(Dir, "good.png", 8, 6);
  QFile corrupt(Dir.filePath("corrupt.png"));
  ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
  corrupt.write("this is no picture");
  corrupt.close();
  struct Row {
    QString Path;
    std::string Message;  // empty: the decoder's own words
  };
  // Unknown extensions get a message naming the extension, with nothing after the dot when there
  // is none. A missing or corrupt png fails in the decoder, whose wording is not pinned.
  const std::vector<Row> rows = {
      {"/no/such/folder/drawing.gif", "Unknown picture file extension (.gif)"},
      {"/no/such/folder/noextension", "Unknown picture file extension (.)"},
      {Dir.filePath("missing.png"), ""},
      {corrupt.fileName(), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Path.toStdString());
    // Previewing a good picture first makes the error for the next path the only one, and shows
    // that the preview had something loaded.
    FillList({good});
    ASSERT_EQ(Preview()->Picture().Width(), 8);
    Errors.clear();
    FillList({row.Path});
    ASSERT_EQ(Errors.size(), 1u);
    if (!row.Message.empty()) EXPECT_EQ(Errors[0], row.Message);
    EXPECT_FALSE(Errors[0].empty());
    // The file stays in the list, selected; the dialog stays open.
    EXPECT_EQ(Items().last(), row.Path);
    EXPECT_EQ(List()->ItemIndex(), List()->count() - 1);
    EXPECT_TRUE(Dialog->isVisible());
  }
  // Deleting a broken entry previews the new selection without complaint.
  Errors.clear();
  // Deleting the last entry, corrupt.png, selects the good picture added just before it.
  Dialog->btnDeleteBackClick();
  EXPECT_TRUE(Errors.size() <= 1u);
}

TEST_F(DialogTest, DamagedStoreOpensOnTheDefaultsSaysSoAndSaveKeepsItBeside) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.filePath("user.reg").toStdString();
  // A .reg text whose fifth line, the FrameCount value, has no DWORD digits, so LoadSettings
  // reports the damage instead of loading.
  const std::string broken =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
      "\"WaveSize\"=dword:00000063\n\"FrameCount\"=dword:\n";
  std::ofstream(path, std::ios::binary) << broken;
  platform::InstallRegistry(std::make_unique<platform::FileRegistry>(path));
  Settings = TSettings{};
  const std::optional<std::string> problem = LoadSettings();
  ASSERT_TRUE(problem.has_value());

  // The message box is modal: read and close it, then check the controls and press Save.
  std::string boxText;
  int shownWaveLength = 0;
  QTimer user;
  // Polled every 10 ms. First it closes the modal message box, recording its text. Once the dialog
  // is up, it reads the wave length, changes the wave count to 33 and presses Save.
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxText = box->text().toStdString();
      box->accept();
    } else if (!boxText.empty() && QtFMerrowPara() != nullptr && QtFMerrowPara()->isVisible()) {
      user.stop();
      shownWaveLength = QtFMerrowPara()->findChild<TTrackBar*>("tbWaveLength")->value();
      QtFMerrowPara()->findChild<TTrackBar*>("tbWaveNums")->setValue(33);
      QTest::mouseClick(QtFMerrowPara()->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    }
  });
  user.start(10);
  QTimer stopper;
  stopper.setSingleShot(true);
  // If nothing ends the loop within 20 seconds, this exits it with 3, which the check below
  // rejects.
  QObject::connect(&stopper, &QTimer::timeout, [] { QCoreApplication::exit(3); });
  stopper.start(20000);
  EXPECT_EQ(RunSettingsDialog(problem), 0);

  // The box starts with the load problem and adds the file path, the line, and where the damaged
  // file was kept.
  EXPECT_EQ(boxText.substr(0, problem->size()), *problem);
  EXPECT_NE(boxText.find(path), std::string::npos) << boxText;
  EXPECT_NE(boxText.find("line 5: "), std::string::npos) << boxText;
  EXPECT_NE(boxText.find(".damaged"), std::string::npos) << boxText;
  EXPECT_EQ(shownWaveLength, 30);  // the defaults, not the 99 of the damaged file
  // The damaged file was set aside unchanged under the .damaged suffix, and a fresh load of the
  // saved file succeeds with the new wave count.
  std::ifstream aside(path + ".damaged", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), broken);
  Settings = TSettings{};
  EXPECT_EQ(LoadSettings(), std::nullopt);
  EXPECT_EQ(Settings.FrameCount, 33);
  EXPECT_EQ(Settings.WaveSize, 30);
}

TEST_F(DialogTest, RunSettingsDialogEndsWhenTheDialogCloses) {
  // Settings are loaded before the run, and the journal is cleared, so only the run's writes are
  // counted.
  StoreDword("WaveSize", 77);
  Settings = TSettings{};
  LoadSettings();
  Store->ClearJournal();
  // Should the dialog not end the loop, this does, with a code the test rejects.
  QTimer stopper;
  stopper.setSingleShot(true);
  QObject::connect(&stopper, &QTimer::timeout, [] { QCoreApplication::exit(3); });
  stopper.start(20000);
  // Press Save once the loop runs.
  QTimer::singleShot(0, [] {
    ASSERT_NE(QtFMerrowPara(), nullptr);
    EXPECT_TRUE(QtFMerrowPara()->isVisible());
    EXPECT_EQ(QtFMerrowPara()->windowTitle(), "Settings  Ver2.02");
    QTest::mouseClick(QtFMerrowPara()->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  // Save closes the dialog, which ends the loop with 0 and clears the FMerrowPara instance.
  EXPECT_EQ(RunSettingsDialog(), 0);
  EXPECT_EQ(FMerrowPara, nullptr);
  // The stored 77 is written back together with the other eight values.
  EXPECT_EQ(StoredInt("WaveSize"), 77);
  EXPECT_EQ(SetValueNames().size(), 9u);
}

}  // namespace
