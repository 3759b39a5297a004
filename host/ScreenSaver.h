#pragma once
#include <cstdint>
#include <functional>

#include "platform/Geometry.h"
#include "platform/WindowSystem.h"

// The generic screen-saver host: command-line roles, the saver window with its input watch,
// the tick timer and the 9x password services. It knows the program only through the
// routines handed to RunScreenSaver.

// Host: inside a window handed over by a screen-saver host of the desktop (host/HostRole.h).
enum class RunMode : uint8_t { ChangePassword = 0, Preview = 1, Configure = 2, Saver = 3, Host = 4 };

using SaverRoutine = std::function<void(platform::WindowId window, RunMode mode)>;
using ConfigureRoutine = std::function<void(platform::WindowId window)>;

// Entry points of the 9x password libraries.
using VerifyScreenSavePwdProc = int32_t (*)(uintptr_t window);
using PwdChangePasswordAProc = uint32_t (*)(const char* regKeyName, uintptr_t window,
                                            uint32_t reserved1, uint32_t reserved2);

// The host table: filled by RunScreenSaver before the saver window is made.
struct THostTable {
  RunMode Mode = RunMode::Saver;
  SaverRoutine Start;
  SaverRoutine Tick;
  SaverRoutine Stop;
  int32_t TickInterval = 0;
};
extern THostTable HostTable;

extern TPoint LastCursorPos;
extern bool InPasswordDialog;
extern bool TimerRunning;

// Runs the whole life of the program in the role the command line names.
RunMode RunScreenSaver(SaverRoutine start, SaverRoutine tick, SaverRoutine stop,
                       ConfigureRoutine configure, int32_t tickInterval);
bool HasSwitch(char letter);

platform::WindowId CreateSaverWindow(platform::WindowId parent);
platform::LRESULT SaverWindowProc(platform::WindowId window, uint32_t msg, platform::WPARAM wParam,
                                  platform::LPARAM lParam);
bool StartTickTimer(platform::WindowId window);
void StopTickTimer(platform::WindowId window);
void LoadPasswordProvider();
void UnloadPasswordProvider();
int32_t VerifyPassword(platform::WindowId window);
void SetSaverRunning(bool flag);

// Back to the state of a fresh process (for tests that run the host more than once).
void ResetHostState();
