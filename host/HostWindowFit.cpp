#include "host/HostWindowFit.h"

#include <memory>

#include "scene/UMerrow.h"

using namespace platform;

void KeepSceneFittedToHost(WindowId saverWindow) {
  // The saver window's own procedure stays in charge; the size change is seen after it.
  auto previous = std::make_shared<WindowProc>();
  *previous = Windows().SetWindowProc(
      saverWindow, [previous](WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam) {
        const LRESULT result = (*previous)(window, msg, wParam, lParam);
        if (msg == WM_SIZE && FMerrow) FMerrow->HostWindowResized();
        return result;
      });
}
