#include "platform/openal/OpenALSoundDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// The opened device and its context. Shared by every buffer made on it, so that a buffer
// released after the device object never touches a closed device.
class OpenALContext {
 public:
  OpenALContext(ALCdevice* device, ALCcontext* context) : Device(device), Context(context) {}
  ~OpenALContext() {
    if (alcGetCurrentContext() == Context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(Context);
    alcCloseDevice(Device);
  }
  OpenALContext(const OpenALContext&) = delete;
  OpenALContext& operator=(const OpenALContext&) = delete;

  // Every call on a buffer goes through here: with several devices open (a device being
  // re-opened) the calls must land on the right context.
  void MakeCurrent() const {
    if (alcGetCurrentContext() != Context) alcMakeContextCurrent(Context);
  }

 private:
  ALCdevice* Device;
  ALCcontext* Context;
};

// A clip's samples: the AL buffer plus the lockable copy the caller writes into. Voices share
// it; the AL buffer is deleted when the last voice is gone.
struct SampleStore {
  std::shared_ptr<OpenALContext> Context;
  ALuint Buffer = 0;
  std::vector<uint8_t> Bytes;
  SoundFormat Format;
  std::vector<uint8_t> FormatRecord;
  uint32_t Flags = 0;

  ~SampleStore() {
    if (Buffer != 0) {
      Context->MakeCurrent();
      alDeleteBuffers(1, &Buffer);
    }
  }
};

SoundResult TakeError() { return alGetError() == AL_NO_ERROR ? DS_OK : DSERR_GENERIC; }

ALenum AlFormat(const SoundFormat& format) {
  if (format.Channels == 1) return format.BitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return format.BitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// The primary buffer: the device's own mix. It exists so that its creation can be checked;
// there is nothing to lock or to position.
class OpenALPrimaryBuffer final : public SoundBuffer {
 public:
  explicit OpenALPrimaryBuffer(std::shared_ptr<OpenALContext> context)
      : Context(std::move(context)) {}

  SoundResult GetCaps(SoundBufferCaps& caps) override {
    caps = {DSBCAPS_PRIMARYBUFFER, 0};
    return DS_OK;
  }
  SoundResult GetFormat(std::vector<uint8_t>& format) override {
    format.clear();
    return DS_OK;
  }
  SoundResult Lock(uint32_t, uint32_t, uint8_t**, uint32_t*, uint8_t**, uint32_t*) override {
    return DSERR_INVALIDCALL;
  }
  SoundResult Unlock(uint8_t*, uint32_t, uint8_t*, uint32_t) override { return DSERR_INVALIDCALL; }
  SoundResult Play(uint32_t) override { return DS_OK; }
  SoundResult Stop() override { return DS_OK; }
  SoundResult GetStatus(uint32_t& status) override {
    status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    return DS_OK;
  }
  SoundResult SetCurrentPosition(uint32_t) override { return DSERR_INVALIDCALL; }
  SoundResult GetCurrentPosition(uint32_t& bytes) override {
    bytes = 0;
    return DS_OK;
  }
  SoundResult SetFrequency(uint32_t) override { return DSERR_CONTROLUNAVAIL; }
  SoundResult GetFrequency(uint32_t& hz) override {
    hz = 0;
    return DSERR_CONTROLUNAVAIL;
  }
  SoundResult SetPan(int32_t) override { return DSERR_CONTROLUNAVAIL; }
  SoundResult GetPan(int32_t& pan) override {
    pan = 0;
    return DSERR_CONTROLUNAVAIL;
  }
  SoundResult SetVolume(int32_t volume) override {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    Context->MakeCurrent();
    alListenerf(AL_GAIN, float(std::pow(10.0, volume / 2000.0)));
    Volume = volume;
    return TakeError();
  }
  SoundResult GetVolume(int32_t& volume) override {
    volume = Volume;
    return DS_OK;
  }

 private:
  std::shared_ptr<OpenALContext> Context;
  int32_t Volume = 0;
};

// A voice: one AL source playing the shared samples. The first voice of a clip is the buffer
// that was created and locked; duplicates add sources over the same AL buffer.
class OpenALVoice final : public SoundBuffer {
 public:
  explicit OpenALVoice(std::shared_ptr<SampleStore> store) : Store(std::move(store)) {}
  ~OpenALVoice() override {
    if (Source != 0) {
      Store->Context->MakeCurrent();
      alSourceStop(Source);
      alSourcei(Source, AL_BUFFER, 0);
      alDeleteSources(1, &Source);
    }
  }

  SoundResult Init() {
    Store->Context->MakeCurrent();
    alGetError();
    alGenSources(1, &Source);
    if (alGetError() != AL_NO_ERROR) {
      Source = 0;
      return DSERR_OUTOFMEMORY;
    }
    // Positioned relative to the listener so that pan is a plain left-right placement.
    alSourcei(Source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(Source, AL_POSITION, 0.0f, 0.0f, -1.0f);
    if (Store->Buffer != 0) alSourcei(Source, AL_BUFFER, ALint(Store->Buffer));
    return TakeError();
  }

  const std::shared_ptr<SampleStore>& Samples() const { return Store; }

  SoundResult GetCaps(SoundBufferCaps& caps) override {
    caps = {Store->Flags, uint32_t(Store->Bytes.size())};
    return DS_OK;
  }
  SoundResult GetFormat(std::vector<uint8_t>& format) override {
    format = Store->FormatRecord;
    return DS_OK;
  }

  SoundResult Lock(uint32_t offset, uint32_t bytes, uint8_t** region1, uint32_t* size1,
                   uint8_t** region2, uint32_t* size2) override {
    const auto total = uint32_t(Store->Bytes.size());
    if (Locked || region1 == nullptr || size1 == nullptr || offset >= total) return DSERR_INVALIDPARAM;
    if (bytes == 0 || bytes > total) bytes = total;
    const uint32_t first = std::min(bytes, total - offset);
    *region1 = Store->Bytes.data() + offset;
    *size1 = first;
    const uint32_t rest = bytes - first;
    if (region2 != nullptr) *region2 = rest > 0 ? Store->Bytes.data() : nullptr;
    if (size2 != nullptr) *size2 = rest;
    Locked = true;
    return DS_OK;
  }

  SoundResult Unlock(uint8_t*, uint32_t, uint8_t*, uint32_t) override {
    if (!Locked) return DSERR_INVALIDCALL;
    Locked = false;
    Store->Context->MakeCurrent();
    alGetError();
    // A voice holding the buffer keeps AL from replacing its data; detach this one meanwhile.
    ALint state = AL_INITIAL;
    alGetSourcei(Source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(Source);
    alSourcei(Source, AL_BUFFER, 0);
    if (Store->Buffer == 0) alGenBuffers(1, &Store->Buffer);
    const size_t frame = Store->Format.BlockAlign;
    const size_t whole = Store->Bytes.size() / frame * frame;
    alBufferData(Store->Buffer, AlFormat(Store->Format), Store->Bytes.data(), ALsizei(whole),
                 ALsizei(Store->Format.SamplesPerSec));
    alSourcei(Source, AL_BUFFER, ALint(Store->Buffer));
    ApplyPitch();
    return TakeError();
  }

  SoundResult Play(uint32_t flags) override {
    Store->Context->MakeCurrent();
    alGetError();
    alSourcei(Source, AL_LOOPING, (flags & DSBPLAY_LOOPING) ? AL_TRUE : AL_FALSE);
    ALint state = AL_INITIAL;
    alGetSourcei(Source, AL_SOURCE_STATE, &state);
    // Playing an already playing buffer only changes its looping.
    if (state != AL_PLAYING) alSourcePlay(Source);
    return TakeError();
  }

  SoundResult Stop() override {
    Store->Context->MakeCurrent();
    alGetError();
    ALint state = AL_INITIAL;
    alGetSourcei(Source, AL_SOURCE_STATE, &state);
    // Pausing keeps the position, as stopping a buffer does.
    if (state == AL_PLAYING) alSourcePause(Source);
    return TakeError();
  }

  SoundResult GetStatus(uint32_t& status) override {
    Store->Context->MakeCurrent();
    alGetError();
    ALint state = AL_INITIAL;
    ALint looping = AL_FALSE;
    alGetSourcei(Source, AL_SOURCE_STATE, &state);
    alGetSourcei(Source, AL_LOOPING, &looping);
    status = 0;
    if (state == AL_PLAYING) {
      status |= DSBSTATUS_PLAYING;
      if (looping) status |= DSBSTATUS_LOOPING;
    }
    return TakeError();
  }

  SoundResult SetCurrentPosition(uint32_t bytes) override {
    if (bytes > Store->Bytes.size()) return DSERR_INVALIDPARAM;
    Store->Context->MakeCurrent();
    alGetError();
    ALint state = AL_INITIAL;
    alGetSourcei(Source, AL_SOURCE_STATE, &state);
    if (bytes == 0 && state != AL_PLAYING)
      alSourceRewind(Source);
    else
      alSourcei(Source, AL_BYTE_OFFSET, ALint(bytes));
    return TakeError();
  }

  SoundResult GetCurrentPosition(uint32_t& bytes) override {
    Store->Context->MakeCurrent();
    alGetError();
    ALint offset = 0;
    alGetSourcei(Source, AL_BYTE_OFFSET, &offset);
    bytes = uint32_t(std::max<ALint>(offset, 0));
    return TakeError();
  }

  SoundResult SetFrequency(uint32_t hz) override {
    if (hz != DSBFREQUENCY_ORIGINAL && (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX))
      return DSERR_INVALIDPARAM;
    Frequency = hz;
    Store->Context->MakeCurrent();
    alGetError();
    ApplyPitch();
    return TakeError();
  }
  SoundResult GetFrequency(uint32_t& hz) override {
    hz = Frequency == DSBFREQUENCY_ORIGINAL ? Store->Format.SamplesPerSec : Frequency;
    return DS_OK;
  }

  SoundResult SetPan(int32_t pan) override {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    Pan = pan;
    Store->Context->MakeCurrent();
    alGetError();
    // A placement on the unit circle in front of the listener: 0 straight ahead, the
    // extremes fully to one side.
    const double x = pan / 10000.0;
    alSource3f(Source, AL_POSITION, float(x), 0.0f, float(-std::sqrt(1.0 - x * x)));
    return TakeError();
  }
  SoundResult GetPan(int32_t& pan) override {
    pan = Pan;
    return DS_OK;
  }

  SoundResult SetVolume(int32_t volume) override {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    Volume = volume;
    Store->Context->MakeCurrent();
    alGetError();
    const double gain = volume <= DSBVOLUME_MIN ? 0.0 : std::pow(10.0, volume / 2000.0);
    alSourcef(Source, AL_GAIN, float(gain));
    return TakeError();
  }
  SoundResult GetVolume(int32_t& volume) override {
    volume = Volume;
    return DS_OK;
  }

  void CopyControls(const OpenALVoice& other) {
    SetFrequency(other.Frequency);
    SetPan(other.Pan);
    SetVolume(other.Volume);
  }

 private:
  void ApplyPitch() {
    const uint32_t rate = Store->Format.SamplesPerSec;
    const double pitch = (Frequency == DSBFREQUENCY_ORIGINAL || rate == 0) ? 1.0 : double(Frequency) / rate;
    alSourcef(Source, AL_PITCH, float(pitch));
  }

  std::shared_ptr<SampleStore> Store;
  ALuint Source = 0;
  bool Locked = false;
  uint32_t Frequency = DSBFREQUENCY_ORIGINAL;
  int32_t Pan = 0;
  int32_t Volume = 0;
};

class OpenALSoundDevice final : public SoundDevice {
 public:
  explicit OpenALSoundDevice(std::shared_ptr<OpenALContext> context) : Context(std::move(context)) {}

  SoundResult SetCooperativeLevel(WindowId, uint32_t level) override {
    // The mixer shares the output with other programs at every level.
    return level >= DSSCL_NORMAL && level <= DSSCL_EXCLUSIVE ? DS_OK : DSERR_INVALIDPARAM;
  }

  SoundResult CreateSoundBuffer(const SoundBufferDesc& desc,
                                std::unique_ptr<SoundBuffer>& buffer) override {
    buffer.reset();
    if (desc.Flags & DSBCAPS_PRIMARYBUFFER) {
      if (desc.BufferBytes != 0 || !desc.Format.empty()) return DSERR_INVALIDPARAM;
      buffer = std::make_unique<OpenALPrimaryBuffer>(Context);
      return DS_OK;
    }
    SoundFormat format;
    if (!SoundFormat::Parse(desc.Format.data(), desc.Format.size(), format)) return DSERR_INVALIDPARAM;
    if (!format.IsPlayablePcm()) return DSERR_BADFORMAT;
    if (desc.BufferBytes < format.BlockAlign) return DSERR_INVALIDPARAM;
    auto store = std::make_shared<SampleStore>();
    store->Context = Context;
    store->Format = format;
    store->FormatRecord = desc.Format;
    store->Flags = desc.Flags;
    store->Bytes.assign(desc.BufferBytes, format.BitsPerSample == 8 ? 0x80 : 0x00);
    auto voice = std::make_unique<OpenALVoice>(std::move(store));
    const SoundResult result = voice->Init();
    if (result != DS_OK) return result;
    buffer = std::move(voice);
    return DS_OK;
  }

  SoundResult DuplicateSoundBuffer(SoundBuffer& original,
                                   std::unique_ptr<SoundBuffer>& duplicate) override {
    duplicate.reset();
    auto* source = dynamic_cast<OpenALVoice*>(&original);
    if (source == nullptr || source->Samples()->Context != Context) return DSERR_INVALIDCALL;
    auto voice = std::make_unique<OpenALVoice>(source->Samples());
    const SoundResult result = voice->Init();
    if (result != DS_OK) return result;
    voice->CopyControls(*source);
    duplicate = std::move(voice);
    return DS_OK;
  }

 private:
  std::shared_ptr<OpenALContext> Context;
};

// A machine without a sound card is the normal silent case, yet OpenAL and the ALSA library
// would report it on stderr at every start. Quiet both, unless the user asked OpenAL for a
// log level of their own.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietDeviceSearch() {
  static bool done = false;
  if (done) return;
  done = true;
  ::setenv("ALSOFT_LOGLEVEL", "0", 0);
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
    auto setHandler = reinterpret_cast<int (*)(ErrorHandler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(&IgnoreAlsaError);
    // Kept loaded: the handler must stay in place for OpenAL's own use of the library.
  }
}

}  // namespace

SoundResult OpenALSoundSystem::OpenDevice(std::unique_ptr<SoundDevice>& device) {
  device.reset();
  QuietDeviceSearch();
  ALCdevice* alDevice = alcOpenDevice(nullptr);
  if (alDevice == nullptr) return DSERR_NODRIVER;
  ALCcontext* alContext = alcCreateContext(alDevice, nullptr);
  if (alContext == nullptr) {
    alcCloseDevice(alDevice);
    return DSERR_NODRIVER;
  }
  auto context = std::make_shared<OpenALContext>(alDevice, alContext);
  context->MakeCurrent();
  device = std::make_unique<OpenALSoundDevice>(std::move(context));
  return DS_OK;
}

void OpenALSoundSystem::Sleep(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
