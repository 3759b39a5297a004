/*
 * Checks Win32Registry against the real HKEY_CURRENT_USER. Each test works under its own test key,
 * which TearDown deletes together with its subtree. Values written through the store are read back
 * both through the store and directly with RegGetValueW (Raw), to show that the store keeps the
 * system's own types and byte layouts, with text stored as UTF-16 plus its NUL. Other tests cover
 * text written by other programs without a NUL, missing keys and values, case-insensitive names,
 * error messages that must match MemoryRegistry's, names beyond ASCII, and the process-wide
 * registry that InstallRegistry swaps.
 */
#include "platform/win32/Win32Registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Last: <windows.h> defines the REG_* names as macros.
#include <windows.h>

using namespace platform;

namespace {

// Every test works under a key of its own in the real HKEY_CURRENT_USER, removed afterwards.
class Win32RegistryTest : public ::testing::Test {
 protected:
  // RegDeleteTreeW removes the key with all its subkeys. It runs after every test, failed or not,
  // so each starts without the key.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"software\\lumenmere-tests"); }

  // The bytes and type the system holds for a value, read past the store.
  static std::pair<DWORD, std::vector<uint8_t>> Raw(const std::wstring& key,
                                                    const std::wstring& name) {
    DWORD type = REG_NONE;
    // size goes in as the buffer's capacity and comes back as the bytes actually held.
    DWORD size = 256;
    std::vector<uint8_t> data(size);
    const LONG result = RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(),
                                     RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size);
    EXPECT_EQ(result, ERROR_SUCCESS);
    // On failure the data is emptied, so the byte comparison fails visibly too.
    data.resize(result == ERROR_SUCCESS ? size : 0);
    return {type, data};
  }

  static std::vector<uint8_t> Utf16Bytes(const std::wstring& text) {
    const auto* first = reinterpret_cast<const uint8_t*>(text.c_str());
    // For example, L"Lake" gives 5 wchar_t of 2 bytes each, 10 bytes in all; an empty string still
    // gives 2 NUL bytes.
    return {first, first + (text.size() + 1) * sizeof(wchar_t)};  // with the NUL
  }

  const std::string Key = "software\\lumenmere-tests\\values";
  const std::wstring WideKey = L"software\\lumenmere-tests\\values";
  Win32Registry Store;
};

TEST_F(Win32RegistryTest, TypesRoundTripAndAreHeldAsTheSystemHoldsThem) {
  struct Case {
    const char* Name;
    RegValue Value;
    std::vector<uint8_t> Held;  // what the system holds
  };
  // Four characters plus the NUL from c_str: 10 bytes ending in two NUL units, the layout
  // REG_MULTI_SZ uses.
  const std::vector<uint8_t> multi = Utf16Bytes(std::wstring(L"a\0b\0", 4));
  const Case cases[] = {
      {"Text", RegValue::Text("Lake"), Utf16Bytes(L"Lake")},
      {"Expand", RegValue::Text("%TEMP%\\x", REG_EXPAND_SZ), Utf16Bytes(L"%TEMP%\\x")},
      {"Empty", RegValue::Text(""), Utf16Bytes(L"")},
      {"Dword", RegValue::Dword(0x01020304), {4, 3, 2, 1}},
      {"Binary", RegValue::Bytes(REG_BINARY, {0, 1, 0xFF}), {0, 1, 0xFF}},
      {"NoBytes", RegValue::Bytes(REG_BINARY, {}), {}},
      {"Qword", RegValue::Bytes(REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4, 5, 6, 7, 8}},
      {"Multi", RegValue::Bytes(REG_MULTI_SZ, multi), multi},
  };
  ASSERT_TRUE(Store.CreateKey(Key));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Store.SetValue(Key, c.Name, c.Value));
    // Round trip through the store first, then the raw check against what the system holds.
    EXPECT_EQ(Store.QueryValue(Key, c.Name), c.Value);
    const std::string name = c.Name;
    // Widening each char works only because the case names are ASCII.
    const auto [type, held] = Raw(WideKey, std::wstring(name.begin(), name.end()));
    EXPECT_EQ(type, c.Value.Type);
    EXPECT_EQ(held, c.Held);
  }
}

TEST_F(Win32RegistryTest, TextWrittenByOthersReadsWithoutItsNul) {
  ASSERT_TRUE(Store.CreateKey(Key));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WideKey.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const std::vector<uint8_t> withNul = Utf16Bytes(L"C:\\pics");
  // Dropping 2 bytes removes the last UTF-16 unit, the NUL.
  const std::vector<uint8_t> withoutNul(withNul.begin(), withNul.end() - 2);
  RegSetValueExW(key, L"WithNul", 0, REG_SZ, withNul.data(), DWORD(withNul.size()));
  RegSetValueExW(key, L"WithoutNul", 0, REG_SZ, withoutNul.data(), DWORD(withoutNul.size()));
  RegCloseKey(key);
  EXPECT_EQ(Store.QueryValue(Key, "WithNul"), RegValue::Text("C:\\pics"));
  EXPECT_EQ(Store.QueryValue(Key, "WithoutNul"), RegValue::Text("C:\\pics"));
}

TEST_F(Win32RegistryTest, MissingKeysAndValuesAreResultsNotErrors) {
  EXPECT_FALSE(Store.KeyExists(Key));
  EXPECT_EQ(Store.QueryValue(Key, "Anything"), std::nullopt);
  // SetValue does not create a missing key; it fails instead.
  EXPECT_FALSE(Store.SetValue(Key, "Anything", RegValue::Dword(1)));  // the key must exist
  // One CreateKey makes every missing level down to the deepest.
  ASSERT_TRUE(Store.CreateKey(Key + "\\deeper\\still"));                // parents too
  EXPECT_TRUE(Store.KeyExists(Key));
  EXPECT_TRUE(Store.KeyExists("SOFTWARE\\Lumenmere-Tests\\VALUES\\deeper"));  // any case
  EXPECT_EQ(Store.QueryValue(Key, "Anything"), std::nullopt);
  ASSERT_TRUE(Store.SetValue(Key, "Anything", RegValue::Dword(1)));
  // Value names match regardless of case as well.
  EXPECT_EQ(Store.QueryValue(Key, "ANYTHING"), RegValue::Dword(1));
}

// Reading through a key, a value of the wrong type fails with the message the in-memory
// store (the file store's twin) gives for the same value.
TEST_F(Win32RegistryTest, WrongTypesGiveTheSameErrorsAsTheOtherStores) {
  struct Case {
    const char* What;
    RegValue Value;
    std::function<void(RegistryKey&)> Read;
    std::string Message;
  };
  const auto integer = [](RegistryKey& key) { key.ReadInteger("V"); };
  const auto text = [](RegistryKey& key) { key.ReadString("V"); };
  // The two stores must agree case by case; for example, a qword read as an integer gives a
  // different message from the other mismatches.
  const Case cases[] = {
      {"text read as integer", RegValue::Text("12"), integer, "Invalid data type for 'V'"},
      {"binary read as integer", RegValue::Bytes(REG_BINARY, {1, 0, 0, 0}), integer,
       "Invalid data type for 'V'"},
      {"qword read as integer", RegValue::Bytes(REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}), integer,
       "Failed to get data for 'V'"},
      {"integer read as text", RegValue::Dword(12), text, "Invalid data type for 'V'"},
      {"binary read as text", RegValue::Bytes(REG_BINARY, {'a', 0}), text,
       "Invalid data type for 'V'"},
  };
  // The same steps run on either store. The markers "(not stored)" and "(no error)" make a failed
  // setup or a missing throw show up as a mismatch.
  const auto messageOf = [](Registry& store, const Case& c) {
    const char* path = "software\\lumenmere-tests\\values";
    if (!store.CreateKey(path) || !store.SetValue(path, "V", c.Value))
      return std::string("(not stored)");
    RegistryKey key(store);
    key.OpenKey(path, RegistryKey::TMissing::Fail);
    try {
      c.Read(key);
    } catch (const ERegistryException& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A fresh in-memory store for each case, so no value carries over.
    MemoryRegistry memory;
    EXPECT_EQ(messageOf(Store, c), c.Message);
    EXPECT_EQ(messageOf(memory, c), c.Message);
  }
}

TEST_F(Win32RegistryTest, NamesAndTextBeyondAsciiAreTheSystemsOwn) {
  // UTF-8 on the store's side; Raw below looks for the same names in UTF-16.
  const std::string key = Key + "\\Seeufer \xC3\x9C\x62\x65rsicht \xE6\xB9\x96";  // "Übersicht 湖"
  const std::string name = "Gr\xC3\xB6\xC3\x9F\x65 \xE2\x98\x83";                 // "Größe ☃"
  const std::string value = "Wasser \xE6\xB0\xB4";                                // "Wasser 水"
  ASSERT_TRUE(Store.CreateKey(key));
  ASSERT_TRUE(Store.SetValue(key, name, RegValue::Text(value)));
  EXPECT_EQ(Store.QueryValue(key, name), RegValue::Text(value));
  // The system sees the same names and text in UTF-16.
  const auto [type, held] = Raw(WideKey + L"\\Seeufer \u00DCbersicht \u6E56", L"Gr\u00F6\u00DFe \u2603");
  // Text beyond ASCII is still held as plain REG_SZ.
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(held, Utf16Bytes(L"Wasser \u6C34"));
}

TEST(CurrentUserRegistry, IsTheSystemsRegistryUnlessReplaced) {
  // With nothing installed, CurrentUserRegistry falls back to a Win32Registry. The returned
  // previous registry is reinstalled at the end so later tests see what they saw before.
  auto previous = InstallRegistry(nullptr);
  EXPECT_NE(dynamic_cast<Win32Registry*>(&CurrentUserRegistry()), nullptr);
  auto memory = std::make_unique<MemoryRegistry>();
  MemoryRegistry* installed = memory.get();
  InstallRegistry(std::move(memory));
  // An installed registry is served as it is, the very object handed over.
  EXPECT_EQ(&CurrentUserRegistry(), installed);
  InstallRegistry(std::move(previous));
}

}  // namespace
