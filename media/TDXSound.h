#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/TDirectSound.h"
#include "media/TDirectSoundBuffer.h"
#include "platform/Forms.h"

class EDXSoundError : public Exception {
 public:
  using Exception::Exception;
};

// Options of the sound component (bits of TDXSoundOptions).
enum TDXSoundOption : uint32_t {
  soGlobalFocus = 1u << 0,
  soStickyFocus = 1u << 1,
  soExclusive = 1u << 2,
};
using TDXSoundOptions = uint32_t;

enum class TDXSoundNotifyType { Initializing, Initialize, Finalize, Restore, Destroying };

class TCustomDXSound;
class TDXSoundDirectSound;

// What an attached wave list is told about the device.
using TDXSoundNotifyEvent = std::function<void(TCustomDXSound* sender, TDXSoundNotifyType type)>;

// The sound component of a form: opens the sound device, binds the wave lists attached to it
// and builds their clips' buffers. With AutoInitialize it opens the device when the form's
// description has been read; a machine without a sound device then runs silent.
class TCustomDXSound : public platform::TComponent {
 public:
  explicit TCustomDXSound(platform::TComponent* owner);
  ~TCustomDXSound() override;  // finalises, then tells the wave lists it is going

  // Opens the device, binds the attached wave lists and builds their buffers. Raises
  // EDXSoundError "Form not found" without an owner form, EDirectSoundError when the device
  // cannot be opened, EDXSoundError "Primary Buffer cannot be made"; undone first.
  void Initialize();
  // Releases the wave lists' buffers and the device.
  void Finalize();
  // Rebuilds the wave lists' buffers, then fires OnRestore. Not re-entered while it runs.
  void Restore();

  bool AutoInitialize = true;
  TDXSoundOptions Options() const { return OptionsValue; }
  void SetOptions(TDXSoundOptions value);
  TDXSoundOptions NowOptions() const { return OptionsInForce; }

  bool Initialized() const { return IsInitialized; }
  // The device while initialised, else none.
  TDirectSound* DSound() const;
  TDirectSoundBuffer* Primary() const { return PrimaryBuffer.get(); }
  platform::TCustomForm* OwnerForm() const { return Form; }

  platform::TNotifyEvent OnInitializing;
  platform::TNotifyEvent OnInitialize;
  platform::TNotifyEvent OnFinalize;
  platform::TNotifyEvent OnRestore;

  // The wave lists' hook. A listener attached to an initialised device is bound at once;
  // one detached from it is released.
  void RegisterNotifyEvent(const void* receiver, TDXSoundNotifyEvent event);
  void UnRegisterNotifyEvent(const void* receiver);

  void Loaded() override;

 protected:
  virtual void DoFinalize();
  virtual void DoInitialize();
  virtual void DoInitializing();
  virtual void DoRestore();

 private:
  friend class TDXSoundDirectSound;
  void NotifyEventList(TDXSoundNotifyType type);
  platform::TCustomForm* FindOwnerForm() const;

  struct Listener {
    const void* Receiver;
    TDXSoundNotifyEvent Event;
  };
  std::vector<Listener> Listeners;
  TDXSoundOptions OptionsValue = 0;
  TDXSoundOptions OptionsInForce = 0;
  std::unique_ptr<TDXSoundDirectSound> Device;
  std::unique_ptr<TDirectSoundBuffer> PrimaryBuffer;
  platform::TCustomForm* Form = nullptr;
  bool IsInitialized = false;
  bool InternalInitialized = false;
  bool InitializeEventFired = false;
  bool Restoring = false;
};

class TDXSound final : public TCustomDXSound {
 public:
  using TCustomDXSound::TCustomDXSound;
};

// The device of a sound component: a lost buffer restores the component's clips.
class TDXSoundDirectSound final : public TDirectSound {
 public:
  explicit TDXSoundDirectSound(TCustomDXSound& owner) : DXSound(&owner) {}
  void BufferLost() override { DXSound->Restore(); }

 private:
  TCustomDXSound* DXSound;
};
