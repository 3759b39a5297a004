#pragma once
#include <functional>

#include "host/ScreenSaver.h"
#include "platform/Geometry.h"
#include "platform/WindowSystem.h"

// The program's routines, handed to RunScreenSaver by the program entry. It hands no tick
// routine: the scene draws on its own timers, and a tick that did nothing would still wake
// the running saver 25 times a second between its frames.

void SaverStart(platform::WindowId window, RunMode mode);
void SaverStop(platform::WindowId window, RunMode mode);
// The settings: a sibling file per platform (the dialog where the platform has one).
void SaverConfigure(platform::WindowId window);

// The program entry shared by every platform: installs the platform's backends, runs the host
// with the routines and makes the run-time error report. Returns the exit status.
int RunLumenmere(int argc, char** argv, const std::function<void()>& installBackends);
