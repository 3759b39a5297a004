#pragma once
#include "platform/Registry.h"

namespace platform {

// The store on the system's registry, under HKEY_CURRENT_USER. Values keep their types:
// text (REG_SZ, REG_EXPAND_SZ) is converted between the store's UTF-8 and the registry's
// UTF-16 with its terminating NUL; every other type is stored as its bytes.
class Win32Registry final : public Registry {
 public:
  bool KeyExists(std::string_view keyPath) override;
  bool CreateKey(std::string_view keyPath) override;
  std::optional<RegValue> QueryValue(std::string_view keyPath, std::string_view name) override;
  bool SetValue(std::string_view keyPath, std::string_view name, const RegValue& value) override;
};

}  // namespace platform
