/*
 * Holds the opened sound device and the list of buffer objects made on it, which add and remove
 * themselves.
 */
#include "media/TDirectSound.h"

#include <algorithm>

#include "media/TDirectSoundBuffer.h"

TDirectSound::TDirectSound() {
  if (platform::Sounds().OpenDevice(Device) != platform::DS_OK || !Device)
    throw EDirectSoundError(Format(SCannotInitialized, "DirectSound"));
}

TDirectSound::~TDirectSound() {
  // Each buffer leaves the list before Orphan, which drops its platform buffer and clears its
  // owner, so its later destructor skips RemoveBuffer.
  while (!Buffers.empty()) {
    TDirectSoundBuffer* buffer = Buffers.back();
    Buffers.pop_back();
    buffer->Orphan();
  }
  // The device closes only after every buffer has been released.
  Device.reset();
}

platform::SoundDevice& TDirectSound::IDSound() const {
  if (!Device) throw EDirectSoundError(Format(SNotMade, "IDirectSound"));
  return *Device;
}

void TDirectSound::SetCooperativeLevel(platform::WindowId window, uint32_t level) {
  SetLastResult(IDSound().SetCooperativeLevel(window, level));
}

void TDirectSound::AddBuffer(TDirectSoundBuffer* buffer) { Buffers.push_back(buffer); }

void TDirectSound::RemoveBuffer(TDirectSoundBuffer* buffer) {
  const auto it = std::find(Buffers.begin(), Buffers.end(), buffer);
  if (it != Buffers.end()) Buffers.erase(it);
}
