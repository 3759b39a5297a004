#pragma once
#include <memory>

#include "platform/SoundDevice.h"

namespace platform {

// The sound system over OpenAL: one buffer per clip, a source per voice. A machine without
// an output device gets no device (DSERR_NODRIVER), never an error box.
class OpenALSoundSystem final : public SoundSystem {
 public:
  SoundResult OpenDevice(std::unique_ptr<SoundDevice>& device) override;
  void Sleep(uint32_t ms) override;
};

}  // namespace platform
