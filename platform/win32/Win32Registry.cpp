// First: <windows.h> defines the REG_* type names as macros of the same values.
#include "platform/win32/Win32Registry.h"

#include <windows.h>

#include "platform/win32/Win32Text.h"

namespace platform {
namespace {

// An open key of the current user's registry, closed when the scope ends.
class OpenKey {
 public:
  // Opens the UTF-16 form of the path under HKEY_CURRENT_USER with the given access; on any
  // failure Key is null, so the object tests false.
  OpenKey(std::string_view keyPath, REGSAM access) {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, WideFromUtf8(keyPath).c_str(), 0, access, &Key) !=
        ERROR_SUCCESS)
      Key = nullptr;
  }
  ~OpenKey() {
    if (Key) RegCloseKey(Key);
  }
  // Copying is forbidden because two copies would close the same handle twice.
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  explicit operator bool() const { return Key != nullptr; }
  HKEY Get() const { return Key; }

 private:
  HKEY Key = nullptr;
};

// Only these two types are converted as text; every other type, multi-string included, passes
// through as raw bytes.
bool IsText(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

// A key that exists but refuses query access also reads as absent here.
bool Win32Registry::KeyExists(std::string_view keyPath) {
  return bool(OpenKey(keyPath, KEY_QUERY_VALUE));
}

// Creates the key or opens an existing one; both cases return true, and the handle is only needed
// long enough to close it.
bool Win32Registry::CreateKey(std::string_view keyPath) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, WideFromUtf8(keyPath).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The first query asks only for the size, with no buffer.
std::optional<RegValue> Win32Registry::QueryValue(std::string_view keyPath, std::string_view name) {
  OpenKey key(keyPath, KEY_QUERY_VALUE);
  if (!key) return std::nullopt;
  const std::wstring wideName = WideFromUtf8(name);
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::vector<uint8_t> data(size);
  // Another process may change the value in between; read what is there then.
  LONG result;
  // ERROR_MORE_DATA puts the size now needed into size, so the buffer grows and the read is tried
  // again.
  while ((result = RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type, data.data(),
                                    &size)) == ERROR_MORE_DATA)
    data.resize(size);
  if (result != ERROR_SUCCESS) return std::nullopt;
  // The final read may return fewer bytes than the buffer holds.
  data.resize(size);
  if (!IsText(type)) return RegValue::Bytes(type, std::move(data));
  // An odd trailing byte is dropped by the division, and one terminating NUL is removed. For
  // example, "ab" stored as 6 bytes gives 3 characters, and popping the NUL leaves "ab".
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  std::copy(data.begin(), data.begin() + text.size() * sizeof(wchar_t),
            reinterpret_cast<uint8_t*>(text.data()));
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return RegValue::Text(Utf8FromWide(text), type);
}

// Text is re-encoded from UTF-8 to UTF-16 and written with its NUL, so "ab" is written as 6 bytes;
// other types write Data unchanged.
bool Win32Registry::SetValue(std::string_view keyPath, std::string_view name, const RegValue& value) {
  OpenKey key(keyPath, KEY_SET_VALUE);
  if (!key) return false;
  std::vector<uint8_t> bytes = value.Data;
  if (IsText(value.Type)) {
    const std::wstring text = WideFromUtf8(value.AsText());
    const auto* first = reinterpret_cast<const uint8_t*>(text.c_str());
    bytes.assign(first, first + (text.size() + 1) * sizeof(wchar_t));  // with its NUL
  }
  return RegSetValueExW(key.Get(), WideFromUtf8(name).c_str(), 0, value.Type, bytes.data(),
                        DWORD(bytes.size())) == ERROR_SUCCESS;
}

std::unique_ptr<Registry> MakeUserRegistry() { return std::make_unique<Win32Registry>(); }

}  // namespace platform
