#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Device2D.h"
#include "platform/Registry.h"
#include "platform/SoundDevice.h"
#include "platform/System.h"
#include "platform/WindowSystem.h"

// What the platform keeps for the whole process, in one place: the backends a program's main
// installs, the command line, and how the display device behaves. Each piece keeps its own
// accessor (Windows(), Sounds(), CurrentUserRegistry(), System(), ParamStr(),
// Device2DSettings()); only the storage is here, so that one call puts everything back.
namespace platform {

struct ProcessState {
  // The window system goes before the rest: its windows may still use them while torn down.
  ~ProcessState() { Windows.reset(); }

  std::unique_ptr<WindowSystem> Windows;
  std::function<std::unique_ptr<WindowSystem>()> WindowsFactory;
  uint64_t WindowsGeneration = 1;
  std::unique_ptr<SoundSystem> Sounds;
  // The picture loader's thread may reach the store while the main thread installs one.
  std::mutex RegistryLock;
  std::unique_ptr<Registry> UserRegistry;
  std::unique_ptr<SystemServices> Services;
  std::vector<std::string> CommandLine;
  Device2DBehaviour Device2D;
};

ProcessState& Process();

// Back to the state of a fresh process: no window system (nor a factory for one) and no sound
// system, the file store and this machine's kernel services again on first use, an empty
// command line and the display device's default behaviour. The window system goes first, as
// its windows may still call into the process while they are torn down. The drawing layer
// stays: it is the build's choice, installed before main.
void ResetProcess();

}  // namespace platform
