/*
 * Runs the sound device's life cycle and tells the attached wave lists of each step. Initialize
 * undoes any earlier state, finds the owning form, opens the device and primary buffer, and sets
 * the cooperative level on the form's window. It announces Initializing before and Initialize and
 * Restore after. Finalize undoes this even when a handler raises, and a lost buffer on the device
 * calls Restore. Listeners are keyed by receiver pointer.
 */
#include "media/TDXSound.h"

#include <algorithm>
#include <exception>

TCustomDXSound::TCustomDXSound(platform::TComponent* owner) : platform::TComponent(owner) {}

TCustomDXSound::~TCustomDXSound() {
  try {
    // Finalize runs before Destroying, so when wave lists then detach, IsInitialized is already
    // false and they are not told Finalize a second time.
    Finalize();
  } catch (...) {
    // An OnFinalize handler that raises cannot stop the component from going.
  }
  try {
    NotifyEventList(TDXSoundNotifyType::Destroying);
  } catch (...) {
  }
  Listeners.clear();
}

TDirectSound* TCustomDXSound::DSound() const { return Device.get(); }

void TCustomDXSound::SetOptions(TDXSoundOptions value) {
  OptionsValue = value;
  if (!IsInitialized) {
    OptionsInForce = value;
    return;
  }
  // The focus options reach buffers made from now on; exclusive use waits for the next
  // Initialize, which sets the cooperative level.
  OptionsInForce = (OptionsInForce & soExclusive) | (value & ~TDXSoundOptions(soExclusive));
  Device->GlobalFocus = (OptionsInForce & soGlobalFocus) != 0;
  Device->StickyFocus = (OptionsInForce & soStickyFocus) != 0;
}

platform::TCustomForm* TCustomDXSound::FindOwnerForm() const {
  // Walks the owner chain and takes the nearest form.
  for (platform::TComponent* c = Owner(); c != nullptr; c = c->Owner())
    if (auto* form = dynamic_cast<platform::TCustomForm*>(c)) return form;
  return nullptr;
}

void TCustomDXSound::Initialize() {
  // A second Initialize tears the first down before starting again.
  Finalize();

  platform::TCustomForm* form = FindOwnerForm();
  if (form == nullptr) throw EDXSoundError("Form not found");
  Form = form;

  NotifyEventList(TDXSoundNotifyType::Initializing);
  DoInitializing();
  // Set before the device is made so that a failure inside the try block still lets Finalize reset
  // everything.
  InternalInitialized = true;
  try {
    Device = std::make_unique<TDXSoundDirectSound>(*this);
    Device->GlobalFocus = (OptionsInForce & soGlobalFocus) != 0;
    Device->StickyFocus = (OptionsInForce & soStickyFocus) != 0;

    PrimaryBuffer = std::make_unique<TDirectSoundBuffer>(*Device);
    platform::SoundBufferDesc desc;
    desc.Flags = platform::DSBCAPS_PRIMARYBUFFER;
    if (!PrimaryBuffer->CreateBuffer(desc))
      throw EDXSoundError(Format(SCannotMade, "Primary Buffer"));

    IsInitialized = true;
    // The form's window is made here if it does not exist yet.
    const platform::WindowId window = Form->Handle();
    Device->SetCooperativeLevel(
        window, (OptionsInForce & soExclusive) ? platform::DSSCL_EXCLUSIVE : platform::DSSCL_NORMAL);
  } catch (...) {
    // InitializeEventFired is still false here, so OnFinalize does not run, but listeners are told
    // Finalize before the error propagates.
    Finalize();
    throw;
  }

  NotifyEventList(TDXSoundNotifyType::Initialize);
  InitializeEventFired = true;
  DoInitialize();

  // Restore builds the wave lists' buffers now that they are bound.
  Restore();
}

void TCustomDXSound::Finalize() {
  if (!InternalInitialized) return;
  // The destructor resets all state even when DoFinalize or a listener raises.
  struct Cleanup {
    TCustomDXSound* Sound;
    ~Cleanup() {
      Sound->IsInitialized = false;
      Sound->InternalInitialized = false;
      Sound->OptionsInForce = Sound->OptionsValue;
      Sound->PrimaryBuffer.reset();
      Sound->Device.reset();
      Sound->Form = nullptr;
    }
  } cleanup{this};

  std::exception_ptr handlerError;
  // OnFinalize runs only if the Initialize notification went out. Its error is held until the
  // listeners have been told, then re-raised.
  if (InitializeEventFired) {
    InitializeEventFired = false;
    try {
      DoFinalize();
    } catch (...) {
      handlerError = std::current_exception();
    }
  }
  NotifyEventList(TDXSoundNotifyType::Finalize);
  if (handlerError) std::rethrow_exception(handlerError);
}

void TCustomDXSound::Restore() {
  // Guards against a buffer lost during a restore calling Restore again.
  if (!IsInitialized || Restoring) return;
  Restoring = true;
  struct Reset {
    bool& Flag;
    ~Reset() { Flag = false; }
  } reset{Restoring};
  NotifyEventList(TDXSoundNotifyType::Restore);
  DoRestore();
}

void TCustomDXSound::RegisterNotifyEvent(const void* receiver, TDXSoundNotifyEvent event) {
  // Registering the same receiver again replaces its event; on an initialised device the old event
  // is told Finalize first.
  UnRegisterNotifyEvent(receiver);
  Listeners.push_back({receiver, event});
  if (IsInitialized) {
    event(this, TDXSoundNotifyType::Initialize);
    event(this, TDXSoundNotifyType::Restore);
  }
}

void TCustomDXSound::UnRegisterNotifyEvent(const void* receiver) {
  for (auto it = Listeners.begin(); it != Listeners.end(); ++it) {
    if (it->Receiver != receiver) continue;
    const TDXSoundNotifyEvent event = it->Event;
    Listeners.erase(it);
    // At most one entry exists per receiver, since registering removes any earlier one.
    if (IsInitialized) event(this, TDXSoundNotifyType::Finalize);
    return;
  }
}

void TCustomDXSound::NotifyEventList(TDXSoundNotifyType type) {
  // A listener may detach itself (or another) while it is told: walk a copy, and skip any
  // that has gone meanwhile.
  const std::vector<Listener> listeners = Listeners;
  for (const Listener& listener : listeners) {
    const bool attached = std::any_of(Listeners.begin(), Listeners.end(),
                                      [&](const Listener& l) { return l.Receiver == listener.Receiver; });
    if (attached) listener.Event(this, type);
  }
}

void TCustomDXSound::Loaded() {
  platform::TComponent::Loaded();
  // Only device and buffer errors are swallowed; EDXSoundError, such as "Form not found", still
  // propagates.
  if (!AutoInitialize) return;
  try {
    Initialize();
  } catch (const EDirectSoundError&) {
    // No sound device, or a clip's buffer could not be made: the program runs silent.
  } catch (const EDirectSoundBufferError&) {
  }
}

void TCustomDXSound::DoFinalize() {
  if (OnFinalize) OnFinalize(this);
}

void TCustomDXSound::DoInitialize() {
  if (OnInitialize) OnInitialize(this);
}

void TCustomDXSound::DoInitializing() {
  if (OnInitializing) OnInitializing(this);
}

void TCustomDXSound::DoRestore() {
  if (OnRestore) OnRestore(this);
}
