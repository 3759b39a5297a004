/*
 * Tests how the global Settings record is loaded from the settings key and how dialog values are
 * saved back to it. The SettingsStore fixture installs a MemoryRegistry through InstallRegistry,
 * resets Settings to its defaults and restores the earlier store on teardown. The store's journal
 * of RegistryCall records lets tests check which calls were made and in what order, and its fault
 * hook makes chosen calls fail. Outside Windows, SettingsFile swaps in a FileRegistry on an export
 * file in a temporary folder to check how a damaged file is reported, left untouched by loading
 * and moved aside on save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "settings/Settings.h"

using namespace platform;

namespace {

// The key path as the in-memory store indexes it: root name plus subkey. Journal entries for
// writes carry the subkey alone, as the save-order test checks.
const std::string kFullKey = "HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere";

// Installs an in-memory store for the test and starts from the defaults of a fresh process.
class SettingsStore : public testing::Test {
 protected:
  void SetUp() override {
    // Store is only a raw pointer; it stays valid only while this store remains the installed one.
    auto store = std::make_unique<MemoryRegistry>();
    Store = store.get();
    Previous = InstallRegistry(std::move(store));
    // Settings is process-wide, so each test must start from a default record rather than what the
    // last test loaded.
    Settings = TSettings{};
  }
  // Reinstalling the saved store drops the test's own, so Store must not be touched after
  // teardown.
  void TearDown() override { InstallRegistry(std::move(Previous)); }

  // The store that was installed before, the one from SetUp, comes back from InstallRegistry and
  // is discarded here, so only Previous survives for teardown.
  void Use(std::unique_ptr<MemoryRegistry> store) {
    Store = store.get();
    InstallRegistry(std::move(store));
  }
  // A store whose settings key holds the given export-file value lines.
  void UseValues(const std::string& lines) {
    // Prepends the export header and key line so callers list only values; for example,
    // UseValues("\"WaveSize\"=dword:9\n") gives a key holding WaveSize 9.
    Use(MemoryRegistry::FromText("Windows Registry Editor Version 5.00\n\n[" + kFullKey + "]\n" + lines));
  }
  // Returns null when the value is absent; callers dereference it directly, so they rely on the
  // value being present.
  const RegValue* Stored(const std::string& name) { return Store->Data().FindValue(kFullKey, name); }

  MemoryRegistry* Store = nullptr;
  std::unique_ptr<Registry> Previous;
};

// Compares field by field so a failure names the field that differs.
void ExpectSettings(const TSettings& expected) {
  EXPECT_EQ(Settings.BackType, expected.BackType);
  EXPECT_EQ(Settings.BackPic, expected.BackPic);
  EXPECT_EQ(Settings.BackPicList, expected.BackPicList);
  EXPECT_EQ(Settings.WaveSize, expected.WaveSize);
  EXPECT_EQ(Settings.WaveStartY, expected.WaveStartY);
  EXPECT_EQ(Settings.FrameCount, expected.FrameCount);
  EXPECT_EQ(Settings.SndBird, expected.SndBird);
  EXPECT_EQ(Settings.RandomPlay, expected.RandomPlay);
  EXPECT_EQ(Settings.BackInterval, expected.BackInterval);
  EXPECT_EQ(Settings.BackStretch, expected.BackStretch);
}

// On an empty store loading creates the key, reads nothing and leaves every field at its default.
TEST_F(SettingsStore, FirstRunCreatesTheKeyAndKeepsTheDefaults) {
  LoadSettings();
  ExpectSettings(TSettings{});
  EXPECT_EQ(Settings.BackType, TBackType::Default);
  EXPECT_EQ(Settings.WaveSize, 30);
  EXPECT_EQ(Settings.WaveStartY, 40);
  EXPECT_EQ(Settings.FrameCount, 12);
  EXPECT_TRUE(Settings.SndBird);
  EXPECT_FALSE(Settings.RandomPlay);
  EXPECT_EQ(Settings.BackInterval, 5);
  EXPECT_TRUE(Settings.BackStretch);
  EXPECT_TRUE(Store->Data().HasKey(kFullKey));
  EXPECT_TRUE(Store->Data().ValueNames(kFullKey).empty());  // loading writes no value
}

// With both the existence check and the key creation failing, the stored FrameCount 8 is never
// reached, and loading returns without throwing.
TEST_F(SettingsStore, KeyThatCannotBeOpenedOrMadeKeepsTheDefaults) {
  UseValues("\"FrameCount\"=dword:00000008\n");
  Store->SetFault([](const RegistryCall& call) {
    return call.Op == RegistryCall::KeyExists || call.Op == RegistryCall::CreateKey;
  });
  LoadSettings();
  ExpectSettings(TSettings{});
}

// The values are stored in an order of their own, yet the reads follow the loader's fixed
// sequence.
TEST_F(SettingsStore, ReadsInTheFixedOrder) {
  UseValues("\"BackStretch\"=dword:0\n\"WaveSize\"=dword:1\n\"SndBird\"=dword:0\n\"BackType\"=dword:2\n");
  LoadSettings();
  std::vector<std::string> order;
  // Consecutive queries for one name collapse into one entry, so a value queried several times in
  // a row still counts once.
  for (const RegistryCall& call : Store->Journal()) {
    if (call.Op == RegistryCall::QueryValue && (order.empty() || order.back() != call.Name))
      order.push_back(call.Name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"BackType", "BackPic", "WaveSize", "WaveStartY", "FrameCount",
                                             "SndBird", "RandomPlay", "BackInterval", "BackStretch"}));
}

struct LoadCase {
  const char* name;
  std::string values;  // export-file lines under the settings key
  TSettings expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Builds an expected record as the defaults plus the given changes, so each case lists only what
// differs.
TSettings With(const std::function<void(TSettings&)>& change) {
  TSettings settings;
  change(settings);
  return settings;
}

// Built on the fixture, so every case gets a fresh store and default Settings.
class LoadSettingsCase : public SettingsStore, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSettingsCase, FillsTheRecord) {
  UseValues(GetParam().values);
  LoadSettings();
  ExpectSettings(GetParam().expected);
}

// BackType 3 falls back to Default when the list read from BackPic has no items, and BackPic then
// keeps the text as stored. With items, BackPic becomes the first item. BackType 2 keeps the whole
// text in BackPic but still fills the list. Values are taken without range checks, and names are
// matched regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSettingsCase,
    testing::Values(
        LoadCase{"EveryValue",
                 "\"BackType\"=dword:00000002\n\"BackPic\"=\"a.jpg\"\n\"WaveSize\"=dword:00000064\n"
                 "\"WaveStartY\"=dword:0000000a\n\"FrameCount\"=dword:00000032\n\"SndBird\"=dword:00000000\n"
                 "\"RandomPlay\"=dword:00000001\n\"BackInterval\"=dword:0000001e\n"
                 "\"BackStretch\"=dword:00000000\n",
                 With([](TSettings& s) {
                   s.BackType = TBackType::Desktop;
                   s.BackPic = "a.jpg";
                   // The list is filled from BackPic even for the desktop type.
                   s.BackPicList = {"a.jpg"};
                   s.WaveSize = 100;
                   s.WaveStartY = 10;
                   s.FrameCount = 50;
                   s.SndBird = false;
                   s.RandomPlay = true;
                   s.BackInterval = 30;
                   s.BackStretch = false;
                 })},
        LoadCase{"UserPicturesWithoutListFallBack", "\"BackType\"=dword:3\n",
                 With([](TSettings& s) { s.BackType = TBackType::Default; })},
        LoadCase{"UserPicturesWithEmptyListFallBack", "\"BackType\"=dword:3\n\"BackPic\"=\"\"\n",
                 With([](TSettings& s) { s.BackType = TBackType::Default; })},
        LoadCase{"UserPicturesWithBlankListFallBack", "\"BackType\"=dword:3\n\"BackPic\"=\"  \t \"\n",
                 With([](TSettings& s) {
                   s.BackType = TBackType::Default;
                   // A text of only blanks and tabs reads as no items, so the type falls back
                   // while BackPic keeps the raw text.
                   s.BackPic = "  \t ";
                 })},
        LoadCase{"UserPicturesShowTheFirst",
                 "\"BackType\"=dword:3\n\"BackPic\"=\"C:\\\\a.jpg;\\\"D:\\\\My Pics\\\\b.jpg\\\"\"\n",
                 With([](TSettings& s) {
                   s.BackType = TBackType::UserPictures;
                   s.BackPic = "C:\\a.jpg";
                   s.BackPicList = {"C:\\a.jpg", "D:\\My Pics\\b.jpg"};
                 })},
        LoadCase{"UnquotedBlankPathSplits", "\"BackType\"=dword:3\n\"BackPic\"=\"D:\\\\My Pics\\\\b.jpg\"\n",
                 With([](TSettings& s) {
                   s.BackType = TBackType::UserPictures;
                   // Unquoted, the blank inside the path splits it, and BackPic takes only the
                   // first piece.
                   s.BackPic = "D:\\My";
                   s.BackPicList = {"D:\\My", "Pics\\b.jpg"};
                 })},
        LoadCase{"OneEmptyItemKeepsUserPictures", "\"BackType\"=dword:3\n\"BackPic\"=\"\\\"\\\"\"\n",
                 With([](TSettings& s) {
                   s.BackType = TBackType::UserPictures;
                   // A quoted empty item still counts as one item, so the type stays; only a list
                   // with no items falls back.
                   s.BackPic = "";
                   s.BackPicList = {""};
                 })},
        LoadCase{"DesktopKeepsTheWholeText", "\"BackType\"=dword:2\n\"BackPic\"=\"a.jpg;b.jpg\"\n",
                 With([](TSettings& s) {
                   s.BackType = TBackType::Desktop;
                   s.BackPic = "a.jpg;b.jpg";
                   s.BackPicList = {"a.jpg", "b.jpg"};
                 })},
        LoadCase{"OutOfRangeTypeStays", "\"BackType\"=dword:7\n\"BackPic\"=\"x\"\n",
                 With([](TSettings& s) {
                   // The stored 7 is kept as it is.
                   s.BackType = TBackType(7);
                   s.BackPic = "x";
                   s.BackPicList = {"x"};
                 })},
        LoadCase{"NoRangeChecks",
                 "\"WaveStartY\"=dword:000000fa\n\"BackInterval\"=dword:0\n\"WaveSize\"=dword:ffffffff\n",
                 With([](TSettings& s) {
                   s.WaveStartY = 250;
                   s.BackInterval = 0;
                   // ffffffff is taken as a signed 32-bit value, giving -1.
                   s.WaveSize = -1;
                 })},
        LoadCase{"SwitchIsAnyNonZero", "\"SndBird\"=dword:0\n\"RandomPlay\"=dword:5\n\"BackStretch\"=dword:0\n",
                 With([](TSettings& s) {
                   s.SndBird = false;
                   // Any non-zero dword, here 5, reads as true.
                   s.RandomPlay = true;
                   s.BackStretch = false;
                 })},
        LoadCase{"ExpandableListIsNotExpanded",
                 "\"BackType\"=dword:3\n\"BackPic\"=hex(2):25,00,48,00,25,00,2f,00,61,00,00,00\n",
                 With([](TSettings& s) {
                   s.BackType = TBackType::UserPictures;
                   // An expandable-string value is taken literally; the percent-delimited text is
                   // not expanded.
                   s.BackPic = "%H%/a";
                   s.BackPicList = {"%H%/a"};
                 })},
        LoadCase{"NamesWithoutRegardToCase", "\"frameCOUNT\"=dword:9\n",
                 With([](TSettings& s) { s.FrameCount = 9; })}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

struct FailCase {
  const char* name;
  std::string values;
  std::string message;
  TSettings expected;  // what was read before the failure
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class LoadSettingsFailure : public SettingsStore, public testing::WithParamInterface<FailCase> {};

// The exception escapes LoadSettings. Fields read before the failing value keep what was loaded,
// and the later fields stay at their defaults.
TEST_P(LoadSettingsFailure, RaisesAndKeepsWhatWasRead) {
  UseValues(GetParam().values);
  try {
    LoadSettings();
    FAIL() << "no error";
  } catch (const ERegistryException& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
  ExpectSettings(GetParam().expected);
}

// A value of the wrong type, such as text where a dword is read or binary for BackPic, raises
// "Invalid data type". A value of the wrong length raises "Failed to get data": 8 bytes of qword
// for FrameCount, or a 5-byte dword for BackInterval. In TextBackType, WaveSize 9 stays at its
// default because BackType is read first and fails. In TextSwitch, SndBird and RandomPlay come
// before BackStretch, so both keep their stored values.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSettingsFailure,
    testing::Values(
        FailCase{"TextBackType", "\"BackType\"=\"3\"\n\"WaveSize\"=dword:9\n", "Invalid data type for 'BackType'",
                 TSettings{}},
        FailCase{"BinaryBackPic", "\"BackType\"=dword:2\n\"BackPic\"=hex:61,00\n", "Invalid data type for 'BackPic'",
                 With([](TSettings& s) { s.BackType = TBackType::Desktop; })},
        FailCase{"QwordFrameCount",
                 "\"WaveSize\"=dword:9\n\"WaveStartY\"=dword:8\n\"FrameCount\"=hex(b):07,00,00,00,00,00,00,00\n",
                 "Failed to get data for 'FrameCount'",
                 With([](TSettings& s) {
                   s.WaveSize = 9;
                   s.WaveStartY = 8;
                 })},
        FailCase{"LongDwordInterval", "\"BackInterval\"=hex(4):07,00,00,00,00\n",
                 "Failed to get data for 'BackInterval'", TSettings{}},
        FailCase{"TextSwitch", "\"RandomPlay\"=dword:1\n\"BackStretch\"=\"1\"\n\"SndBird\"=dword:0\n",
                 "Invalid data type for 'BackStretch'",
                 With([](TSettings& s) {
                   s.SndBird = false;
                   s.RandomPlay = true;
                 })}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// Default wins over Desktop and over the list. Desktop gives 2. With neither checked, 3 needs an
// item holding some character other than blanks or control characters; otherwise 1 is saved, as
// for {""} or {"", " ", "\t\r\n\x01"}, while {"", "  x "} gives 3.
TEST(SavedBackType, FollowsTheRadioButtonsAndTheList) {
  struct Case {
    bool defaultChecked, deskChecked;
    std::vector<std::string> items;
    int32_t expected;
  };
  for (const Case& c : std::vector<Case>{
           {true, false, {}, 1},
           {true, false, {"a.jpg"}, 1},
           {false, true, {}, 2},
           {false, false, {"a.jpg"}, 3},
           {false, false, {}, 1},
           {false, false, {"", " ", "\t\r\n\x01"}, 1},
           {false, false, {"", "  x "}, 3},
           {false, false, {""}, 1}}) {
    TDialogValues values;
    values.DefaultChecked = c.defaultChecked;
    values.DeskChecked = c.deskChecked;
    values.Items = c.items;
    // The loop has no trace, so the streamed flags and item count identify the failing row.
    EXPECT_EQ(int32_t(SavedBackType(values)), c.expected) << c.defaultChecked << c.deskChecked << c.items.size();
  }
}

// Every field differs from the settings defaults, so each written or reloaded value can be told
// apart from a default.
TDialogValues SomeDialogValues() {
  TDialogValues values;
  values.WaveLength = 120;
  values.WaveStartY = 70;
  values.WaveNums = 25;
  values.Bird = false;
  values.DefaultChecked = false;
  values.DeskChecked = false;
  // The second path holds a blank, so the writer must quote it.
  values.Items = {"/home/ann/Pictures/lake.jpg", "/home/ann/My Pictures/fjord.png"};
  values.RandomChecked = true;
  values.Interval = 17;
  values.StretchChecked = false;
  return values;
}

#ifndef _WIN32  // the store kept in a file is Linux's
// The store in a file of its own folder, as the program keeps it.
class SettingsFile : public SettingsStore {
 protected:
  // The base SetUp runs first so Previous holds the earlier store. mkdtemp fills in the X's in
  // place, which is why the name sits in a writable array.
  void SetUp() override {
    SettingsStore::SetUp();
    char folder[] = "/tmp/lumenmere-settings-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    Folder = folder;
    Path = Folder / "user.reg";
    // The file is not created here; each test writes it, or not, before loading.
    InstallRegistry(std::make_unique<FileRegistry>(Path.string()));
  }
  void TearDown() override {
    // The folder is removed before the base teardown reinstalls the earlier store.
    std::filesystem::remove_all(Folder);
    SettingsStore::TearDown();
  }
  void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const std::string Broken = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x]\n\"a\"=dword:\n";
  std::filesystem::path Folder;
  std::filesystem::path Path;
};

TEST_F(SettingsFile, DamagedFileLeavesTheDefaultsAndNamesFileAndFault) {
  struct Case {
    const char* Name;
    std::function<void()> Make;
    std::string Fault;
  };
  const std::vector<Case> cases = {
      {"unparsable", [&] { Write(Path, Broken); }, "line 4: "},
      {"folder", [&] { std::filesystem::create_directory(Path); }, "Is a directory"},
      {"I/O error", [&] { std::filesystem::create_symlink("/proc/self/mem", Path); }, "Input/output error"},
  };
  // Each case starts from a missing path and default Settings, so the previous case's file and
  // loaded values cannot carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(Path);
    c.Make();
    Settings = TSettings{};
    std::optional<std::string> problem;
    // A damaged file is reported through the returned text, never by an exception.
    ASSERT_NO_THROW(problem = LoadSettings());
    ASSERT_TRUE(problem.has_value());
    const std::string start = "The settings file \"" + Path.string() + "\" cannot be read: " + c.Fault;
    EXPECT_EQ(problem->substr(0, start.size()), start);
    EXPECT_EQ(problem->find('\n'), std::string::npos);  // one line
    EXPECT_TRUE(problem->ends_with("; the default settings are used")) << *problem;
    ExpectSettings(TSettings{});
  }
  // The saver never writes: what was there stays.
  EXPECT_TRUE(std::filesystem::is_symlink(Path));
  // remove on a symlink deletes only the link. A broken file is then loaded again to show that
  // loading leaves its bytes untouched.
  std::filesystem::remove(Path);
  Write(Path, Broken);
  LoadSettings();
  EXPECT_EQ(Read(Path), Broken);
}

TEST_F(SettingsFile, ReadableFileReportsNothing) {
  Write(Path, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
              "\"WaveSize\"=dword:00000009\n");
  EXPECT_EQ(LoadSettings(), std::nullopt);
  EXPECT_EQ(Settings.WaveSize, 9);
}

// Saving after a damaged load moves the damaged file to a name not yet taken: .damaged already
// exists, so .damaged.1 is used. A fresh store is then written, and it loads cleanly with the
// saved values.
TEST_F(SettingsFile, SaveKeepsADamagedFileBesideAndWritesAFreshStore) {
  Write(Path, Broken);
  Write(Folder / "user.reg.damaged", "an older damaged file");
  ASSERT_TRUE(LoadSettings().has_value());
  SaveSettings(SomeDialogValues());
  EXPECT_EQ(Read(Folder / "user.reg.damaged"), "an older damaged file");
  EXPECT_EQ(Read(Folder / "user.reg.damaged.1"), Broken);
  Settings = TSettings{};
  EXPECT_EQ(LoadSettings(), std::nullopt);
  EXPECT_EQ(Settings.WaveSize, 120);
  EXPECT_EQ(Settings.BackPicList.size(), 2u);
}
#endif

// Key calls are gathered only up to the first write, and the first of them must be CreateKey. The
// writes follow the saver's own order, which differs from the loader's; for example, BackPic is
// written before BackType.
TEST_F(SettingsStore, SaveWritesEveryValueInTheFixedOrder) {
  SaveSettings(SomeDialogValues());
  std::vector<std::pair<std::string, RegValue>> writes;
  std::vector<RegistryCall::Kind> keyCalls;
  for (const RegistryCall& call : Store->Journal()) {
    if (call.Op == RegistryCall::SetValue) {
      EXPECT_EQ(call.KeyPath, "software\\corvanta\\Lumenmere");
      writes.emplace_back(call.Name, call.Value);
    } else if (writes.empty()) {
      keyCalls.push_back(call.Op);
    }
  }
  EXPECT_EQ(keyCalls.front(), RegistryCall::CreateKey);
  const std::vector<std::pair<std::string, RegValue>> expected = {
      {"WaveSize", RegValue::Dword(120)},
      {"WaveStartY", RegValue::Dword(70)},
      {"FrameCount", RegValue::Dword(25)},
      {"SndBird", RegValue::Dword(0)},
      {"BackPic", RegValue::Text("/home/ann/Pictures/lake.jpg;\"/home/ann/My Pictures/fjord.png\"")},
      {"BackType", RegValue::Dword(3)},
      {"RandomPlay", RegValue::Dword(1)},
      {"BackInterval", RegValue::Dword(17)},
      {"BackStretch", RegValue::Dword(0)},
  };
  EXPECT_EQ(writes, expected);
}

TEST_F(SettingsStore, SaveWritesUnchangedValuesToo) {
  SaveSettings(TDialogValues{});
  // Clearing the journal after the first save counts only the second: all nine values are written
  // again though none changed.
  Store->ClearJournal();
  SaveSettings(TDialogValues{});
  int writes = 0;
  for (const RegistryCall& call : Store->Journal()) writes += call.Op == RegistryCall::SetValue;
  EXPECT_EQ(writes, 9);
}

// With neither radio checked and no items, type 1 is saved and BackPic holds the empty list's
// text.
TEST_F(SettingsStore, UserPicturesWithAnEmptyListAreSavedAsTheDefault) {
  TDialogValues values = SomeDialogValues();
  values.Items = {};
  SaveSettings(values);
  EXPECT_EQ(*Stored("BackType"), RegValue::Dword(1));
  EXPECT_EQ(*Stored("BackPic"), RegValue::Text(""));

  // A list of only blank or empty items also saves type 1, yet its written text is stored as it
  // is.
  values.Items = {" ", ""};
  SaveSettings(values);
  EXPECT_EQ(*Stored("BackType"), RegValue::Dword(1));
  EXPECT_EQ(*Stored("BackPic"), RegValue::Text("\" \";"));  // the list itself is kept
}

// The desktop choice stores 2 and still writes the list to BackPic.
TEST_F(SettingsStore, DesktopChoiceStillKeepsTheList) {
  TDialogValues values = SomeDialogValues();
  values.DeskChecked = true;
  SaveSettings(values);
  EXPECT_EQ(*Stored("BackType"), RegValue::Dword(2));
  EXPECT_EQ(*Stored("BackPic"), RegValue::Text("/home/ann/Pictures/lake.jpg;\"/home/ann/My Pictures/fjord.png\""));
}

TEST_F(SettingsStore, FailedWriteStopsTheSaveAndKeepsWhatWasWritten) {
  // The fault hits the fifth write. The four values written before it stay, and nothing after
  // BackPic is attempted.
  Store->SetFault([](const RegistryCall& call) { return call.Op == RegistryCall::SetValue && call.Name == "BackPic"; });
  try {
    SaveSettings(SomeDialogValues());
    FAIL() << "no error";
  } catch (const ERegistryException& error) {
    EXPECT_EQ(std::string(error.what()), "Failed to set data for 'BackPic'");
  }
  EXPECT_EQ(Store->Data().ValueNames(kFullKey),
            (std::vector<std::string>{"WaveSize", "WaveStartY", "FrameCount", "SndBird"}));
  EXPECT_EQ(Store->Journal().back().Name, "BackPic");
}

TEST_F(SettingsStore, KeyThatCannotBeMadeFailsTheSave) {
  // Failing to create the key raises before any value is written.
  Store->SetFault([](const RegistryCall& call) { return call.Op == RegistryCall::CreateKey; });
  try {
    SaveSettings(SomeDialogValues());
    FAIL() << "no error";
  } catch (const ERegistryException& error) {
    EXPECT_EQ(std::string(error.what()), "Failed to create key software\\corvanta\\Lumenmere");
  }
  for (const RegistryCall& call : Store->Journal()) EXPECT_NE(call.Op, RegistryCall::SetValue);
}

TEST_F(SettingsStore, SavedSettingsLoadBackAndOtherValuesStay) {
  // A value the program does not use stays untouched by saving, and the stored BackType 1 is
  // overwritten with 3.
  UseValues("\"Extra\"=hex(b):01,00,00,00,00,00,00,00\n\"BackType\"=dword:1\n");
  SaveSettings(SomeDialogValues());
  LoadSettings();
  TSettings expected;
  expected.BackType = TBackType::UserPictures;
  expected.BackPic = "/home/ann/Pictures/lake.jpg";
  expected.BackPicList = {"/home/ann/Pictures/lake.jpg", "/home/ann/My Pictures/fjord.png"};
  expected.WaveSize = 120;
  expected.WaveStartY = 70;
  expected.FrameCount = 25;
  expected.SndBird = false;
  expected.RandomPlay = true;
  expected.BackInterval = 17;
  expected.BackStretch = false;
  ExpectSettings(expected);
  EXPECT_EQ(*Stored("Extra"), RegValue::Bytes(REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
