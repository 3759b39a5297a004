#pragma once
// A form with a sound component and a wave list, on the headless window system and the
// headless sound system (its own virtual clock).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/TDXSound.h"
#include "media/TDXWaveList.h"
#include "media/TWave.h"
#include "platform/Forms.h"
#include "platform/headless/HeadlessSoundSystem.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "tests/ProcessFixture.h"

namespace soundtest {

// A mono PCM clip of the given length; the samples are a ramp so that copies can be told apart.
inline TWave MakeClip(uint32_t rate, uint16_t bits, uint32_t milliseconds) {
  TWave wave;
  wave.SetPCMFormat(rate, bits, 1);
  std::vector<uint8_t> data(size_t(uint64_t(rate) * milliseconds / 1000) * (bits / 8));
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  wave.SetData(std::move(data));
  return wave;
}

class SoundFixture : public ::testing::Test {
 protected:
  ProcessFixture<> Process;
  platform::HeadlessWindowSystem* Ws = nullptr;
  platform::HeadlessSoundSystem* Snd = nullptr;
  std::unique_ptr<platform::TCustomForm> Form;
  TDXSound* Sound = nullptr;
  TDXWaveList* List = nullptr;

  void SetUp() override {
    Ws = Process.Windows;
    // Its own clock, which only the sound's waits move.
    auto sounds = std::make_unique<platform::HeadlessSoundSystem>();
    Snd = sounds.get();
    platform::InstallSoundSystem(std::move(sounds));
    Form = std::make_unique<platform::TCustomForm>(nullptr);
    Sound = new TDXSound(Form.get());
    List = new TDXWaveList(Form.get());
    List->SetDXSound(Sound);
  }

  void TearDown() override { Form.reset(); }

  TWaveCollectionItem& AddItem(const TWave& clip) {
    TWaveCollectionItem& item = List->Items().Add();
    item.Wave().Assign(&clip);
    return item;
  }
};

}  // namespace soundtest
