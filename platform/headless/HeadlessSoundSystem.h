#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/SoundDevice.h"

namespace platform {

// One voice start, as the headless device heard it.
struct HeadlessVoiceStart {
  uint64_t Time = 0;       // the clock when it started
  uint32_t VoiceId = 0;    // the buffer object that played (1, 2, ... in creation order)
  uint32_t ClipId = 0;     // the sample store it plays; duplicates share their original's
  std::shared_ptr<const std::vector<uint8_t>> Samples;  // the samples as they were when it started
  SoundFormat Format;
  uint32_t Rate = 0;       // the sample rate it plays at
  int32_t Pan = 0;
  int32_t Volume = 0;
  bool Looping = false;
  uint32_t Position = 0;   // the byte it started from
};

// Failure switches of the headless device, read at each call.
struct HeadlessSoundFailures {
  bool Open = false;           // no device: DSERR_NODRIVER
  bool PrimaryBuffer = false;  // creating the primary buffer fails
  bool CreateBuffer = false;   // creating a sample buffer fails
  bool Lock = false;           // locking a sample buffer fails
  bool Duplicate = false;      // duplicating a buffer fails
};

struct HeadlessSoundState;

// The sound system of tests and tools: no audio output; it keeps time on a clock, knows which
// voices are sounding, records every start, and can be told to fail.
class HeadlessSoundSystem final : public SoundSystem {
 public:
  // With its own clock, starting at 0 and advanced by Advance and by Sleep.
  HeadlessSoundSystem();
  // With an outside clock (e.g. the headless window system's) and the wait that moves it.
  HeadlessSoundSystem(std::function<uint64_t()> clock, std::function<void(uint32_t)> sleep);
  ~HeadlessSoundSystem() override;

  SoundResult OpenDevice(std::unique_ptr<SoundDevice>& device) override;
  void Sleep(uint32_t ms) override;

  uint64_t Now() const;
  void Advance(uint32_t ms);  // own clock only

  HeadlessSoundFailures& Fail();
  // From now on every call on a buffer that exists now returns DSERR_BUFFERLOST.
  void LoseBuffers();

  const std::vector<HeadlessVoiceStart>& Started() const;
  void ClearStarted();
  int OpenDeviceCount() const;  // devices not yet destroyed
  int LiveBufferCount() const;  // buffer objects not yet destroyed, primary buffers included
  int SleepCount() const;       // calls of Sleep
  uint32_t CooperativeLevel() const;
  WindowId CooperativeWindow() const;

 private:
  std::shared_ptr<HeadlessSoundState> State;
};

}  // namespace platform
