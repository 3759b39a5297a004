/*
 * Tests RegistryKey's typed reads and writes against an in-memory MemoryRegistry, checking both
 * the returned values and the exact text of each exception. Each test builds a store, points a
 * RegistryKey at it, opens a key relative to the current user's root, and then reads or writes.
 * SetFault makes the chosen store calls fail, which reaches the failure paths without a real
 * registry. In the cases listed, a missing value reads as an empty string but makes an integer
 * read fail. On non-Windows builds the file also checks where the file store lives and how
 * InstallRegistry swaps the process-wide store, putting the environment and the previous store
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Registry.h"

using namespace platform;

namespace {

// Relative to the current user's root: CurrentUserPath prefixes it, and the creation error message
// echoes it exactly as spelled here.
const char* const kKey = "software\\corvanta\\Lumenmere";

// A store holding one value under the key.
std::unique_ptr<MemoryRegistry> StoreWith(const std::string& name, const RegValue& value) {
  // The key is created first because the tree's SetValue refuses to write under a key that does
  // not exist.
  auto store = std::make_unique<MemoryRegistry>();
  store->Data().CreateKey(CurrentUserPath(kKey));
  store->Data().SetValue(CurrentUserPath(kKey), name, value);
  return store;
}

// Returns the message of an ERegistryException, or "(no error)" when the call returns normally, so
// an expected failure that does not happen shows up as a readable mismatch; any other exception
// type escapes and fails the test.
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ERegistryException& error) {
    return error.what();
  }
  return "(no error)";
}

// A null stored value means "V" is absent; expected is checked only when error is empty.
struct IntegerCase {
  const char* name;
  std::optional<RegValue> stored;
  int32_t expected;
  std::string error;  // empty when the read succeeds
};

// Lets gtest print a failing parameter by its case name rather than as raw bytes.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name; }

class ReadInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadInteger, ChecksTypeAndSize) {
  const IntegerCase& c = GetParam();
  // With nothing to store, an unrelated value is still written so the key exists and OpenKey with
  // Fail succeeds; only "V" is missing.
  auto store = c.stored ? StoreWith("V", *c.stored) : StoreWith("Other", RegValue::Dword(1));
  RegistryKey key(*store);
  ASSERT_TRUE(key.OpenKey(kKey, RegistryKey::TMissing::Fail));
  if (c.error.empty()) {
    EXPECT_EQ(key.ReadInteger("V"), c.expected);
  } else {
    EXPECT_EQ(MessageOf([&] { key.ReadInteger("V"); }), c.error);
  }
}

// The stored bits are read as a signed 32-bit integer, so 0xFFFFFFFE reads as -2. A two-byte DWORD
// is taken little-endian and zero-extended: {0x34, 0x12} gives 0x1234. Eight bytes under REG_DWORD
// fail with a data error, not a type error, while text, binary and big-endian types fail on their
// type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInteger,
    testing::Values(
        IntegerCase{"Dword", RegValue::Dword(250), 250, ""},
        IntegerCase{"NegativeDword", RegValue::Dword(0xFFFFFFFE), -2, ""},
        IntegerCase{"ShortDwordZeroExtended", RegValue::Bytes(REG_DWORD, {0x34, 0x12}), 0x1234, ""},
        IntegerCase{"EightByteDword", RegValue::Bytes(REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}), 0,
                    "Failed to get data for 'V'"},
        IntegerCase{"Qword", RegValue::Bytes(REG_QWORD, {5, 0, 0, 0, 0, 0, 0, 0}), 0,
                    "Failed to get data for 'V'"},
        IntegerCase{"Text", RegValue::Text("12"), 0, "Invalid data type for 'V'"},
        IntegerCase{"ExpandableText", RegValue::Text("1", REG_EXPAND_SZ), 0, "Invalid data type for 'V'"},
        IntegerCase{"FourByteBinary", RegValue::Bytes(REG_BINARY, {1, 0, 0, 0}), 0,
                    "Invalid data type for 'V'"},
        IntegerCase{"BigEndianDword", RegValue::Bytes(REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}), 0,
                    "Invalid data type for 'V'"},
        IntegerCase{"Missing", std::nullopt, 0, "Failed to get data for 'V'"}),
    [](const testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

struct StringCase {
  const char* name;
  std::optional<RegValue> stored;
  std::string expected;
  std::string error;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class ReadString : public testing::TestWithParam<StringCase> {};

TEST_P(ReadString, AcceptsOnlyText) {
  const StringCase& c = GetParam();
  // As in the integer test, an unrelated value keeps the key present when "V" is to be missing.
  auto store = c.stored ? StoreWith("V", *c.stored) : StoreWith("Other", RegValue::Dword(1));
  RegistryKey key(*store);
  ASSERT_TRUE(key.OpenKey(kKey, RegistryKey::TMissing::Fail));
  if (c.error.empty()) {
    EXPECT_EQ(key.ReadString("V"), c.expected);
  } else {
    EXPECT_EQ(MessageOf([&] { key.ReadString("V"); }), c.error);
  }
}

// Both REG_SZ and REG_EXPAND_SZ read back unchanged (no %...% expansion), text stops at the first
// NUL, and a missing value gives an empty string without an exception.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadString,
    testing::Values(
        StringCase{"Text", RegValue::Text("C:\\a.jpg"), "C:\\a.jpg", ""},
        StringCase{"ExpandableNotExpanded", RegValue::Text("%HOME%\\a", REG_EXPAND_SZ), "%HOME%\\a", ""},
        StringCase{"CutAtNul", RegValue::Text(std::string("ab\0cd", 5)), "ab", ""},
        StringCase{"MissingIsEmpty", std::nullopt, "", ""},
        StringCase{"Dword", RegValue::Dword(1), "", "Invalid data type for 'V'"},
        StringCase{"Binary", RegValue::Bytes(REG_BINARY, {'a', 'b'}), "", "Invalid data type for 'V'"},
        StringCase{"MultiText", RegValue::Bytes(REG_MULTI_SZ, {'a', 0, 0, 0}), "",
                   "Invalid data type for 'V'"}),
    [](const testing::TestParamInfo<StringCase>& info) { return std::string(info.param.name); });

// 0x80000000 is negative as a signed integer, yet still reads as true. A text "1" is refused with
// the same type error that ReadInteger raises.
TEST(RegistryKey, SwitchIsAnyIntegerOtherThanZero) {
  for (const auto& [stored, expected] :
       std::vector<std::pair<uint32_t, bool>>{{0, false}, {1, true}, {2, true}, {0x80000000u, true}}) {
    auto store = StoreWith("V", RegValue::Dword(stored));
    RegistryKey key(*store);
    ASSERT_TRUE(key.OpenKey(kKey, RegistryKey::TMissing::Fail));
    EXPECT_EQ(key.ReadBool("V"), expected) << stored;
  }
  auto store = StoreWith("V", RegValue::Text("1"));
  RegistryKey key(*store);
  ASSERT_TRUE(key.OpenKey(kKey, RegistryKey::TMissing::Fail));
  EXPECT_EQ(MessageOf([&] { key.ReadBool("V"); }), "Invalid data type for 'V'");
}

TEST(RegistryKey, OpensWithoutRegardToCaseAndCreatesOnlyWhenAsked) {
  auto store = StoreWith("V", RegValue::Dword(7));
  RegistryKey key(*store);
  // Both the key path and the value name ("v" for "V") match regardless of letter case.
  EXPECT_TRUE(key.OpenKey("SOFTWARE\\Corvanta\\LUMENMERE", RegistryKey::TMissing::Fail));
  EXPECT_EQ(key.ReadInteger("v"), 7);
  EXPECT_FALSE(key.OpenKey("software\\other", RegistryKey::TMissing::Fail));
  // A failed open leaves the key closed and creates nothing in the store.
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(store->Data().HasKey("HKEY_CURRENT_USER\\software\\other"));
  EXPECT_TRUE(key.OpenKey("software\\other", RegistryKey::TMissing::Create));
  EXPECT_TRUE(store->Data().HasKey("HKEY_CURRENT_USER\\software\\other"));
}

TEST(RegistryKey, KeyThatCannotBeOpenedFindsNothing) {
  auto store = StoreWith("V", RegValue::Dword(7));
  // Failing KeyExists and CreateKey means the key can neither be found nor made, so OpenKey fails
  // even when asked to create it.
  store->SetFault([](const RegistryCall& call) {
    return call.Op == RegistryCall::KeyExists || call.Op == RegistryCall::CreateKey;
  });
  RegistryKey key(*store);
  EXPECT_FALSE(key.OpenKey(kKey, RegistryKey::TMissing::Create));
  // Every operation on the unopened key behaves as if the key held nothing: the existence check
  // and the string read return empty results, while the integer read and the write raise their
  // usual errors.
  EXPECT_FALSE(key.ValueExists("V"));
  EXPECT_EQ(key.ReadString("V"), "");
  EXPECT_EQ(MessageOf([&] { key.ReadInteger("V"); }), "Failed to get data for 'V'");
  EXPECT_EQ(MessageOf([&] { key.WriteInteger("V", 1); }), "Failed to set data for 'V'");
}

// Integers are stored as the DWORD of their two's-complement bits (-2 becomes 0xFFFFFFFE),
// booleans as 1 or 0, and text with quotes and semicolons unchanged.
TEST(RegistryKey, WritesTypedValues) {
  MemoryRegistry store;
  RegistryKey key(store);
  key.CreateKey(kKey);
  ASSERT_TRUE(key.OpenKey(kKey, RegistryKey::TMissing::Fail));
  key.WriteInteger("I", -2);
  key.WriteBool("T", true);
  key.WriteBool("F", false);
  key.WriteString("S", "a;\"b\"");
  const std::string path = CurrentUserPath(kKey);
  EXPECT_EQ(*store.Data().FindValue(path, "I"), RegValue::Dword(0xFFFFFFFE));
  EXPECT_EQ(*store.Data().FindValue(path, "T"), RegValue::Dword(1));
  EXPECT_EQ(*store.Data().FindValue(path, "F"), RegValue::Dword(0));
  EXPECT_EQ(*store.Data().FindValue(path, "S"), RegValue::Text("a;\"b\""));
}

TEST(RegistryKey, FailuresCarryTheSpecifiedMessages) {
  MemoryRegistry store;
  store.SetFault([](const RegistryCall& call) {
    return call.Op == RegistryCall::CreateKey || (call.Op == RegistryCall::SetValue && call.Name == "Bad");
  });
  RegistryKey key(store);
  // The creation error repeats the path as given, without the root prefix.
  EXPECT_EQ(MessageOf([&] { key.CreateKey(kKey); }), "Failed to create key software\\corvanta\\Lumenmere");

  // The fault is narrowed so that opening with Create can make the key, while writes named "Bad"
  // keep failing.
  store.SetFault([](const RegistryCall& call) { return call.Op == RegistryCall::SetValue && call.Name == "Bad"; });
  ASSERT_TRUE(key.OpenKey(kKey, RegistryKey::TMissing::Create));
  key.WriteInteger("Good", 1);
  EXPECT_EQ(MessageOf([&] { key.WriteString("Bad", "x"); }), "Failed to set data for 'Bad'");
  key.CloseKey();
  // Once CloseKey has run, writes fail with the set-data message, and the store keeps the 1
  // written before the close.
  EXPECT_EQ(MessageOf([&] { key.WriteInteger("Good", 2); }), "Failed to set data for 'Good'");
  EXPECT_EQ(*store.Data().FindValue(CurrentUserPath(kKey), "Good"), RegValue::Dword(1));
}

TEST(RegistryKey, MalformedKeyPathCannotBeCreated) {
  MemoryRegistry store;
  RegistryKey key(store);
  // A doubled backslash makes an empty path part, so creation fails and the message shows the path
  // as given.
  EXPECT_EQ(MessageOf([&] { key.CreateKey("software\\\\x"); }), "Failed to create key software\\\\x");
  EXPECT_FALSE(key.OpenKey("\\software", RegistryKey::TMissing::Create));
}

#ifndef _WIN32  // where the file store lives (Windows: Win32RegistryTest)
// Records the named environment variables on construction and restores them on destruction, so a
// test that changes them leaves the process as it found it.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(std::vector<std::string> names) : Names(std::move(names)) {
    for (const auto& name : Names) {
      const char* value = std::getenv(name.c_str());
      // Unset is kept apart from set-to-empty, so the destructor can call unsetenv rather than
      // restoring an empty string.
      Saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~EnvironmentGuard() {
    for (size_t i = 0; i < Names.size(); ++i) {
      if (Saved[i]) {
        setenv(Names[i].c_str(), Saved[i]->c_str(), 1);
      } else {
        unsetenv(Names[i].c_str());
      }
    }
  }

 private:
  std::vector<std::string> Names;
  std::vector<std::optional<std::string>> Saved;
};

// XDG_CONFIG_HOME is followed only when it holds an absolute path; a relative, empty or unset
// value falls back to HOME plus .config.
TEST(RegistryPath, FollowsTheConfigFolderVariable) {
  EnvironmentGuard guard({"XDG_CONFIG_HOME", "HOME"});
  struct Case {
    std::optional<std::string> config;
    std::string expected;
  };
  setenv("HOME", "/home/ann", 1);
  for (const Case& c : std::vector<Case>{
           {std::string("/srv/cfg"), "/srv/cfg/lumenmere/user.reg"},
           {std::string("relative/cfg"), "/home/ann/.config/lumenmere/user.reg"},
           {std::string(""), "/home/ann/.config/lumenmere/user.reg"},
           {std::nullopt, "/home/ann/.config/lumenmere/user.reg"}}) {
    if (c.config) {
      setenv("XDG_CONFIG_HOME", c.config->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(DefaultRegistryPath(), c.expected) << (c.config ? *c.config : "(unset)");
  }
}

TEST(CurrentUserRegistry, IsTheFileStoreUnlessReplaced) {
  EnvironmentGuard guard({"XDG_CONFIG_HOME"});
  setenv("XDG_CONFIG_HOME", "/nonexistent/cfg", 1);
  // Installing null gives back the current store and makes CurrentUserRegistry fall back to a
  // FileRegistry at the default path; the folder need not exist for this to succeed.
  auto previous = InstallRegistry(nullptr);
  auto* file = dynamic_cast<FileRegistry*>(&CurrentUserRegistry());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Path(), "/nonexistent/cfg/lumenmere/user.reg");

  auto memory = std::make_unique<MemoryRegistry>();
  MemoryRegistry* installed = memory.get();
  // Installing a replacement returns the very file store that was active, and the final call puts
  // the original store back.
  auto fileStore = InstallRegistry(std::move(memory));
  EXPECT_EQ(fileStore.get(), file);
  EXPECT_EQ(&CurrentUserRegistry(), installed);
  InstallRegistry(std::move(previous));
}
#endif

}  // namespace
