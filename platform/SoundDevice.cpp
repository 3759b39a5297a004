#include "platform/SoundDevice.h"

#include "platform/Exception.h"

namespace platform {

namespace {

std::unique_ptr<SoundSystem>& InstalledSystem() {
  static std::unique_ptr<SoundSystem> system;
  return system;
}

}  // namespace

SoundSystem& Sounds() {
  auto& system = InstalledSystem();
  if (!system) throw Exception("No sound system is installed");
  return *system;
}

void InstallSoundSystem(std::unique_ptr<SoundSystem> system) { InstalledSystem() = std::move(system); }

}  // namespace platform
