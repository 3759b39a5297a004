/*
 * Routes the host's signals through one SignalWatch: SIGUSR1 rewinds the scene's ripple frame, the
 * other three destroy the saver window, which runs the normal stop path.
 */
#include "host/SaverSignals.h"

#include <csignal>
#include <memory>

#include "platform/SignalWatch.h"
#include "scene/UMerrow.h"

using namespace platform;

namespace {

std::unique_ptr<SignalWatch> Watch;

}  // namespace

void WatchSaverSignals(WindowId saverWindow) {
  // The old watch goes first, so two never exist at once.
  Watch.reset();
  Watch = std::make_unique<SignalWatch>(
      Windows(), std::vector<int>{SIGTERM, SIGINT, SIGHUP, SIGUSR1}, [saverWindow](int signal) {
        if (signal == SIGUSR1) {
          if (FMerrow) FMerrow->FrameIndex = 0;
        } else if (Windows().IsWindow(saverWindow)) {
          Windows().DestroyWindow(saverWindow);
        }
      });
}

void StopWatchingSaverSignals() { Watch.reset(); }
