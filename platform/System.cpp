/*
 * Holds the process's single SystemServices object, created as HostSystemServices on the first
 * System() call unless InstallSystemServices has put another in place. It also implements the
 * host's read of a small value from the current user's registry.
 */
#include "platform/System.h"

#include <cstring>

#include "platform/Registry.h"

namespace platform {
namespace {

std::unique_ptr<SystemServices>& Installed() {
  static std::unique_ptr<SystemServices> services;
  return services;
}

}  // namespace

bool HostSystemServices::ReadUserValue4(const std::string& keyPath, const std::string& valueName,
                                        uint8_t out[4]) {
  Registry& store = CurrentUserRegistry();
  if (!store.KeyExists(keyPath)) return false;
  const auto value = store.QueryValue(keyPath, valueName);
  // A missing value or one over 4 bytes fails before out is touched; a shorter one is zero-padded,
  // so 2 bytes fill out[0] and out[1] and leave the rest zero.
  if (!value || value->Data.size() > 4) return false;
  std::memset(out, 0, 4);
  std::memcpy(out, value->Data.data(), value->Data.size());
  return true;
}

SystemServices& System() {
  auto& services = Installed();
  if (!services) services = std::make_unique<HostSystemServices>();
  return *services;
}

std::unique_ptr<SystemServices> InstallSystemServices(std::unique_ptr<SystemServices> services) {
  // Installing null makes the next System() call create host services again.
  auto previous = std::move(Installed());
  Installed() = std::move(services);
  return previous;
}

}  // namespace platform
