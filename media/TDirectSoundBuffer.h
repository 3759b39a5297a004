#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media/TDirectSound.h"
#include "platform/SoundDevice.h"

class TWave;

class EDirectSoundBufferError : public EDirectXError {
 public:
  using EDirectXError::EDirectXError;
};

// A sound buffer made on a device: a clip's samples, a voice sharing another buffer's
// samples, or the primary buffer. Platform results are recorded in LastResult; a call that
// needs the platform buffer when there is none raises EDirectSoundBufferError
// "IDirectSoundBuffer not made".
class TDirectSoundBuffer : public TDirectX {
 public:
  explicit TDirectSoundBuffer(TDirectSound& owner);
  ~TDirectSoundBuffer() override;
  TDirectSoundBuffer(const TDirectSoundBuffer&) = delete;
  TDirectSoundBuffer& operator=(const TDirectSoundBuffer&) = delete;

  // The device it was made on; none once that device is gone.
  TDirectSound* DSound() const { return Owner; }
  platform::SoundBuffer* IDSBuffer() const { return Buffer.get(); }
  // Replaces the platform buffer and re-reads its capabilities and format.
  void SetIDSBuffer(std::unique_ptr<platform::SoundBuffer> buffer);

  // Makes a platform buffer from the description; false (and no platform buffer) on failure.
  bool CreateBuffer(const platform::SoundBufferDesc& desc);
  // Becomes a voice over the source's samples (nothing is copied); on failure this buffer
  // holds no platform buffer.
  void Assign(TDirectSoundBuffer& source);
  // Makes a platform buffer in the clip's format and copies the clip's samples into it.
  // EDirectSoundBufferError "Sound Buffer cannot be made" / "Sound Buffer cannot be locked".
  void LoadFromWave(const TWave& wave);

  const platform::SoundBufferCaps& Caps() const { return BufferCaps; }
  const std::vector<uint8_t>& Format() const { return BufferFormat; }

  // At most one lock at a time; false when the lock failed or one is held.
  bool Lock(uint32_t offset, uint32_t bytes, uint8_t*& region1, uint32_t& size1,
            uint8_t*& region2, uint32_t& size2);
  void Unlock();

  enum class TPlayMode { Once, Looping };
  bool Play(TPlayMode mode = TPlayMode::Once);
  bool Stop();
  uint32_t Status();
  bool Playing();  // playing or looping
  void SetPosition(uint32_t bytes);
  uint32_t Position();
  void SetFrequency(uint32_t hz);
  uint32_t Frequency();
  void SetPan(int32_t pan);
  int32_t Pan();
  void SetVolume(int32_t volume);
  int32_t Volume();

 protected:
  // A lost buffer asks the device's owner to restore the clips.
  void Check() override;

 private:
  friend class TDirectSound;
  void Orphan();  // the device is going: release the platform buffer
  platform::SoundBuffer& IBuffer() const;
  void Record(platform::SoundResult result);

  TDirectSound* Owner;
  std::unique_ptr<platform::SoundBuffer> Buffer;
  platform::SoundBufferCaps BufferCaps;
  std::vector<uint8_t> BufferFormat;
  struct {
    bool Held = false;
    uint8_t* Region1 = nullptr;
    uint32_t Size1 = 0;
    uint8_t* Region2 = nullptr;
    uint32_t Size2 = 0;
  } LockRecord;
};
