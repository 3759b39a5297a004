/*
 * Connects a clip collection to a sound component through its notification hook. Each notification
 * becomes a collection call: Initialize binds the clips to the device, Finalize releases their
 * buffers, Restore rebuilds them and Destroying detaches the list.
 */
#include "media/TDXWaveList.h"

TCustomDXWaveList::TCustomDXWaveList(platform::TComponent* owner)
    : platform::TComponent(owner), Collection(std::make_unique<TWaveCollection>(this)) {}

TCustomDXWaveList::~TCustomDXWaveList() {
  try {
    SetDXSound(nullptr);
  } catch (...) {
    // Releasing buffers does not raise; nothing may escape a destructor regardless.
  }
}

void TCustomDXWaveList::SetDXSound(TCustomDXSound* value) {
  if (Sound == value) return;
  if (Sound != nullptr) {
    TCustomDXSound* old = Sound;
    // Cleared before unregistering, so a re-entrant SetDXSound(nullptr) returns at once instead of
    // detaching twice.
    Sound = nullptr;
    old->UnRegisterNotifyEvent(this);
    // Also releases buffers when the component was not initialised and unregistering told nothing.
    Collection->Finalize();
  }
  Sound = value;
  if (Sound != nullptr)
    Sound->RegisterNotifyEvent(this, [this](TCustomDXSound* sender, TDXSoundNotifyType type) {
      DXSoundNotifyEvent(sender, type);
    });
}

void TCustomDXWaveList::DXSoundNotifyEvent(TCustomDXSound* sender, TDXSoundNotifyType type) {
  switch (type) {
    case TDXSoundNotifyType::Initializing:
      break;
    case TDXSoundNotifyType::Initialize:
      Collection->Initialize(sender);
      break;
    case TDXSoundNotifyType::Finalize:
      Collection->Finalize();
      break;
    case TDXSoundNotifyType::Restore:
      Collection->Restore();
      break;
    case TDXSoundNotifyType::Destroying:
      SetDXSound(nullptr);
      break;
  }
}
