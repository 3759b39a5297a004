#pragma once
#include <memory>

#include "media/TDXSound.h"
#include "media/TWaveCollection.h"
#include "platform/Forms.h"

// A form's list of clips, played on the sound component it is attached to.
class TCustomDXWaveList : public platform::TComponent {
 public:
  explicit TCustomDXWaveList(platform::TComponent* owner);
  ~TCustomDXWaveList() override;  // detaches from its sound component

  TCustomDXSound* DXSound() const { return Sound; }
  // Detaches from the old component (releasing the clips' buffers if it was initialised) and
  // attaches to the new one (binding the clips and building their buffers if it is).
  void SetDXSound(TCustomDXSound* value);

  TWaveCollection& Items() { return *Collection; }
  const TWaveCollection& Items() const { return *Collection; }

 private:
  void DXSoundNotifyEvent(TCustomDXSound* sender, TDXSoundNotifyType type);

  TCustomDXSound* Sound = nullptr;
  std::unique_ptr<TWaveCollection> Collection;
};

class TDXWaveList final : public TCustomDXWaveList {
 public:
  using TCustomDXWaveList::TCustomDXWaveList;
};
