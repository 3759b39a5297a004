#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/TDirectSoundBuffer.h"
#include "media/TWave.h"

class TCustomDXSound;
class TCustomDXWaveList;
class TWaveCollection;

// One clip of a wave list. While bound to an initialised device it holds MainBuffer, the
// clip's samples on the device, and PlayingCopies, the voices made from it on demand.
class TWaveCollectionItem {
 public:
  explicit TWaveCollectionItem(TWaveCollection& collection);
  ~TWaveCollectionItem();
  TWaveCollectionItem(const TWaveCollectionItem&) = delete;
  TWaveCollectionItem& operator=(const TWaveCollectionItem&) = delete;

  // Copies Looped, Name, MaxPlayingCount, Frequency, Pan, Volume and the clip; rebuilds the
  // main buffer when this item is bound.
  void Assign(const TWaveCollectionItem& source);

  std::string Name;
  TWave& Wave() { return Clip; }
  const TWave& Wave() const { return Clip; }

  bool Looped() const { return IsLooped; }
  void SetLooped(bool value);  // a change stops the clip first
  int MaxPlayingCount() const { return MaxCount; }
  void SetMaxPlayingCount(int value);  // negatives become 0; a change frees the voices
  int Frequency() const { return FrequencyHz; }
  void SetFrequency(int value);  // 0: the clip's own rate
  int Pan() const { return PanValue; }
  void SetPan(int value);  // 0: centre
  int Volume() const { return VolumeValue; }
  void SetVolume(int value);  // 0: full volume

  bool Initialized() const { return IsInitialized; }
  TDirectSoundBuffer* MainBuffer() const { return Main.get(); }
  int PlayingCopyCount() const { return int(Copies.size()); }
  TDirectSoundBuffer* PlayingCopy(int index) const { return Copies.at(size_t(index)).get(); }

  // Starts the clip. Looped: the main buffer from the start, looping. Otherwise on an idle
  // voice, a new one, or (at MaxPlayingCount) the oldest, cut off and restarted. With wait,
  // returns when that voice has stopped sounding. Nothing while not bound.
  enum class TPlayWait { NoWait, UntilSilent };
  void Play(TPlayWait wait = TPlayWait::NoWait);
  // Stops the main buffer and every voice.
  void Stop();

  // Bound to the collection's device: releases the buffers, then follows the device's state.
  void Initialize();
  // Releases every buffer and unbinds.
  void Finalize();
  // Builds (or rebuilds) MainBuffer from the clip.
  void Restore();

 private:
  TDirectSoundBuffer* GetBuffer();
  TDirectSoundBuffer* CreateVoice();
  void FreeCopies();

  TWaveCollection& Collection;
  TWave Clip;
  bool IsLooped = false;
  int MaxCount = 0;
  int FrequencyHz = 0;
  int PanValue = 0;
  int VolumeValue = 0;
  bool IsInitialized = false;
  std::unique_ptr<TDirectSoundBuffer> Main;
  std::vector<std::unique_ptr<TDirectSoundBuffer>> Copies;
};

// The items of a wave list, and the device they are bound to while it is initialised.
class TWaveCollection {
 public:
  explicit TWaveCollection(TCustomDXWaveList* owner);
  ~TWaveCollection();
  TWaveCollection(const TWaveCollection&) = delete;
  TWaveCollection& operator=(const TWaveCollection&) = delete;

  int Count() const { return int(ItemList.size()); }
  TWaveCollectionItem& Items(int index) { return *ItemList.at(size_t(index)); }
  TWaveCollectionItem& operator[](int index) { return Items(index); }
  // A new item at the end; bound at once when the collection is.
  TWaveCollectionItem& Add();
  void Delete(int index);
  void Clear();
  // The first item with this name, or none.
  TWaveCollectionItem* Find(const std::string& name);

  TCustomDXWaveList* Owner() const { return List; }
  // The device the items are bound to, or none.
  TCustomDXSound* DXSound() const { return Sound; }

  void Initialize(TCustomDXSound* sound);
  void Finalize();
  void Restore();

 private:
  TCustomDXWaveList* List;
  TCustomDXSound* Sound = nullptr;
  std::vector<std::unique_ptr<TWaveCollectionItem>> ItemList;
};
