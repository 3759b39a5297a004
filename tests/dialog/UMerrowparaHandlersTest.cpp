// The dialog's handlers on plain fake controls: what both front ends share.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "dialog/UMerrowpara.h"
#include "platform/Registry.h"

namespace {

// A list that keeps its items in a vector. Delete drops the selection, so any selection after a
// delete comes from the handler. An index past the end selects nothing.
struct FakeList final : controls::ListBox {
  std::vector<std::string> Items;
  int Selected = -1;
  int Extent = 0;
  int Count() const override { return static_cast<int>(Items.size()); }
  std::string Item(int index) const override { return Items.at(index); }
  void Add(const std::string& text) override { Items.push_back(text); }
  void Delete(int index) override {
    Items.erase(Items.begin() + index);
    Selected = -1;
  }
  int ItemIndex() const override { return Selected; }
  void SetItemIndex(int index) override { Selected = index < Count() ? index : -1; }
  // Seven pixels a character, in a list 337 pixels wide.
  int TextWidth(const std::string& text) const override { return 7 * static_cast<int>(text.size()); }
  // At seven pixels a character, 48 characters are 336 pixels and still fit this 337-pixel list,
  // while 60 characters are 420 pixels and do not.
  int Width() const override { return 337; }
  void SetHorizontalExtent(int pixels) override { Extent = pixels; }
};

struct FakeTrackBar final : controls::TrackBar {
  FakeTrackBar(int min, int max) : Min(min), Max(max) {}
  int Min, Max, Pos = 0;
  int Position() const override { return Pos; }
  // Clamps to the range given at construction, so an out-of-range setting shows at the nearer end.
  void SetPosition(int position) override { Pos = std::clamp(position, Min, Max); }
};

struct FakeSpinEdit final : controls::SpinEdit {
  // Text and Value are kept apart. SetValue clamps to 5..30 and updates both, while a test writing
  // Shown directly changes only the text, as typing into the box would.
  std::string Shown = "5";
  int Last = 5;
  std::string Text() const override { return Shown; }
  int Value() const override { return Last; }
  void SetValue(int value) override {
    Last = std::clamp(value, 5, 30);
    Shown = std::to_string(Last);
  }
};

struct FakeCheck final : controls::CheckBox {
  // Behaves like radio buttons: checking a button that belongs to a group first unchecks every
  // button of that group. The check box has no group.
  std::vector<FakeCheck*>* Group = nullptr;
  bool On = false;
  bool Checked() const override { return On; }
  void SetChecked(bool checked) override {
    if (checked && Group)
      for (FakeCheck* other : *Group) other->On = false;
    On = checked;
  }
};

struct FakeImage final : controls::Image {
  std::string Shown;  // empty: cleared
  bool Proportional = false;
  void LoadFromFile(const std::string& path) override {
    // Any path containing "broken" throws, which lets tests reach the handlers' error path for a
    // failed preview.
    if (path.find("broken") != std::string::npos) throw std::runtime_error("cannot read " + path);
    Shown = path;
  }
  void Clear() override { Shown.clear(); }
  void SetProportional(bool proportional) override { Proportional = proportional; }
};

struct FakeChooser final : controls::PictureChooser {
  std::vector<std::string> Next;
  // Returns whatever the test queued; an empty list is what a cancelled chooser gives.
  std::vector<std::string> Execute() override { return Next; }
};

struct FakeErrorBox final : controls::ErrorBox {
  std::vector<std::string> Shown;
  void Show(const std::exception& error) override { Shown.push_back(error.what()); }
};

class FakeForm final : public TFMerrowPara {
 public:
  // Groups are wired and rbDefault is checked before Bind and FormCreate. FormCreate therefore
  // starts from the designed state, with every slot pointing at a fake.
  FakeForm() {
    for (auto* group : {&Background, &Order, &Fit})
      for (FakeCheck* button : *group) button->Group = group;
    rbDefault.On = true;  // the design-time choice
    Bind({.tbWaveLength = &tbWaveLength, .tbWaveNums = &tbWaveNums,
          .tbWaveStartY = &tbWaveStartY, .cbBird = &cbBird, .rbDefault = &rbDefault,
          .rbDesk = &rbDesk, .rbUser = &rbUser, .edtBack = &edtBack,
          .rbBackPlay1 = &rbBackPlay1, .rbBackPlay2 = &rbBackPlay2, .backInt = &backInt,
          .Image1 = &Image1, .rbBackScale = &rbBackScale, .rbBackStretch = &rbBackStretch,
          .OpenPictureDialog1 = &Chooser, .ErrorBox = &Errors});
    FormCreate();
  }
  // Closing only records the request, so tests can see whether a handler closed the form.
  void Close() override { Closed = true; }
  void SetCaption(const std::string& caption) override { Caption = caption; }

  FakeTrackBar tbWaveLength{1, 500}, tbWaveNums{5, 50}, tbWaveStartY{0, 100};
  FakeCheck cbBird, rbDefault, rbDesk, rbUser, rbBackPlay1, rbBackPlay2, rbBackScale, rbBackStretch;
  std::vector<FakeCheck*> Background{&rbDefault, &rbDesk, &rbUser}, Order{&rbBackPlay1, &rbBackPlay2},
      Fit{&rbBackScale, &rbBackStretch};
  FakeList edtBack;
  FakeSpinEdit backInt;
  FakeImage Image1;
  FakeChooser Chooser;
  FakeErrorBox Errors;
  bool Closed = false;
  std::string Caption;
};

class HandlersTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // Removing the store after each test keeps one test's data out of the next.
  void TearDown() override { platform::InstallRegistry(nullptr); }
  void Reset() {
    auto store = std::make_unique<platform::MemoryRegistry>();
    // The registry owns the store; this raw pointer stays valid until another store is installed.
    Store = store.get();
    platform::InstallRegistry(std::move(store));
  }
  // Numbers are stored as DWORDs and the picture list as text under BackPic, then read back
  // through LoadSettings. The journal is cleared last, so Written reports only what the form
  // itself writes.
  void Load(const std::map<std::string, int32_t>& numbers, const std::string& pictures = "") {
    const auto key = platform::CurrentUserPath(SettingsKeyPath);
    Store->Data().CreateKey(key);
    for (const auto& [name, value] : numbers)
      Store->Data().SetValue(key, name, platform::RegValue::Dword(static_cast<uint32_t>(value)));
    if (!pictures.empty()) Store->Data().SetValue(key, "BackPic", platform::RegValue::Text(pictures));
    Settings = TSettings{};
    LoadSettings();
    Store->ClearJournal();
  }
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const platform::RegistryCall& call : Store->Journal())
      if (call.Op == platform::RegistryCall::SetValue) names.push_back(call.Name);
    return names;
  }
  int32_t StoredInt(const char* name) {
    const platform::RegValue* value =
        Store->Data().FindValue(platform::CurrentUserPath(SettingsKeyPath), name);
    if (value == nullptr || value->Data.size() < 4) return INT32_MIN;
    // The four bytes are little-endian: 0x41, 0x01, 0, 0 gives 321. A missing or short value gives
    // INT32_MIN.
    return static_cast<int32_t>(value->Data[0] | value->Data[1] << 8 | value->Data[2] << 16 |
                                static_cast<uint32_t>(value->Data[3]) << 24);
  }
  platform::MemoryRegistry* Store = nullptr;
};

// Out-of-range numbers show clamped: WaveSize 800 at the bar's 500, FrameCount 2 at 5,
// BackInterval 60 at 30. BackType 3 checks rbUser, RandomPlay 1 checks rbBackPlay1, and
// BackStretch 0 checks rbBackScale with a proportional preview. Showing all this writes nothing
// back.
TEST_F(HandlersTest, FormCreateShowsTheSettingsClampedByTheControls) {
  Load({{"BackType", 3}, {"WaveSize", 800}, {"WaveStartY", 65}, {"FrameCount", 2},
        {"SndBird", 0}, {"RandomPlay", 1}, {"BackInterval", 60}, {"BackStretch", 0}},
       "/p/a.jpg;/p/b.jpg");
  FakeForm form;
  EXPECT_TRUE(form.rbUser.On);
  EXPECT_FALSE(form.rbDefault.On);
  EXPECT_EQ(form.edtBack.Items, (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg"}));
  EXPECT_EQ(form.edtBack.Selected, -1);
  EXPECT_EQ(form.tbWaveLength.Pos, 500);
  EXPECT_EQ(form.tbWaveStartY.Pos, 65);
  EXPECT_EQ(form.tbWaveNums.Pos, 5);
  EXPECT_FALSE(form.cbBird.On);
  EXPECT_TRUE(form.rbBackPlay1.On);
  EXPECT_EQ(form.backInt.Last, 30);
  EXPECT_TRUE(form.rbBackScale.On);
  EXPECT_TRUE(form.Image1.Proportional);
  EXPECT_EQ(form.Caption, "Settings  Ver2.02");
  EXPECT_TRUE(Written().empty());
}

TEST_F(HandlersTest, ListEditsSelectAndPreview) {
  Load({});
  FakeForm form;
  form.Chooser.Next = {"/p/c.png", "/p/a.png", "/p/b.png"};
  // The three chosen paths are appended in the chooser's order, and the last one, at index 2, is
  // selected and previewed.
  form.btnBackClick();
  EXPECT_EQ(form.edtBack.Items, form.Chooser.Next);
  EXPECT_EQ(form.edtBack.Selected, 2);
  EXPECT_EQ(form.Image1.Shown, "/p/b.png");
  form.Chooser.Next = {};  // cancelled
  form.btnBackClick();
  EXPECT_EQ(form.edtBack.Count(), 3);

  form.btnDeleteBackClick();  // the last: the new last is selected
  EXPECT_EQ(form.edtBack.Selected, 1);
  EXPECT_EQ(form.Image1.Shown, "/p/a.png");
  form.edtBack.SetItemIndex(0);
  form.btnDeleteBackClick();  // the first: the one that followed it
  EXPECT_EQ(form.edtBack.Items, std::vector<std::string>{"/p/a.png"});
  EXPECT_EQ(form.edtBack.Selected, 0);
  form.btnDeleteBackClick();  // the only one: nothing left, the preview cleared
  EXPECT_EQ(form.edtBack.Selected, -1);
  EXPECT_EQ(form.Image1.Shown, "");
  form.btnDeleteBackClick();  // nothing selected: nothing happens
  EXPECT_TRUE(form.Errors.Shown.empty());

  // A picture that cannot be read is kept in the list and reported.
  form.Chooser.Next = {"/p/broken.png"};
  form.btnBackClick();
  // The unreadable path is still appended and selected. Only its preview fails, and the error box
  // gets the load's message.
  EXPECT_EQ(form.edtBack.Items, std::vector<std::string>{"/p/broken.png"});
  EXPECT_EQ(form.Errors.Shown, std::vector<std::string>{"cannot read /p/broken.png"});
}

TEST_F(HandlersTest, ScrollRangeGrowsForWideItemsOnly) {
  Load({});
  FakeForm form;
  form.Chooser.Next = {std::string(48, 'a')};  // 336 pixels: fits
  form.btnBackClick();
  EXPECT_EQ(form.edtBack.Extent, 0);
  form.Chooser.Next = {std::string(60, 'b')};
  form.btnBackClick();
  // 60 characters are 420 pixels, wider than the 337-pixel list, so the extent becomes 420 + 50 =
  // 470. Deleting the wide item leaves it there.
  EXPECT_EQ(form.edtBack.Extent, 7 * 60 + 50);
  form.btnDeleteBackClick();
  EXPECT_EQ(form.edtBack.Extent, 7 * 60 + 50);
}

TEST_F(HandlersTest, SaveWritesTheNineValuesAndClosesCancelWritesNone) {
  Load({});
  FakeForm form;
  // Cancel closes without a single SetValue.
  form.btnCancelClick();
  EXPECT_TRUE(form.Closed);
  EXPECT_TRUE(Written().empty());

  FakeForm saved;
  saved.tbWaveLength.SetPosition(321);
  saved.rbUser.SetChecked(true);
  saved.Chooser.Next = {"/p/a.png"};
  saved.btnBackClick();
  // Surrounding spaces are ignored, and 12.6 rounds to 13.
  saved.backInt.Shown = " 12.6 ";
  saved.btnOkClick();
  EXPECT_TRUE(saved.Closed);
  // Nine values in a fixed order. BackType is 3 because rbUser is checked and the list holds a
  // picture.
  EXPECT_EQ(Written(), (std::vector<std::string>{"WaveSize", "WaveStartY", "FrameCount", "SndBird",
                                                 "BackPic", "BackType", "RandomPlay",
                                                 "BackInterval", "BackStretch"}));
  EXPECT_EQ(StoredInt("WaveSize"), 321);
  EXPECT_EQ(StoredInt("BackType"), 3);
  EXPECT_EQ(StoredInt("BackInterval"), 13);
}

TEST_F(HandlersTest, IntervalTextRules) {
  struct Row {
    const char* Text;
    int Expected;
  };
  Load({});
  FakeForm form;
  form.backInt.SetValue(17);
  // Empty or blank text counts as 5, and a number is rounded (8.5 to 9). Text that is no number
  // falls back to the control's own value, 17 here.
  for (const Row& row : std::vector<Row>{{"", 5}, {"  ", 5}, {"9", 9}, {"8.5", 9}, {"x", 17}}) {
    SCOPED_TRACE(row.Text);
    form.backInt.Shown = row.Text;
    EXPECT_EQ(form.Values().Interval, row.Expected);
  }
}

TEST_F(HandlersTest, FailedSaveReportsAndStaysOpen) {
  Load({});
  FakeForm form;
  // Failing the SndBird write stops the save there. The writes before it stand and the failing
  // call itself is journalled, but nothing after it is tried. The form stays open and reports the
  // store's message.
  Store->SetFault([](const platform::RegistryCall& call) {
    return call.Op == platform::RegistryCall::SetValue && call.Name == "SndBird";
  });
  form.btnOkClick();
  EXPECT_FALSE(form.Closed);
  EXPECT_EQ(form.Errors.Shown, std::vector<std::string>{"Failed to set data for 'SndBird'"});
  EXPECT_EQ(Written(), (std::vector<std::string>{"WaveSize", "WaveStartY", "FrameCount", "SndBird"}));
}

}  // namespace
