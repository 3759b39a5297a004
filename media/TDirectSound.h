#pragma once
#include <memory>
#include <vector>

#include "media/TDirectX.h"
#include "platform/SoundDevice.h"

class EDirectSoundError : public EDirectXError {
 public:
  using EDirectXError::EDirectXError;
};

class TDirectSoundBuffer;

// The opened sound device. Buffers made on it live no longer than it: destroying the device
// releases the platform buffer of every buffer object still made on it, last first, then
// closes the device. The buffer objects themselves stay with their holders, empty, so that
// no holder is left with a dangling pointer.
class TDirectSound : public TDirectX {
 public:
  // Opens the default device of the installed sound system; EDirectSoundError
  // "DirectSound cannot be initialized" when there is none.
  TDirectSound();
  ~TDirectSound() override;
  TDirectSound(const TDirectSound&) = delete;
  TDirectSound& operator=(const TDirectSound&) = delete;

  // The device interface; EDirectSoundError "IDirectSound not made" when there is none.
  platform::SoundDevice& IDSound() const;
  bool HasDevice() const { return Device != nullptr; }

  // Recorded in LastResult only.
  void SetCooperativeLevel(platform::WindowId window, uint32_t level);

  // Copied from the sound component's options; read when a clip's buffer is made.
  bool GlobalFocus = false;
  bool StickyFocus = false;

  int BufferCount() const { return int(Buffers.size()); }
  TDirectSoundBuffer* Buffer(int index) const { return Buffers.at(size_t(index)); }

  // A platform call on one of its buffers reported that the buffer's memory was lost.
  virtual void BufferLost() {}

 private:
  friend class TDirectSoundBuffer;
  void AddBuffer(TDirectSoundBuffer* buffer);
  void RemoveBuffer(TDirectSoundBuffer* buffer);

  std::unique_ptr<platform::SoundDevice> Device;
  std::vector<TDirectSoundBuffer*> Buffers;
};
