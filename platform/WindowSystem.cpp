#include "platform/WindowSystem.h"

#include "platform/Exception.h"

namespace platform {
namespace {

std::unique_ptr<WindowSystem>& Installed() {
  static std::unique_ptr<WindowSystem> system;
  return system;
}

uint64_t Generation = 1;

std::function<std::unique_ptr<WindowSystem>()>& Factory() {
  static std::function<std::unique_ptr<WindowSystem>()> factory;
  return factory;
}

}  // namespace

WindowSystem& Windows() {
  auto& system = Installed();
  if (!system) {
    if (!Factory()) throw Exception("No window system is installed");
    // Taken out first so that a failing factory is not called again for every later use.
    auto factory = std::move(Factory());
    Factory() = nullptr;
    system = factory();
    if (!system) throw Exception("No window system is installed");
  }
  return *system;
}

void InstallWindowSystem(std::unique_ptr<WindowSystem> system) {
  // The old system goes first: its windows may call Windows() while they are torn down.
  Installed().reset();
  ++Generation;
  Installed() = std::move(system);
}

void InstallWindowSystemFactory(std::function<std::unique_ptr<WindowSystem>()> factory) {
  Installed().reset();
  ++Generation;
  Factory() = std::move(factory);
}

TRect WindowSystem::PrimaryMonitorRect() {
  const std::vector<Monitor> monitors = Monitors();
  for (const Monitor& monitor : monitors) {
    if (monitor.Primary) return monitor.Bounds;
  }
  if (!monitors.empty()) return monitors.front().Bounds;
  return TRect{0, 0, ScreenWidth(), ScreenHeight()};
}

bool WindowSystemInstalled() { return Installed() != nullptr; }

uint64_t WindowSystemGeneration() { return Generation; }

}  // namespace platform
