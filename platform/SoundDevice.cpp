/*
 * Holds the process's one installed sound system: InstallSoundSystem replaces it, and Sounds
 * returns it or raises when none is installed.
 */
#include "platform/SoundDevice.h"

#include "platform/Exception.h"
#include "platform/Process.h"

namespace platform {

SoundSystem& Sounds() {
  auto& system = Process().Sounds;
  if (!system) throw Exception("No sound system is installed");
  return *system;
}

void InstallSoundSystem(std::unique_ptr<SoundSystem> system) { Process().Sounds = std::move(system); }

}  // namespace platform
