/*
 * Backs the in-memory store with a RegistryTree. Each call is first appended to the journal, then
 * the fault predicate decides whether it fails, and only a call that passes reaches the tree.
 */
#include "platform/Registry.h"

namespace platform {

std::unique_ptr<MemoryRegistry> MemoryRegistry::FromText(std::string_view text) {
  // A text that does not parse raises ERegistryFileError naming "(memory)".
  return std::make_unique<MemoryRegistry>(RegistryTree::Parse(text, "(memory)"));
}

bool MemoryRegistry::Record(RegistryCall call) {
  Calls.push_back(std::move(call));
  // A failed call stays in the journal, so tests also see the calls that were made to fail.
  return !(Fails && Fails(Calls.back()));
}

bool MemoryRegistry::KeyExists(std::string_view keyPath) {
  if (!Record({RegistryCall::KeyExists, std::string(keyPath), {}, {}})) return false;
  return Tree.HasKey(CurrentUserPath(keyPath));
}

bool MemoryRegistry::CreateKey(std::string_view keyPath) {
  if (!Record({RegistryCall::CreateKey, std::string(keyPath), {}, {}})) return false;
  return Tree.CreateKey(CurrentUserPath(keyPath));
}

std::optional<RegValue> MemoryRegistry::QueryValue(std::string_view keyPath, std::string_view name) {
  if (!Record({RegistryCall::QueryValue, std::string(keyPath), std::string(name), {}})) return std::nullopt;
  const RegValue* value = Tree.FindValue(CurrentUserPath(keyPath), name);
  if (!value) return std::nullopt;
  return *value;
}

bool MemoryRegistry::SetValue(std::string_view keyPath, std::string_view name, const RegValue& value) {
  if (!Record({RegistryCall::SetValue, std::string(keyPath), std::string(name), value})) return false;
  return Tree.SetValue(CurrentUserPath(keyPath), name, value);
}

}  // namespace platform
