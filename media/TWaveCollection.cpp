/*
 * Keeps a wave list's clips and plays them on the device the collection is bound to.
 * TWaveCollection::Initialize stores the device and binds each item, Restore loads each item's
 * clip into its main buffer, and Finalize releases every buffer and unbinds. A looped item plays
 * on its main buffer. Any other item plays on voices copied from the main buffer, up to
 * MaxPlayingCount of them. Playing does nothing until an item is bound, so Initialize has to come
 * before Play.
 */
#include "media/TWaveCollection.h"

#include <algorithm>

#include "media/TDXSound.h"

TWaveCollectionItem::TWaveCollectionItem(TWaveCollection& collection) : Collection(collection) {}

TWaveCollectionItem::~TWaveCollectionItem() { Finalize(); }

void TWaveCollectionItem::Assign(const TWaveCollectionItem& source) {
  if (&source == this) return;
  IsLooped = source.IsLooped;
  Name = source.Name;
  MaxCount = source.MaxCount;
  FrequencyHz = source.FrequencyHz;
  PanValue = source.PanValue;
  VolumeValue = source.VolumeValue;
  Clip.Assign(&source.Clip);
  // Only a bound item reloads its main buffer here; an unbound one keeps the new clip until
  // Restore is called.
  if (IsInitialized) Restore();
}

void TWaveCollectionItem::SetLooped(bool value) {
  if (value == IsLooped) return;
  // Stopping before the flag changes means a clip started in one mode cannot go on sounding after
  // Play has switched to the other buffer set.
  Stop();
  IsLooped = value;
}

void TWaveCollectionItem::SetMaxPlayingCount(int value) {
  // A value of -5 becomes 0, which Play reads as no limit on voices.
  value = std::max(value, 0);
  if (value == MaxCount) return;
  MaxCount = value;
  // All voices are dropped; Play then makes new ones up to the new limit.
  if (IsInitialized) FreeCopies();
}

void TWaveCollectionItem::SetFrequency(int value) {
  FrequencyHz = value;
  // Only the main buffer takes the value at once; voices take it when Play next starts them.
  if (Main && Main->IDSBuffer()) Main->SetFrequency(uint32_t(value));
}

void TWaveCollectionItem::SetPan(int value) {
  PanValue = value;
  if (Main && Main->IDSBuffer()) Main->SetPan(value);
}

void TWaveCollectionItem::SetVolume(int value) {
  VolumeValue = value;
  if (Main && Main->IDSBuffer()) Main->SetVolume(value);
}

void TWaveCollectionItem::Initialize() {
  // Finalize first releases buffers made for any earlier device. The item is bound only when the
  // collection has a device and that device reports itself initialised, and Restore must still run
  // before there is a main buffer.
  Finalize();
  TCustomDXSound* sound = Collection.DXSound();
  IsInitialized = sound != nullptr && sound->Initialized();
}

void TWaveCollectionItem::Finalize() {
  FreeCopies();
  Main.reset();
  IsInitialized = false;
}

void TWaveCollectionItem::FreeCopies() { Copies.clear(); }

void TWaveCollectionItem::Restore() {
  // An empty clip never gets a buffer, so GetBuffer returns none and Play does nothing.
  if (Clip.Size() == 0) return;
  if (!IsInitialized) {
    TCustomDXSound* sound = Collection.DXSound();
    // An unbound item binds now if the collection's device has become initialised since.
    if (sound != nullptr && sound->Initialized()) Initialize();
    if (!IsInitialized) return;
  }
  TDirectSound* device = Collection.DXSound()->DSound();
  // The main buffer is made once and reloaded on later calls, so frequency, pan and volume are
  // applied again after each load.
  if (!Main) Main = std::make_unique<TDirectSoundBuffer>(*device);
  Main->LoadFromWave(Clip);
  Main->SetFrequency(uint32_t(FrequencyHz));
  Main->SetPan(PanValue);
  Main->SetVolume(VolumeValue);
}

TDirectSoundBuffer* TWaveCollectionItem::GetBuffer() {
  // A bound item builds its main buffer on first use.
  if (IsInitialized && !Main) Restore();
  return Main.get();
}

TDirectSoundBuffer* TWaveCollectionItem::CreateVoice() {
  TDirectSoundBuffer* main = GetBuffer();
  if (main == nullptr) return nullptr;
  // Each voice is a new buffer on the same device, filled from the main buffer by Assign.
  auto voice = std::make_unique<TDirectSoundBuffer>(*Collection.DXSound()->DSound());
  voice->Assign(*main);
  // A voice that could not be made is not kept: it would fail every later Play of the clip.
  if (voice->IDSBuffer() == nullptr)
    throw EDirectSoundBufferError(Format(SNotMade, "IDirectSoundBuffer"));
  // Voices are appended, so the front of Copies is always the oldest.
  Copies.push_back(std::move(voice));
  return Copies.back().get();
}

void TWaveCollectionItem::Play(TPlayWait wait) {
  if (!IsInitialized) return;

  // A looped clip uses only the main buffer: it is rewound and started again, so a second Play
  // restarts the loop instead of layering it.
  if (IsLooped) {
    TDirectSoundBuffer* main = GetBuffer();
    if (main == nullptr) return;
    main->Stop();
    main->SetPosition(0);
    main->Play(TDirectSoundBuffer::TPlayMode::Looping);
    return;
  }

  TDirectSoundBuffer* voice = nullptr;
  // The first idle voice in age order is taken; i advances only when nothing was erased, because
  // erase shifts the next voice into slot i.
  for (size_t i = 0; i < Copies.size();) {
    const uint32_t status = Copies[i]->Status();
    // A voice whose memory was lost would be chosen as idle every time and never sound
    // again; the device has restored the main buffer by now, so a new voice replaces it.
    if (status & platform::DSBSTATUS_BUFFERLOST) {
      Copies.erase(Copies.begin() + std::ptrdiff_t(i));
      continue;
    }
    if (!(status & (platform::DSBSTATUS_PLAYING | platform::DSBSTATUS_LOOPING))) {
      voice = Copies[i].get();
      break;
    }
    ++i;
  }
  if (voice == nullptr) {
    // MaxCount 0 means no limit. With MaxCount 2 and two voices sounding, the branch below reuses
    // the oldest one.
    if (MaxCount == 0 || int(Copies.size()) < MaxCount) {
      voice = CreateVoice();
      if (voice == nullptr) return;
    } else {
      // Every allowed voice sounds: the oldest is cut off and becomes the newest.
      std::rotate(Copies.begin(), Copies.begin() + 1, Copies.end());
      voice = Copies.back().get();
    }
  }

  // A reused voice may carry older settings, so it is rewound and given the item's current ones
  // each time.
  voice->Stop();
  voice->SetPosition(0);
  voice->SetFrequency(uint32_t(FrequencyHz));
  voice->SetPan(PanValue);
  voice->SetVolume(VolumeValue);
  voice->Play(TDirectSoundBuffer::TPlayMode::Once);

  // The caller blocks, sleeping 10 between checks, until the chosen voice stops playing.
  if (wait == TPlayWait::UntilSilent)
    while (voice->Playing()) platform::Sounds().Sleep(10);
}

void TWaveCollectionItem::Stop() {
  // Buffers without a device buffer are skipped.
  if (Main && Main->IDSBuffer()) Main->Stop();
  for (const auto& copy : Copies)
    if (copy->IDSBuffer()) copy->Stop();
}

TWaveCollection::TWaveCollection(TCustomDXWaveList* owner) : List(owner) {}

// The items are destroyed here, and each destructor finalizes its buffers while the collection
// they refer to still exists.
TWaveCollection::~TWaveCollection() { Clear(); }

TWaveCollectionItem& TWaveCollection::Add() {
  ItemList.push_back(std::make_unique<TWaveCollectionItem>(*this));
  TWaveCollectionItem& item = *ItemList.back();
  // The new item is bound only when the collection has a device; it still needs Restore.
  if (Sound != nullptr) item.Initialize();
  return item;
}

void TWaveCollection::Delete(int index) {
  // An index out of range is ignored.
  if (index < 0 || index >= Count()) return;
  ItemList.erase(ItemList.begin() + index);
}

void TWaveCollection::Clear() { ItemList.clear(); }

TWaveCollectionItem* TWaveCollection::Find(const std::string& name) {
  // A linear search, so the first of any duplicate names is the one found.
  for (const auto& item : ItemList)
    if (item->Name == name) return item.get();
  return nullptr;
}

void TWaveCollection::Initialize(TCustomDXSound* sound) {
  // The device is stored before the items initialize, because each item reads it back through
  // DXSound.
  Sound = sound;
  for (const auto& item : ItemList) item->Initialize();
}

void TWaveCollection::Finalize() {
  for (const auto& item : ItemList) item->Finalize();
  // The device is cleared only after every item has released its buffers.
  Sound = nullptr;
}

void TWaveCollection::Restore() {
  // Each item rebuilds its main buffer; items with empty clips are skipped inside Restore.
  for (const auto& item : ItemList) item->Restore();
}
