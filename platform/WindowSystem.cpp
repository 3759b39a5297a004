#include "platform/WindowSystem.h"

#include "platform/Exception.h"
#include "platform/Process.h"

namespace platform {

WindowSystem& Windows() {
  auto& system = Process().Windows;
  if (!system) {
    auto& factory = Process().WindowsFactory;
    if (!factory) throw Exception("No window system is installed");
    // Taken out first so that a failing factory is not called again for every later use.
    auto make = std::move(factory);
    factory = nullptr;
    system = make();
    if (!system) throw Exception("No window system is installed");
  }
  return *system;
}

void InstallWindowSystem(std::unique_ptr<WindowSystem> system) {
  // The old system goes first: its windows may call Windows() while they are torn down.
  Process().Windows.reset();
  ++Process().WindowsGeneration;
  Process().Windows = std::move(system);
}

void InstallWindowSystemFactory(std::function<std::unique_ptr<WindowSystem>()> factory) {
  Process().Windows.reset();
  ++Process().WindowsGeneration;
  Process().WindowsFactory = std::move(factory);
}

TRect WindowSystem::PrimaryMonitorRect() {
  const std::vector<Monitor> monitors = Monitors();
  for (const Monitor& monitor : monitors) {
    if (monitor.Primary) return monitor.Bounds;
  }
  if (!monitors.empty()) return monitors.front().Bounds;
  return TRect{0, 0, ScreenWidth(), ScreenHeight()};
}

bool WindowSystemInstalled() { return Process().Windows != nullptr; }

uint64_t WindowSystemGeneration() { return Process().WindowsGeneration; }

}  // namespace platform
