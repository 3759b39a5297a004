// The program on Windows: Win32 windows and messages.
#include <memory>

#include "host/Lumenmere.h"
#include "platform/win32/Win32WindowSystem.h"

int main(int argc, char** argv) {
  return RunLumenmere(argc, argv, [] {
    // The windows are made on first use: the password role never needs them.
    platform::InstallWindowSystemFactory([] { return std::make_unique<platform::Win32WindowSystem>(); });
  });
}
