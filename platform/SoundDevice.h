#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/WindowSystem.h"

// The sound device: one output device, sample buffers in a clip's own PCM format, and voices
// that share a buffer's samples. Every call returns a result code (DS_OK = 0); callers record
// the code rather than raise on it.
namespace platform {

using SoundResult = int32_t;

enum : SoundResult {
  DS_OK = 0,
  DSERR_GENERIC = -1,
  DSERR_INVALIDPARAM = -2,
  DSERR_OUTOFMEMORY = -3,
  DSERR_BADFORMAT = -4,
  DSERR_NODRIVER = -5,
  DSERR_INVALIDCALL = -6,
  DSERR_BUFFERLOST = -7,
  DSERR_CONTROLUNAVAIL = -8,
  DSERR_UNSUPPORTED = -9,
};

// Buffer description flags.
enum : uint32_t {
  DSBCAPS_PRIMARYBUFFER = 0x00000001,
  DSBCAPS_CTRLFREQUENCY = 0x00000020,
  DSBCAPS_CTRLPAN = 0x00000040,
  DSBCAPS_CTRLVOLUME = 0x00000080,
  DSBCAPS_STICKYFOCUS = 0x00004000,
  DSBCAPS_GLOBALFOCUS = 0x00008000,
};

// Play flags and status bits.
enum : uint32_t { DSBPLAY_LOOPING = 0x00000001 };
enum : uint32_t {
  DSBSTATUS_PLAYING = 0x00000001,
  DSBSTATUS_BUFFERLOST = 0x00000002,
  DSBSTATUS_LOOPING = 0x00000004,
};

// Cooperative levels.
enum : uint32_t { DSSCL_NORMAL = 1, DSSCL_PRIORITY = 2, DSSCL_EXCLUSIVE = 3 };

// Volume and pan are in hundredths of a decibel: volume 0 is full, -10000 silent; pan -10000
// is left only, 0 centre, 10000 right only. Frequency 0 means the clip's own rate.
enum : int32_t { DSBVOLUME_MIN = -10000, DSBVOLUME_MAX = 0, DSBPAN_LEFT = -10000, DSBPAN_RIGHT = 10000 };
enum : uint32_t { DSBFREQUENCY_ORIGINAL = 0, DSBFREQUENCY_MIN = 100, DSBFREQUENCY_MAX = 200000 };

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The fields of a wave format record (the body of a RIFF "fmt " chunk).
struct SoundFormat {
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint32_t AvgBytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;

  // Reads the little-endian record; false when fewer than 16 bytes are given.
  static bool Parse(const uint8_t* bytes, size_t size, SoundFormat& format);
  // The 16-byte record.
  std::vector<uint8_t> Bytes() const;
  // A PCM format the device can play: 1 or 2 channels of 8 or 16 bits, a consistent
  // block alignment and a rate inside the frequency range.
  bool IsPlayablePcm() const;
};

struct SoundBufferDesc {
  uint32_t Flags = 0;
  uint32_t BufferBytes = 0;               // 0 for the primary buffer
  std::vector<uint8_t> Format;            // the format record; empty for the primary buffer
};

struct SoundBufferCaps {
  uint32_t Flags = 0;
  uint32_t BufferBytes = 0;
};

// A sample buffer, or a voice sharing the samples of another buffer.
class SoundBuffer {
 public:
  virtual ~SoundBuffer() = default;

  virtual SoundResult GetCaps(SoundBufferCaps& caps) = 0;
  virtual SoundResult GetFormat(std::vector<uint8_t>& format) = 0;
  // Locks bytes from offset (bytes 0 = the whole buffer). The second region is used when the
  // range wraps around the end; it is null otherwise. At most one lock at a time.
  virtual SoundResult Lock(uint32_t offset, uint32_t bytes, uint8_t** region1, uint32_t* size1,
                           uint8_t** region2, uint32_t* size2) = 0;
  // Ends the lock; the written samples become audible from here on.
  virtual SoundResult Unlock(uint8_t* region1, uint32_t size1, uint8_t* region2,
                             uint32_t size2) = 0;
  virtual SoundResult Play(uint32_t flags) = 0;  // from the current position
  virtual SoundResult Stop() = 0;                // keeps the position
  virtual SoundResult GetStatus(uint32_t& status) = 0;
  virtual SoundResult SetCurrentPosition(uint32_t bytes) = 0;
  virtual SoundResult GetCurrentPosition(uint32_t& bytes) = 0;
  virtual SoundResult SetFrequency(uint32_t hz) = 0;
  virtual SoundResult GetFrequency(uint32_t& hz) = 0;
  virtual SoundResult SetPan(int32_t pan) = 0;
  virtual SoundResult GetPan(int32_t& pan) = 0;
  virtual SoundResult SetVolume(int32_t volume) = 0;
  virtual SoundResult GetVolume(int32_t& volume) = 0;
};

// One opened output device. Buffers made on it may outlive it safely, but they are silent
// once it is gone.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;

  virtual SoundResult SetCooperativeLevel(WindowId window, uint32_t level) = 0;
  virtual SoundResult CreateSoundBuffer(const SoundBufferDesc& desc,
                                        std::unique_ptr<SoundBuffer>& buffer) = 0;
  // A new voice over the same samples: nothing is copied. Frequency, pan and volume start
  // as the original's; the position starts at 0, stopped.
  virtual SoundResult DuplicateSoundBuffer(SoundBuffer& original,
                                           std::unique_ptr<SoundBuffer>& duplicate) = 0;
};

// Opens devices and supplies the wait used while a clip plays to its end.
class SoundSystem {
 public:
  virtual ~SoundSystem() = default;
  // The default output device; DSERR_NODRIVER when the machine has none.
  virtual SoundResult OpenDevice(std::unique_ptr<SoundDevice>& device) = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// The installed sound system (a program's main or a test's set-up installs one); raises
// when none is installed.
SoundSystem& Sounds();
void InstallSoundSystem(std::unique_ptr<SoundSystem> system);

}  // namespace platform
