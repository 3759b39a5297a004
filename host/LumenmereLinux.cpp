// The program on Linux: Qt windows and drawing, OpenAL sound.
#include <memory>

#include "host/Lumenmere.h"
#include "platform/openal/OpenALSoundDevice.h"
#include "platform/qt/QtDrawing.h"
#include "platform/qt/QtWindowSystem.h"

int main(int argc, char** argv) {
  return RunLumenmere(argc, argv, [] {
    // The display is opened on first use: the password role never needs one; a sound device
    // is opened when a clip plays.
    platform::InstallWindowSystemFactory([] { return std::make_unique<platform::QtWindowSystem>(); });
    platform::InstallQtDrawing();
    platform::InstallSoundSystem(std::make_unique<platform::OpenALSoundSystem>());
  });
}
