#pragma once
#include "platform/WindowSystem.h"

// In the host role the saver window fills the host's window and follows its size (the host's
// screen may change); the scene then takes the new size, its water line included.
void KeepSceneFittedToHost(platform::WindowId saverWindow);
