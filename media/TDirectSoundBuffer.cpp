/*
 * Wraps one platform sound buffer made on a TDirectSound device. SetIDSBuffer is the single place
 * where the platform buffer changes: it clears the lock record and reads the capabilities and
 * format again. CreateBuffer, Assign and LoadFromWave all go through it. Each result passes
 * through Record, and a failure reaches Check, which tells the device when the buffer's memory was
 * lost. Lock and Unlock allow one lock at a time and remember its regions.
 */
#include "media/TDirectSoundBuffer.h"

#include <algorithm>
#include <cstring>

#include "media/TWave.h"

namespace {

// %s is the name of the object that could not be locked.
constexpr const char* SCannotLock = "%s cannot be locked";

}  // namespace

TDirectSoundBuffer::TDirectSoundBuffer(TDirectSound& owner) : Owner(&owner) { Owner->AddBuffer(this); }

// The platform buffer is released before the buffer leaves the device's list.
TDirectSoundBuffer::~TDirectSoundBuffer() {
  Buffer.reset();
  if (Owner != nullptr) Owner->RemoveBuffer(this);
}

// Called only by the device as it is destroyed. Afterwards every call that needs the device
// raises.
void TDirectSoundBuffer::Orphan() {
  SetIDSBuffer(nullptr);
  Owner = nullptr;
}

// The lock record, capabilities and format are reset first, so a null buffer leaves default
// capabilities and an empty format.
void TDirectSoundBuffer::SetIDSBuffer(std::unique_ptr<platform::SoundBuffer> buffer) {
  Buffer = std::move(buffer);
  LockRecord = {};
  BufferCaps = {};
  BufferFormat.clear();
  if (Buffer) {
    Record(Buffer->GetCaps(BufferCaps));
    // Buffer is tested again because a failed GetCaps goes through Check to the device's virtual
    // BufferLost, which runs before GetFormat.
    if (Buffer) Record(Buffer->GetFormat(BufferFormat));
  }
}

platform::SoundBuffer& TDirectSoundBuffer::IBuffer() const {
  if (!Buffer) throw EDirectSoundBufferError(::Format(SNotMade, "IDirectSoundBuffer"));
  return *Buffer;
}

void TDirectSoundBuffer::Record(platform::SoundResult result) { SetLastResult(result); }

void TDirectSoundBuffer::Check() {
  if (LastResult() == platform::DSERR_BUFFERLOST && Owner != nullptr) Owner->BufferLost();
}

// The old buffer is dropped before anything else, so a failure leaves none. A missing device
// raises EDirectSoundError. The create result is recorded last, after the results recorded by
// SetIDSBuffer.
bool TDirectSoundBuffer::CreateBuffer(const platform::SoundBufferDesc& desc) {
  SetIDSBuffer(nullptr);
  if (Owner == nullptr) throw EDirectSoundError(::Format(SNotMade, "IDirectSound"));
  std::unique_ptr<platform::SoundBuffer> buffer;
  const platform::SoundResult result = Owner->IDSound().CreateSoundBuffer(desc, buffer);
  if (result == platform::DS_OK && buffer) SetIDSBuffer(std::move(buffer));
  Record(result);
  return Buffer != nullptr;
}

// The source's buffer is fetched before this one is released, so a source without a buffer raises
// while this buffer keeps its own.
void TDirectSoundBuffer::Assign(TDirectSoundBuffer& source) {
  if (&source == this) return;
  platform::SoundBuffer& original = source.IBuffer();
  SetIDSBuffer(nullptr);
  if (Owner == nullptr) throw EDirectSoundError(::Format(SNotMade, "IDirectSound"));
  std::unique_ptr<platform::SoundBuffer> duplicate;
  const platform::SoundResult result = Owner->IDSound().DuplicateSoundBuffer(original, duplicate);
  if (result == platform::DS_OK && duplicate) SetIDSBuffer(std::move(duplicate));
  Record(result);
}

// StickyFocus takes precedence over GlobalFocus; only one of the two flags is set.
void TDirectSoundBuffer::LoadFromWave(const TWave& wave) {
  if (Owner == nullptr) throw EDirectSoundError(::Format(SNotMade, "IDirectSound"));
  platform::SoundBufferDesc desc;
  desc.Flags = platform::DSBCAPS_CTRLFREQUENCY | platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_CTRLVOLUME;
  if (Owner->StickyFocus)
    desc.Flags |= platform::DSBCAPS_STICKYFOCUS;
  else if (Owner->GlobalFocus)
    desc.Flags |= platform::DSBCAPS_GLOBALFOCUS;
  desc.BufferBytes = uint32_t(wave.Size());
  desc.Format = wave.Format();
  if (!CreateBuffer(desc)) throw EDirectSoundBufferError(::Format(SCannotMade, "Sound Buffer"));

  uint8_t* region1 = nullptr;
  uint8_t* region2 = nullptr;
  uint32_t size1 = 0, size2 = 0;
  // The whole clip is locked. The platform may return it in two regions, and a failed lock drops
  // the new buffer before raising.
  if (!Lock(0, uint32_t(wave.Size()), region1, size1, region2, size2)) {
    SetIDSBuffer(nullptr);
    throw EDirectSoundBufferError(::Format(SCannotLock, "Sound Buffer"));
  }
  // Example: for a 1000-byte clip locked as 600 + 400 bytes, the first 600 bytes go to region1 and
  // the rest to region2. The try block makes sure the buffer is unlocked before any exception
  // leaves.
  try {
    const uint8_t* samples = wave.Data().data();
    const size_t first = std::min<size_t>(size1, wave.Size());
    if (region1 != nullptr) std::memcpy(region1, samples, first);
    if (region2 != nullptr && size2 > 0)
      std::memcpy(region2, samples + first, std::min<size_t>(size2, wave.Size() - first));
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

// While a lock is held, a second Lock returns false without a platform call and without recording.
// The regions are kept so Unlock can hand them back.
bool TDirectSoundBuffer::Lock(uint32_t offset, uint32_t bytes, uint8_t*& region1, uint32_t& size1,
                              uint8_t*& region2, uint32_t& size2) {
  if (LockRecord.Held) return false;
  platform::SoundBuffer& buffer = IBuffer();
  region1 = region2 = nullptr;
  size1 = size2 = 0;
  const platform::SoundResult result = buffer.Lock(offset, bytes, &region1, &size1, &region2, &size2);
  if (result == platform::DS_OK) LockRecord = {true, region1, size1, region2, size2};
  Record(result);
  return result == platform::DS_OK;
}

// The record is cleared before the platform call, so a failed unlock never leaves Held set.
void TDirectSoundBuffer::Unlock() {
  if (!LockRecord.Held) return;
  const auto lock = LockRecord;
  LockRecord = {};
  Record(IBuffer().Unlock(lock.Region1, lock.Size1, lock.Region2, lock.Size2));
}

bool TDirectSoundBuffer::Play(TPlayMode mode) {
  const platform::SoundResult result =
      IBuffer().Play(mode == TPlayMode::Looping ? uint32_t(platform::DSBPLAY_LOOPING) : 0u);
  Record(result);
  return result == platform::DS_OK;
}

bool TDirectSoundBuffer::Stop() {
  const platform::SoundResult result = IBuffer().Stop();
  Record(result);
  return result == platform::DS_OK;
}

// When GetStatus fails, the failure is recorded and the status reads 0.
uint32_t TDirectSoundBuffer::Status() {
  uint32_t status = 0;
  Record(IBuffer().GetStatus(status));
  return status;
}

bool TDirectSoundBuffer::Playing() {
  return (Status() & (platform::DSBSTATUS_PLAYING | platform::DSBSTATUS_LOOPING)) != 0;
}

void TDirectSoundBuffer::SetPosition(uint32_t bytes) { Record(IBuffer().SetCurrentPosition(bytes)); }

uint32_t TDirectSoundBuffer::Position() {
  uint32_t bytes = 0;
  Record(IBuffer().GetCurrentPosition(bytes));
  return bytes;
}

void TDirectSoundBuffer::SetFrequency(uint32_t hz) { Record(IBuffer().SetFrequency(hz)); }

uint32_t TDirectSoundBuffer::Frequency() {
  uint32_t hz = 0;
  Record(IBuffer().GetFrequency(hz));
  return hz;
}

void TDirectSoundBuffer::SetPan(int32_t pan) { Record(IBuffer().SetPan(pan)); }

int32_t TDirectSoundBuffer::Pan() {
  int32_t pan = 0;
  Record(IBuffer().GetPan(pan));
  return pan;
}

void TDirectSoundBuffer::SetVolume(int32_t volume) { Record(IBuffer().SetVolume(volume)); }

int32_t TDirectSoundBuffer::Volume() {
  int32_t volume = 0;
  Record(IBuffer().GetVolume(volume));
  return volume;
}
