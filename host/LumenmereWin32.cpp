// The program on Windows: Win32 windows and messages, GDI drawing, DirectSound sound.
#include <memory>

#include "host/Lumenmere.h"
#include "platform/win32/DirectSoundDevice.h"
#include "platform/win32/GdiDrawing.h"
#include "platform/win32/Win32WindowSystem.h"

int main(int argc, char** argv) {
  return RunLumenmere(argc, argv, [] {
    // The windows are made on first use: the password role never needs them; a sound device
    // is opened when a clip plays, on the window the scene names.
    platform::InstallWindowSystemFactory([] { return std::make_unique<platform::Win32WindowSystem>(); });
    platform::InstallGdiDrawing();
    platform::InstallSoundSystem(std::make_unique<platform::DirectSoundSystem>([](platform::WindowId window) {
      return static_cast<platform::Win32WindowSystem&>(platform::Windows()).NativeHandle(window);
    }));
  });
}
