#pragma once
#include "platform/WindowSystem.h"

// What the desktop's screen-saver hosts tell a running saver with signals: SIGTERM, SIGINT and
// SIGHUP end the run the normal way (the saver window is destroyed, the stop routine runs and
// the program ends with status 0); SIGUSR1 starts the ripple cycle again. Watched from the
// start routine to the stop routine of every window role.
void WatchSaverSignals(platform::WindowId saverWindow);
void StopWatchingSaverSignals();
