#pragma once
#include "host/ScreenSaver.h"
#include "platform/Geometry.h"
#include "platform/WindowSystem.h"

// The program's four routines, handed to RunScreenSaver by the program entry.

void SaverStart(platform::WindowId window, RunMode mode);
void SaverTick(platform::WindowId window, RunMode mode);
void SaverStop(platform::WindowId window, RunMode mode);
void SaverConfigure(platform::WindowId window);

// The tick interval handed to the host, in milliseconds.
constexpr int32_t SaverTickInterval = 40;
