/*
 * Emulates a sound device that makes no sound. One HeadlessSoundState is shared by the system,
 * every device and every buffer; it carries the clock, the failure switches, the object counters,
 * the voice and clip id counters and the record of starts. A device makes three kinds of buffer: a
 * primary one with an empty clip, a secondary one with a new clip filled with silence, and a
 * duplicate that shares its original's clip under a new voice id. A buffer stores no running
 * position: Settle works it out from the clock whenever position or status is asked for, and
 * Rebase starts a fresh stretch before the rate changes.
 */
#include "platform/headless/HeadlessSoundSystem.h"

#include <algorithm>

namespace platform {

// Now() reads OwnTime while OwnClock is set, which Advance and Sleep move; otherwise it reads the
// outside Clock, and only the outside Wait can move time.
struct HeadlessSoundState {
  std::function<uint64_t()> Clock;
  std::function<void(uint32_t)> Wait;
  uint64_t OwnTime = 0;
  bool OwnClock = true;

  HeadlessSoundFailures Fail;

  std::vector<HeadlessVoiceStart> Started;
  uint32_t NextVoiceId = 1;
  uint32_t NextClipId = 1;
  uint32_t LostBelow = 0;  // voices with a smaller id are lost
  int Devices = 0;
  int Buffers = 0;
  int Sleeps = 0;
  uint32_t Level = 0;
  WindowId LevelWindow = 0;

  uint64_t Now() const { return OwnClock ? OwnTime : Clock(); }
};

namespace {

// The sample store shared by a buffer and all its duplicates, so bytes written through one
// buffer's Lock are heard from each of them.
struct HeadlessClip {
  uint32_t Id = 0;
  std::vector<uint8_t> Bytes;
  SoundFormat Format;
  std::vector<uint8_t> FormatRecord;
  uint32_t Flags = 0;
};

enum class BufferKind { Primary, Secondary };

class HeadlessBuffer final : public SoundBuffer {
 public:
  // Ids come from NextVoiceId, so primary and secondary buffers alike are numbered 1, 2, ... in
  // creation order; LoseBuffers compares against this id.
  HeadlessBuffer(std::shared_ptr<HeadlessSoundState> state, std::shared_ptr<HeadlessClip> clip,
                 BufferKind kind)
      : State(std::move(state)),
        Clip(std::move(clip)),
        Primary(kind == BufferKind::Primary),
        Id(State->NextVoiceId++) {
    ++State->Buffers;
  }
  ~HeadlessBuffer() override { --State->Buffers; }

  const std::shared_ptr<HeadlessClip>& Samples() const { return Clip; }

  SoundResult GetCaps(SoundBufferCaps& caps) override {
    if (Lost()) return DSERR_BUFFERLOST;
    // A primary buffer reports only DSBCAPS_PRIMARYBUFFER and size 0; a secondary one reports its
    // creation flags and its byte size.
    caps = Primary ? SoundBufferCaps{DSBCAPS_PRIMARYBUFFER, 0}
                   : SoundBufferCaps{Clip->Flags, uint32_t(Clip->Bytes.size())};
    return DS_OK;
  }
  SoundResult GetFormat(std::vector<uint8_t>& format) override {
    if (Lost()) return DSERR_BUFFERLOST;
    format = Primary ? std::vector<uint8_t>{} : Clip->FormatRecord;
    return DS_OK;
  }

  SoundResult Lock(uint32_t offset, uint32_t bytes, uint8_t** region1, uint32_t* size1,
                   uint8_t** region2, uint32_t* size2) override {
    if (Lost()) return DSERR_BUFFERLOST;
    if (Primary) return DSERR_INVALIDCALL;
    if (State->Fail.Lock) return DSERR_INVALIDCALL;
    const auto total = uint32_t(Clip->Bytes.size());
    // Only one lock may be open at a time; Unlock ignores its arguments and only clears this flag.
    if (Locked || region1 == nullptr || size1 == nullptr || offset >= total) return DSERR_INVALIDPARAM;
    // Zero, or more than the buffer holds, means the whole buffer; a region that runs past the end
    // wraps to the start, e.g. total 1000, offset 800, bytes 500: region1 is bytes 800..999 (200),
    // region2 is bytes 0..299 (300).
    if (bytes == 0 || bytes > total) bytes = total;
    const uint32_t first = std::min(bytes, total - offset);
    *region1 = Clip->Bytes.data() + offset;
    *size1 = first;
    // Without a wrap, region2 is null and size2 is 0.
    if (region2 != nullptr) *region2 = bytes > first ? Clip->Bytes.data() : nullptr;
    if (size2 != nullptr) *size2 = bytes - first;
    Locked = true;
    return DS_OK;
  }
  SoundResult Unlock(uint8_t*, uint32_t, uint8_t*, uint32_t) override {
    if (Lost()) return DSERR_BUFFERLOST;
    if (!Locked) return DSERR_INVALIDCALL;
    Locked = false;
    return DS_OK;
  }

  SoundResult Play(uint32_t flags) override {
    if (Lost()) return DSERR_BUFFERLOST;
    if (Primary) return DS_OK;
    // Settling first lets a one-shot voice that reached its end count as stopped, so this call
    // starts it anew and records a start.
    Settle();
    const bool looping = (flags & DSBPLAY_LOOPING) != 0;
    if (Playing) {
      // No new start is recorded, and the position keeps running from the earlier start.
      Looping = looping;  // a playing buffer only changes its looping
      return DS_OK;
    }
    // A one-shot voice that played to its end stops with Position equal to the size; playing again
    // begins from byte 0.
    if (Position >= Clip->Bytes.size()) Position = 0;
    Playing = true;
    Looping = looping;
    StartTime = State->Now();
    StartPosition = Position;
    HeadlessVoiceStart start;
    start.Time = StartTime;
    start.VoiceId = Id;
    start.ClipId = Clip->Id;
    // The samples are copied at the start, so later writes through Lock do not alter what was
    // recorded.
    start.Samples = std::make_shared<const std::vector<uint8_t>>(Clip->Bytes);
    start.Format = Clip->Format;
    start.Rate = Rate();
    start.Pan = Pan;
    start.Volume = Volume;
    start.Looping = Looping;
    start.Position = Position;
    State->Started.push_back(std::move(start));
    return DS_OK;
  }

  SoundResult Stop() override {
    if (Lost()) return DSERR_BUFFERLOST;
    // Settling before clearing Playing keeps Position where playback got to, and a later Play
    // resumes from there.
    Settle();
    Playing = false;
    return DS_OK;
  }

  SoundResult GetStatus(uint32_t& status) override {
    status = 0;
    if (Lost()) {
      status = DSBSTATUS_BUFFERLOST;
      return DSERR_BUFFERLOST;
    }
    if (Primary) {
      // The primary buffer always reports itself as playing and looping.
      status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
      return DS_OK;
    }
    Settle();
    if (Playing) status = DSBSTATUS_PLAYING | (Looping ? uint32_t(DSBSTATUS_LOOPING) : 0u);
    return DS_OK;
  }

  SoundResult SetCurrentPosition(uint32_t bytes) override {
    if (Lost()) return DSERR_BUFFERLOST;
    if (Primary) return DSERR_INVALIDCALL;
    // The end of the buffer is accepted as a position; a playing voice continues from the new byte
    // with its time counted from now.
    if (bytes > Clip->Bytes.size()) return DSERR_INVALIDPARAM;
    Settle();
    Position = bytes;
    StartPosition = bytes;
    StartTime = State->Now();
    return DS_OK;
  }
  SoundResult GetCurrentPosition(uint32_t& bytes) override {
    if (Lost()) return DSERR_BUFFERLOST;
    Settle();
    bytes = Position;
    return DS_OK;
  }

  SoundResult SetFrequency(uint32_t hz) override {
    if (Lost()) return DSERR_BUFFERLOST;
    if (Primary) return DSERR_CONTROLUNAVAIL;
    if (hz != DSBFREQUENCY_ORIGINAL && (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX))
      return DSERR_INVALIDPARAM;
    // Rebasing first counts the bytes played so far at the old rate, so the new rate applies only
    // from now.
    Rebase();
    Frequency = hz;
    return DS_OK;
  }
  SoundResult GetFrequency(uint32_t& hz) override {
    if (Lost()) return DSERR_BUFFERLOST;
    hz = Primary ? 0 : Rate();
    return DS_OK;
  }
  SoundResult SetPan(int32_t pan) override {
    if (Lost()) return DSERR_BUFFERLOST;
    if (Primary) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    Pan = pan;
    return DS_OK;
  }
  SoundResult GetPan(int32_t& pan) override {
    if (Lost()) return DSERR_BUFFERLOST;
    pan = Pan;
    return DS_OK;
  }
  SoundResult SetVolume(int32_t volume) override {
    if (Lost()) return DSERR_BUFFERLOST;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    Volume = volume;
    return DS_OK;
  }
  SoundResult GetVolume(int32_t& volume) override {
    if (Lost()) return DSERR_BUFFERLOST;
    volume = Volume;
    return DS_OK;
  }

  void CopyControls(const HeadlessBuffer& other) {
    Frequency = other.Frequency;
    Pan = other.Pan;
    Volume = other.Volume;
  }

 private:
  bool Lost() const { return Id < State->LostBelow; }
  // DSBFREQUENCY_ORIGINAL plays at the clip's own sample rate.
  uint32_t Rate() const { return Frequency == DSBFREQUENCY_ORIGINAL ? Clip->Format.SamplesPerSec : Frequency; }

  // Moves Position to where playback has got to by now; a one-shot voice stops at the end.
  void Settle() {
    if (!Playing || Primary) return;
    const uint64_t size = Clip->Bytes.size();
    const uint64_t align = std::max<uint16_t>(Clip->Format.BlockAlign, 1);
    const uint64_t elapsed = State->Now() - StartTime;
    // Milliseconds to bytes, rounded down to whole blocks: 10 ms at 22050 Hz with BlockAlign 4
    // gives 10*22050*4/1000 = 882 bytes, then 882/4*4 = 880.
    const uint64_t played = elapsed * Rate() * align / 1000 / align * align;
    const uint64_t position = StartPosition + played;
    if (Looping) {
      // A looping voice wraps modulo the buffer size; an empty buffer stays at 0.
      Position = uint32_t(size == 0 ? 0 : position % size);
    } else if (position >= size) {
      Position = uint32_t(size);
      Playing = false;
    } else {
      Position = uint32_t(position);
    }
  }
  // Starts a new stretch of playback at the current position (before the rate changes).
  void Rebase() {
    Settle();
    StartPosition = Position;
    StartTime = State->Now();
  }

  std::shared_ptr<HeadlessSoundState> State;
  std::shared_ptr<HeadlessClip> Clip;
  bool Primary;
  uint32_t Id;
  bool Locked = false;
  bool Playing = false;
  bool Looping = false;
  uint64_t StartTime = 0;
  uint32_t StartPosition = 0;
  uint32_t Position = 0;
  uint32_t Frequency = DSBFREQUENCY_ORIGINAL;
  int32_t Pan = 0;
  int32_t Volume = 0;
};

class HeadlessDevice final : public SoundDevice {
 public:
  explicit HeadlessDevice(std::shared_ptr<HeadlessSoundState> state) : State(std::move(state)) {
    ++State->Devices;
  }
  ~HeadlessDevice() override { --State->Devices; }

  SoundResult SetCooperativeLevel(WindowId window, uint32_t level) override {
    // Only the range is checked; the last call on any device wins, since level and window live in
    // the shared state.
    if (level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE) return DSERR_INVALIDPARAM;
    State->Level = level;
    State->LevelWindow = window;
    return DS_OK;
  }

  SoundResult CreateSoundBuffer(const SoundBufferDesc& desc,
                                std::unique_ptr<SoundBuffer>& buffer) override {
    buffer.reset();
    if (desc.Flags & DSBCAPS_PRIMARYBUFFER) {
      if (State->Fail.PrimaryBuffer) return DSERR_GENERIC;
      // A primary buffer must be requested with no size and no format.
      if (desc.BufferBytes != 0 || !desc.Format.empty()) return DSERR_INVALIDPARAM;
      buffer = std::make_unique<HeadlessBuffer>(State, std::make_shared<HeadlessClip>(),
                                                BufferKind::Primary);
      return DS_OK;
    }
    if (State->Fail.CreateBuffer) return DSERR_OUTOFMEMORY;
    SoundFormat format;
    if (!SoundFormat::Parse(desc.Format.data(), desc.Format.size(), format)) return DSERR_INVALIDPARAM;
    if (!format.IsPlayablePcm()) return DSERR_BADFORMAT;
    // A secondary buffer needs a format that parses as playable PCM and room for at least one
    // block.
    if (desc.BufferBytes < format.BlockAlign) return DSERR_INVALIDPARAM;
    auto clip = std::make_shared<HeadlessClip>();
    clip->Id = State->NextClipId++;
    // 8-bit PCM is unsigned, so its silence is 0x80; wider samples are silent at 0.
    clip->Bytes.assign(desc.BufferBytes, format.BitsPerSample == 8 ? 0x80 : 0x00);
    clip->Format = format;
    clip->FormatRecord = desc.Format;
    clip->Flags = desc.Flags;
    buffer = std::make_unique<HeadlessBuffer>(State, std::move(clip), BufferKind::Secondary);
    return DS_OK;
  }

  SoundResult DuplicateSoundBuffer(SoundBuffer& original,
                                   std::unique_ptr<SoundBuffer>& duplicate) override {
    duplicate.reset();
    auto* source = dynamic_cast<HeadlessBuffer*>(&original);
    // Only buffers made by this headless device can be duplicated.
    if (source == nullptr) return DSERR_INVALIDCALL;
    if (State->Fail.Duplicate) return DSERR_OUTOFMEMORY;
    auto copy =
        std::make_unique<HeadlessBuffer>(State, source->Samples(), BufferKind::Secondary);
    copy->CopyControls(*source);
    duplicate = std::move(copy);
    return DS_OK;
  }

 private:
  std::shared_ptr<HeadlessSoundState> State;
};

}  // namespace

HeadlessSoundSystem::HeadlessSoundSystem() : State(std::make_shared<HeadlessSoundState>()) {}

HeadlessSoundSystem::HeadlessSoundSystem(std::function<uint64_t()> clock,
                                         std::function<void(uint32_t)> sleep)
    : State(std::make_shared<HeadlessSoundState>()) {
  State->Clock = std::move(clock);
  State->Wait = std::move(sleep);
  State->OwnClock = false;
}

HeadlessSoundSystem::~HeadlessSoundSystem() = default;

SoundResult HeadlessSoundSystem::OpenDevice(std::unique_ptr<SoundDevice>& device) {
  device.reset();
  if (State->Fail.Open) return DSERR_NODRIVER;
  device = std::make_unique<HeadlessDevice>(State);
  return DS_OK;
}

void HeadlessSoundSystem::Sleep(uint32_t ms) {
  ++State->Sleeps;
  // Each call is counted, even when there is no Wait to call and time does not move.
  if (State->OwnClock)
    State->OwnTime += ms;
  else if (State->Wait)
    State->Wait(ms);
}

HeadlessSoundFailures& HeadlessSoundSystem::Fail() { return State->Fail; }
uint64_t HeadlessSoundSystem::Now() const { return State->Now(); }
void HeadlessSoundSystem::Advance(uint32_t ms) {
  // With an outside clock this has no effect.
  if (State->OwnClock) State->OwnTime += ms;
}

// Every buffer made so far now has an id below the threshold; buffers created afterwards keep
// working.
void HeadlessSoundSystem::LoseBuffers() { State->LostBelow = State->NextVoiceId; }
const std::vector<HeadlessVoiceStart>& HeadlessSoundSystem::Started() const { return State->Started; }
void HeadlessSoundSystem::ClearStarted() { State->Started.clear(); }
int HeadlessSoundSystem::OpenDeviceCount() const { return State->Devices; }
int HeadlessSoundSystem::LiveBufferCount() const { return State->Buffers; }
int HeadlessSoundSystem::SleepCount() const { return State->Sleeps; }
uint32_t HeadlessSoundSystem::CooperativeLevel() const { return State->Level; }
WindowId HeadlessSoundSystem::CooperativeWindow() const { return State->LevelWindow; }

}  // namespace platform
