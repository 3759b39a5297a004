#pragma once
#include "host/ScreenSaver.h"
#include "platform/WindowSystem.h"

// "Desktop as background" (BackType 2) shows a picture of the desktop where one can be had:
// in the full-screen role the screen's content, taken while the saver window is being made
// and so not yet shown; in the host role the picture the host saved before it covered the
// screen (xscreensaver does). Elsewhere, and when there is none, the stored picture shows.
// Called by the start routine before the scene is made (it reads DesktopBackground).
void TakeDesktopBackground(platform::WindowId saverWindow, RunMode mode);
