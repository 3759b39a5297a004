/*
 * Implements the platform's sound interfaces over DirectSound 8. OpenDevice creates the default
 * device and wraps it in a DeviceHandle. The DirectSoundDevice and every DirectSoundVoice made on
 * it share that handle through a shared_ptr, so the native device stays alive while any buffer
 * does. Each voice adds its native buffer to the handle's Voices set when it is built and removes
 * it when it is destroyed. Destroying the device object calls Close, which stops every registered
 * buffer and makes later Play calls return Ok without sound. Native results become the platform's
 * codes through Result, while flags and status are masked to the bits the platform knows.
 */
#include "platform/win32/DirectSoundDevice.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace platform {
namespace {

// The platform's result codes under names of their own: the DirectSound header below
// defines the same names as macros with the system's values.
constexpr SoundResult Ok = DS_OK, Generic = DSERR_GENERIC, InvalidParam = DSERR_INVALIDPARAM,
                      OutOfMemory = DSERR_OUTOFMEMORY, BadFormat = DSERR_BADFORMAT, NoDriver = DSERR_NODRIVER,
                      InvalidCall = DSERR_INVALIDCALL, BufferLost = DSERR_BUFFERLOST,
                      ControlUnavailable = DSERR_CONTROLUNAVAIL, Unsupported = DSERR_UNSUPPORTED;
// GetCaps reports only these capability bits; any other native flag is dropped.
constexpr uint32_t KnownCaps = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                               DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS;
// GetStatus keeps only these bits of the native status.
constexpr uint32_t KnownStatus = DSBSTATUS_PLAYING | DSBSTATUS_BUFFERLOST | DSBSTATUS_LOOPING;
// A description carrying this flag asks for the primary buffer, which CreateSoundBuffer accepts
// only with no size and no format.
constexpr uint32_t PrimaryCaps = DSBCAPS_PRIMARYBUFFER;

}  // namespace
}  // namespace platform

#include <windows.h>
#include <mmreg.h>
#include <dsound.h>

namespace platform {
namespace {

// The flag, status, level and range values of the platform are the system's own; only the
// result codes differ.
SoundResult Result(HRESULT result) {
  // SUCCEEDED holds for every non-negative HRESULT, so success codes other than DS_OK also come
  // back as Ok.
  if (SUCCEEDED(result)) return Ok;
  switch (result) {
    case DSERR_INVALIDPARAM: return InvalidParam;
    case DSERR_OUTOFMEMORY: return OutOfMemory;
    case DSERR_BADFORMAT: return BadFormat;
    case DSERR_NODRIVER: return NoDriver;
    case DSERR_INVALIDCALL: return InvalidCall;
    case DSERR_BUFFERLOST: return BufferLost;
    case DSERR_CONTROLUNAVAIL: return ControlUnavailable;
    case DSERR_UNSUPPORTED: return Unsupported;
    // Any code not listed above, DSERR_GENERIC included, maps to Generic.
    default: return Generic;
  }
}

// The opened device, shared by every buffer made on it: it stays alive while a buffer does,
// and when the device object is closed the buffers fall silent.
class DeviceHandle {
 public:
  explicit DeviceHandle(IDirectSound8* sound) : Sound(sound) {}
  // This runs only when the last shared owner lets go, whether that is the device object or a
  // voice, so no buffer outlives the native device.
  ~DeviceHandle() { Sound->Release(); }
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;

  IDirectSound8* Sound;
  bool Closed = false;
  // These pointers are not owned. Each voice inserts its own in its constructor and erases it in
  // its destructor, so Close only reaches live buffers.
  std::set<IDirectSoundBuffer*> Voices;

  // DirectSoundDevice's destructor calls this. Closed is never cleared again, so voices that
  // outlive the device object cannot restart.
  void Close() {
    Closed = true;
    for (IDirectSoundBuffer* voice : Voices) voice->Stop();
  }
};

// One native buffer as a platform sound buffer. It takes over the reference returned by
// CreateSoundBuffer or DuplicateSoundBuffer and releases it when destroyed.
class DirectSoundVoice final : public SoundBuffer {
 public:
  DirectSoundVoice(std::shared_ptr<DeviceHandle> device, IDirectSoundBuffer* buffer)
      : Device(std::move(device)), Buffer(buffer) {
    Device->Voices.insert(Buffer);
  }
  ~DirectSoundVoice() override {
    // The buffer is erased before it is released, so a later Close never calls Stop on a released
    // buffer.
    Device->Voices.erase(Buffer);
    Buffer->Stop();
    Buffer->Release();
  }
  DirectSoundVoice(const DirectSoundVoice&) = delete;
  DirectSoundVoice& operator=(const DirectSoundVoice&) = delete;

  IDirectSoundBuffer* Native() const { return Buffer; }
  const std::shared_ptr<DeviceHandle>& Owner() const { return Device; }

  SoundResult GetCaps(SoundBufferCaps& caps) override {
    DSBCAPS native{};
    native.dwSize = sizeof(native);
    const HRESULT result = Buffer->GetCaps(&native);
    // Caps is filled even when the call fails; it then comes from the zeroed struct, with flags 0
    // and size 0.
    caps = {uint32_t(native.dwFlags) & KnownCaps, uint32_t(native.dwBufferBytes)};
    return Result(result);
  }

  SoundResult GetFormat(std::vector<uint8_t>& format) override {
    WAVEFORMATEX native{};
    // Only the WAVEFORMATEX part is requested; extension bytes past it are not read.
    const HRESULT result = Buffer->GetFormat(&native, sizeof(native), nullptr);
    // The output is cleared before the check, so a failure leaves an empty format rather than a
    // stale one.
    format.clear();
    if (FAILED(result)) return Result(result);
    SoundFormat record;
    record.FormatTag = native.wFormatTag;
    record.Channels = native.nChannels;
    record.SamplesPerSec = native.nSamplesPerSec;
    record.AvgBytesPerSec = native.nAvgBytesPerSec;
    record.BlockAlign = native.nBlockAlign;
    record.BitsPerSample = native.wBitsPerSample;
    format = record.Bytes();
    return Ok;
  }

  SoundResult Lock(uint32_t offset, uint32_t bytes, uint8_t** region1, uint32_t* size1,
                   uint8_t** region2, uint32_t* size2) override {
    if (region1 == nullptr || size1 == nullptr) return InvalidParam;
    DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    // A request longer than the buffer becomes 0, and 0 locks the whole buffer through
    // DSBLOCK_ENTIREBUFFER. For example, asking 10000 bytes of a 4096-byte buffer locks all 4096.
    // If GetCaps fails, the size passes through unchanged.
    if (SUCCEEDED(Buffer->GetCaps(&caps)) && bytes > caps.dwBufferBytes) bytes = 0;  // all of it
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstSize = 0, secondSize = 0;
    const HRESULT result = Buffer->Lock(offset, bytes, &first, &firstSize, &second, &secondSize,
                                        bytes == 0 ? DSBLOCK_ENTIREBUFFER : 0);
    *region1 = static_cast<uint8_t*>(first);
    *size1 = firstSize;
    // The second region covers the part of a range that wraps past the buffer's end. Reporting it
    // is optional for the caller.
    if (region2 != nullptr) *region2 = static_cast<uint8_t*>(second);
    if (size2 != nullptr) *size2 = secondSize;
    return Result(result);
  }

  SoundResult Unlock(uint8_t* region1, uint32_t size1, uint8_t* region2, uint32_t size2) override {
    return Result(Buffer->Unlock(region1, size1, region2, size2));
  }

  SoundResult Play(uint32_t flags) override {
    if (Device->Closed) return Ok;  // a closed device stays silent
    // Only the looping bit of the caller's flags reaches the native Play; play always starts with
    // reserved 0 and priority 0.
    return Result(Buffer->Play(0, 0, flags & DSBPLAY_LOOPING));
  }
  SoundResult Stop() override { return Result(Buffer->Stop()); }

  SoundResult GetStatus(uint32_t& status) override {
    DWORD native = 0;
    const HRESULT result = Buffer->GetStatus(&native);
    status = uint32_t(native) & KnownStatus;
    return Result(result);
  }

  SoundResult SetCurrentPosition(uint32_t bytes) override {
    return Result(Buffer->SetCurrentPosition(bytes));
  }
  SoundResult GetCurrentPosition(uint32_t& bytes) override {
    DWORD play = 0;
    // Only the play cursor is read; the write cursor is not requested.
    const HRESULT result = Buffer->GetCurrentPosition(&play, nullptr);
    bytes = play;
    return Result(result);
  }

  SoundResult SetFrequency(uint32_t hz) override { return Result(Buffer->SetFrequency(hz)); }
  SoundResult GetFrequency(uint32_t& hz) override {
    DWORD native = 0;
    const HRESULT result = Buffer->GetFrequency(&native);
    hz = native;
    return Result(result);
  }

  SoundResult SetPan(int32_t pan) override { return Result(Buffer->SetPan(pan)); }
  SoundResult GetPan(int32_t& pan) override {
    LONG native = 0;
    const HRESULT result = Buffer->GetPan(&native);
    pan = native;
    return Result(result);
  }

  SoundResult SetVolume(int32_t volume) override { return Result(Buffer->SetVolume(volume)); }
  SoundResult GetVolume(int32_t& volume) override {
    LONG native = 0;
    const HRESULT result = Buffer->GetVolume(&native);
    volume = native;
    return Result(result);
  }

 private:
  std::shared_ptr<DeviceHandle> Device;
  IDirectSoundBuffer* Buffer;
};

class DirectSoundDevice final : public SoundDevice {
 public:
  DirectSoundDevice(std::shared_ptr<DeviceHandle> device, DirectSoundSystem::WindowHandle windowHandle)
      : Device(std::move(device)), Handle(std::move(windowHandle)) {}
  ~DirectSoundDevice() override { Device->Close(); }
  DirectSoundDevice(const DirectSoundDevice&) = delete;
  DirectSoundDevice& operator=(const DirectSoundDevice&) = delete;

  SoundResult SetCooperativeLevel(WindowId window, uint32_t level) override {
    HWND handle = Handle ? static_cast<HWND>(Handle(window)) : nullptr;
    if (handle == nullptr) handle = GetDesktopWindow();
    return Result(Device->Sound->SetCooperativeLevel(handle, level));
  }

  SoundResult CreateSoundBuffer(const SoundBufferDesc& desc, std::unique_ptr<SoundBuffer>& buffer) override {
    // The output is reset first, so every failing path leaves it empty.
    buffer.reset();
    DSBUFFERDESC native{};
    native.dwSize = sizeof(native);
    WAVEFORMATEX format{};
    if (desc.Flags & PrimaryCaps) {
      if (desc.BufferBytes != 0 || !desc.Format.empty()) return InvalidParam;
      native.dwFlags = desc.Flags;
    } else {
      // The same checks as every sound device, so that a clip is refused alike everywhere.
      SoundFormat record;
      // Format bytes that do not parse count as a bad parameter. A record that parses but is not
      // playable PCM counts as a bad format.
      if (!SoundFormat::Parse(desc.Format.data(), desc.Format.size(), record)) return InvalidParam;
      if (!record.IsPlayablePcm()) return BadFormat;
      // The buffer must hold at least one block. For 16-bit stereo, BlockAlign is 4, so
      // BufferBytes 3 is refused.
      if (desc.BufferBytes < record.BlockAlign) return InvalidParam;
      format.wFormatTag = record.FormatTag;
      format.nChannels = record.Channels;
      format.nSamplesPerSec = record.SamplesPerSec;
      format.nAvgBytesPerSec = record.AvgBytesPerSec;
      format.nBlockAlign = record.BlockAlign;
      format.wBitsPerSample = record.BitsPerSample;
      // Positions as the listener hears them, not the mixer's look-ahead.
      native.dwFlags = desc.Flags | DSBCAPS_GETCURRENTPOSITION2;
      native.dwBufferBytes = desc.BufferBytes;
      // The format is a local. It needs to stay valid only through the CreateSoundBuffer call
      // below, which reads it.
      native.lpwfxFormat = &format;
    }
    IDirectSoundBuffer* made = nullptr;
    const HRESULT result = Device->Sound->CreateSoundBuffer(&native, &made, nullptr);
    if (FAILED(result)) return Result(result);
    // The new voice shares Device, so it keeps the native device alive and registers itself in
    // Voices.
    buffer = std::make_unique<DirectSoundVoice>(Device, made);
    return Ok;
  }

  SoundResult DuplicateSoundBuffer(SoundBuffer& original, std::unique_ptr<SoundBuffer>& duplicate) override {
    duplicate.reset();
    auto* source = dynamic_cast<DirectSoundVoice*>(&original);
    // Only a voice made on this same device can be duplicated. A buffer from another device or
    // another SoundBuffer implementation gets InvalidCall.
    if (source == nullptr || source->Owner() != Device) return InvalidCall;
    IDirectSoundBuffer* made = nullptr;
    const HRESULT result = Device->Sound->DuplicateSoundBuffer(source->Native(), &made);
    if (FAILED(result)) return Result(result);
    duplicate = std::make_unique<DirectSoundVoice>(Device, made);
    return Ok;
  }

 private:
  std::shared_ptr<DeviceHandle> Device;
  DirectSoundSystem::WindowHandle Handle;
};

}  // namespace

// Every device opened later receives a copy of this window lookup.
DirectSoundSystem::DirectSoundSystem(WindowHandle windowHandle) : Handle(std::move(windowHandle)) {}

SoundResult DirectSoundSystem::OpenDevice(std::unique_ptr<SoundDevice>& device) {
  device.reset();
  IDirectSound8* sound = nullptr;
  // Any failure to open the default device is the machine without sound: play nothing.
  if (FAILED(DirectSoundCreate8(nullptr, &sound, nullptr)) || sound == nullptr) return NoDriver;
  // The new DeviceHandle takes over the reference that DirectSoundCreate8 returned.
  device = std::make_unique<DirectSoundDevice>(std::make_shared<DeviceHandle>(sound), Handle);
  return Ok;
}

// Blocks the calling thread for ms milliseconds.
void DirectSoundSystem::Sleep(uint32_t ms) { ::Sleep(ms); }

}  // namespace platform
