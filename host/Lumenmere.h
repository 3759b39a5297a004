#pragma once
#include <functional>

#include "host/ScreenSaver.h"
#include "platform/Geometry.h"
#include "platform/WindowSystem.h"

// The program's four routines, handed to RunScreenSaver by the program entry.

// The saver window's client rectangle, recorded by SaverStart before the scene is made.
extern TRect SceneRect;

void SaverStart(platform::WindowId window, RunMode mode);
void SaverTick(platform::WindowId window, RunMode mode);
void SaverStop(platform::WindowId window, RunMode mode);
// The settings: a sibling file per platform (the dialog where the platform has one).
void SaverConfigure(platform::WindowId window);

// The tick interval handed to the host, in milliseconds.
constexpr int32_t SaverTickInterval = 40;

// The program entry shared by every platform: installs the platform's backends, runs the host
// with the four routines and makes the run-time error report. Returns the exit status.
int RunLumenmere(int argc, char** argv, const std::function<void()>& installBackends);
