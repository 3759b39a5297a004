#include "platform/System.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/Process.h"
#include "platform/Registry.h"

namespace platform {
std::string HostSystemServices::SystemDirectory() {
#if defined(__x86_64__)
  return "/usr/lib/x86_64-linux-gnu";
#elif defined(__aarch64__)
  return "/usr/lib/aarch64-linux-gnu";
#else
  return "/usr/lib";
#endif
}

LibraryHandle HostSystemServices::LoadLibrary(const std::string& name) {
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* HostSystemServices::GetProcAddress(LibraryHandle library, const std::string& name) {
  return library ? dlsym(library, name.c_str()) : nullptr;
}

bool HostSystemServices::FreeLibrary(LibraryHandle library) {
  return library && dlclose(library) == 0;
}

bool HostSystemServices::SystemParametersInfo(uint32_t action, uint32_t param, void* pvParam,
                                              uint32_t) {
  if (action != SPI_SCREENSAVERRUNNING) return false;
  if (pvParam) {
    const uint32_t previous = SaverRunning ? 1 : 0;
    std::memcpy(pvParam, &previous, sizeof previous);
  }
  SaverRunning = param != 0;
  return true;
}

bool HostSystemServices::ReadUserValue4(const std::string& keyPath, const std::string& valueName,
                                        uint8_t out[4]) {
  Registry& store = CurrentUserRegistry();
  if (!store.KeyExists(keyPath)) return false;
  const auto value = store.QueryValue(keyPath, valueName);
  if (!value || value->Data.size() > 4) return false;
  std::memset(out, 0, 4);
  std::memcpy(out, value->Data.data(), value->Data.size());
  return true;
}

SystemServices& System() {
  auto& services = Process().Services;
  if (!services) services = std::make_unique<HostSystemServices>();
  return *services;
}

std::unique_ptr<SystemServices> InstallSystemServices(std::unique_ptr<SystemServices> services) {
  auto previous = std::move(Process().Services);
  Process().Services = std::move(services);
  return previous;
}

}  // namespace platform
