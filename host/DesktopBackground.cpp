/*
 * Sets DesktopBackground from a picture of the desktop when the settings ask for one.
 */
#include "host/DesktopBackground.h"

#include <memory>

#include "media/TRasterGraphic.h"
#include "scene/UMerrow.h"
#include "settings/Settings.h"

using namespace platform;

void TakeDesktopBackground(WindowId saverWindow, RunMode mode) {
  // Cleared first so that an earlier picture never survives a call that takes none.
  DesktopBackground.reset();
  if (Settings.BackType != TBackType::Desktop) return;
  WindowId hostWindow = 0;
  // A full-screen saver passes window 0, asking for the screen; the host role asks for its
  // parent's picture; any other role keeps none.
  if (mode == RunMode::Host) {
    hostWindow = Windows().GetParent(saverWindow);
  } else if (mode != RunMode::Saver) {
    return;
  }
  PixelBuffer picture = Windows().DesktopPicture(hostWindow);
  if (!picture.Empty()) DesktopBackground = std::make_shared<TRasterGraphic>(std::move(picture));
}
