/*
 * Gives typed access to one open key over any Registry store and keeps the process-wide choice of
 * store. RegistryKey holds only a path and an open flag. Every read and write goes straight to the
 * store, and failed results become ERegistryException with the program's messages. The installed
 * store is made on first use under a lock and can be swapped.
 */
#include "platform/Registry.h"

#include <mutex>

namespace platform {

RegistryKey::RegistryKey(Registry& registry) : Store(registry) {}

bool RegistryKey::OpenKey(std::string_view keyPath, TMissing missing) {
  // The previous key is closed first, so a failed open leaves no key open rather than the old one.
  CloseKey();
  const bool found =
      Store.KeyExists(keyPath) || (missing == TMissing::Create && Store.CreateKey(keyPath));
  if (found) {
    Path = std::string(keyPath);
    Open = true;
  }
  return found;
}

void RegistryKey::CreateKey(std::string_view keyPath) {
  if (!Store.CreateKey(keyPath)) {
    throw ERegistryException(Format("Failed to create key %.*s", int(keyPath.size()), keyPath.data()));
  }
}

void RegistryKey::CloseKey() {
  Open = false;
  Path.clear();
}

bool RegistryKey::ValueExists(std::string_view name) {
  return Open && Store.QueryValue(Path, name).has_value();
}

namespace {

[[noreturn]] void Raise(const char* message, std::string_view name) {
  throw ERegistryException(Format(message, int(name.size()), name.data()));
}

}  // namespace

int32_t RegistryKey::ReadInteger(std::string_view name) {
  const std::optional<RegValue> value = Open ? Store.QueryValue(Path, name) : std::nullopt;
  if (!value) Raise("Failed to get data for '%.*s'", name);
  // The read has room for 4 bytes: a 64-bit value or an over-long dword does not fit.
  if (value->Type == REG_QWORD || (value->Type == REG_DWORD && value->Data.size() > 4))
    Raise("Failed to get data for '%.*s'", name);
  if (value->Type != REG_DWORD) Raise("Invalid data type for '%.*s'", name);
  uint32_t result = 0;
  // Bytes are read little-endian, so data {0x01, 0x02} reads as 0x0201 = 513; a shorter dword is
  // zero-extended.
  for (size_t i = 0; i < value->Data.size(); ++i) result |= uint32_t(value->Data[i]) << (8 * i);
  // Values of 0x80000000 and above come back negative; for example, 0xFFFFFFFF reads as -1.
  return static_cast<int32_t>(result);
}

bool RegistryKey::ReadBool(std::string_view name) { return ReadInteger(name) != 0; }

std::string RegistryKey::ReadString(std::string_view name) {
  const std::optional<RegValue> value = Open ? Store.QueryValue(Path, name) : std::nullopt;
  if (!value) return std::string();
  if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ) Raise("Invalid data type for '%.*s'", name);
  std::string text = value->AsText();
  // Text such as "ab\0cd" reads as "ab".
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

void RegistryKey::Write(std::string_view name, const RegValue& value) {
  // Writing with no key open fails with the same message as a write the store refuses.
  if (!Open || !Store.SetValue(Path, name, value)) Raise("Failed to set data for '%.*s'", name);
}

void RegistryKey::WriteInteger(std::string_view name, int32_t value) {
  Write(name, RegValue::Dword(static_cast<uint32_t>(value)));
}

void RegistryKey::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void RegistryKey::WriteString(std::string_view name, std::string_view value) {
  Write(name, RegValue::Text(value));
}

namespace {

std::mutex InstalledLock;
std::unique_ptr<Registry> Installed;

}  // namespace

Registry& CurrentUserRegistry() {
  std::lock_guard<std::mutex> guard(InstalledLock);
  // A later InstallRegistry(nullptr) empties the slot, so the platform's store is made again here
  // on the next call.
  if (!Installed) Installed = MakeUserRegistry();
  return *Installed;
}

std::unique_ptr<Registry> InstallRegistry(std::unique_ptr<Registry> registry) {
  std::lock_guard<std::mutex> guard(InstalledLock);
  // The swap hands the previous store to the caller, and references taken earlier from
  // CurrentUserRegistry still point into it.
  std::swap(Installed, registry);
  return registry;
}

}  // namespace platform
