/*
 * Keeps the process-wide state in one function-local static and puts back its defaults through
 * each piece's own installer, starting with the window system.
 */
#include "platform/Process.h"

#include "platform/SysUtils.h"

namespace platform {

ProcessState& Process() {
  static ProcessState state;
  return state;
}

void ResetProcess() {
  InstallWindowSystem(nullptr);
  Process().WindowsFactory = nullptr;
  InstallSoundSystem(nullptr);
  InstallRegistry(nullptr);
  InstallSystemServices(nullptr);
  SetCommandLine(std::vector<std::string>{});
  Device2DSettings() = Device2DBehaviour{};
}

}  // namespace platform
