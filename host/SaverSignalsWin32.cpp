#include "host/SaverSignals.h"

// Screen-saver hosts on Windows end a saver through its window (a close or a destroyed
// preview parent) and send it no signals: there is nothing to watch.
void WatchSaverSignals(platform::WindowId) {}
void StopWatchingSaverSignals() {}
