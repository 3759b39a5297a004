#include "host/Lumenmere.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "host/DesktopBackground.h"
#include "host/HostOptions.h"
#include "host/HostWindowFit.h"
#include "host/SaverSignals.h"
#include "platform/SysUtils.h"
#include "platform/Thread.h"
#include "platform/WindowSystem.h"
#include "scene/UMerrow.h"
#include "settings/Settings.h"

using namespace platform;

void SaverStart(WindowId window, RunMode mode) {
  // Under a screen-saver host nobody reads a message box: the saver runs on the defaults and
  // says why on standard error, which hosts keep in their log.
  if (const std::optional<std::string> problem = LoadSettings())
    std::fprintf(stderr, "lumenmere: %s\n", problem->c_str());
  SceneRect = Windows().GetClientRect(window);
  if (mode == RunMode::Saver) {
    Windows().ShowCursor(false);
  } else if (mode == RunMode::Host) {
    ApplyHostOptions();  // the host owns the screen and the cursor
  } else {
    // The preview is small: fewer frames per ripple and low waves, for this run only.
    Settings.FrameCount = 8;
    Settings.WaveSize = 1;
  }
  TakeDesktopBackground(window, mode);
  // The scene: a child of the saver window that fills it, running on its own timers.
  FMerrow = new TFMerrow(nullptr);
  FMerrow->SetParentWindow(window);
  FMerrow->Show();
  if (mode == RunMode::Host) KeepSceneFittedToHost(window);
  WatchSaverSignals(window);
}

void SaverStop(WindowId, RunMode) {
  StopWatchingSaverSignals();
  if (FMerrow) FMerrow->Close();
}

namespace {

// The error's class without its namespace, as the run-time error report names it.
std::string ErrorName(const std::exception& error) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
  std::string text = status == 0 && name ? name.get() : typeid(error).name();
  const size_t colon = text.rfind("::");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

}  // namespace

int RunLumenmere(int argc, char** argv, const std::function<void()>& installBackends) {
  SetCommandLine(argc, argv);
  int status = 0;
  try {
    installBackends();
    RunScreenSaver(SaverStart, {}, SaverStop, SaverConfigure, 0);
  } catch (const std::exception& error) {
    // The run-time error report: one line naming the error, and a failed status.
    std::fprintf(stderr, "lumenmere: %s: %s\n", ErrorName(error).c_str(), error.what());
    status = 1;
  } catch (...) {
    std::fprintf(stderr, "lumenmere: unknown error\n");
    status = 1;
  }
  if (RunningThreadCount() > 0) {
    // A worker did not stop in time (the scene waits for it when its window goes): it may
    // still use the window system or what exit would destroy, so end without tearing down.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  InstallWindowSystem(nullptr);  // closes the windows and the display before the end
  return status;
}
