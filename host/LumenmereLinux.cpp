// The program on Linux: Qt windows and drawing, OpenAL sound.
#include <malloc.h>

#include <memory>

#include "host/Lumenmere.h"
#include "platform/openal/OpenALSoundDevice.h"
#include "platform/qt/QtDrawing.h"
#include "platform/qt/QtWindowSystem.h"

int main(int argc, char** argv) {
  // Pictures and their scaled copies are large and short-lived: they go back to the system
  // when freed. Otherwise the allocator raises this bound after the first such free and keeps
  // the memory of later ones, and the saver stays at the size its largest picture needed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return RunLumenmere(argc, argv, [] {
    // The display is opened on first use: the password role never needs one; a sound device
    // is opened when a clip plays.
    platform::InstallWindowSystemFactory([] { return std::make_unique<platform::QtWindowSystem>(); });
    platform::InstallQtDrawing();
    platform::InstallSoundSystem(std::make_unique<platform::OpenALSoundSystem>());
  });
}
