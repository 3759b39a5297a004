#pragma once
#include <functional>
#include <memory>

#include "platform/SoundDevice.h"

namespace platform {

// The sound system over DirectSound 8: one sample buffer per clip, duplicates as extra
// voices. A machine without an output device gets no device (DSERR_NODRIVER), the silent
// case. The cooperative level needs the native window of a window id: WindowHandle gives it
// (a null result, or no function at all, means the desktop window).
class DirectSoundSystem final : public SoundSystem {
 public:
  using WindowHandle = std::function<void*(WindowId)>;
  explicit DirectSoundSystem(WindowHandle windowHandle = {});

  SoundResult OpenDevice(std::unique_ptr<SoundDevice>& device) override;
  void Sleep(uint32_t ms) override;

 private:
  WindowHandle Handle;
};

}  // namespace platform
