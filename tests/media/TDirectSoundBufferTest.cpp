/*
 * Tests the sound buffer wrapper against a headless sound system installed fresh in SetUp. Tests
 * switch failures on through Snd and read back what the system started. Buffers register with
 * their device, and destroying the device releases every buffer still registered. Platform results
 * on a made buffer are recorded, while calls with no platform buffer raise.
 */
#include "media/TDirectSoundBuffer.h"

#include <gtest/gtest.h>

#include <memory>

#include "media/TWave.h"
#include "platform/headless/HeadlessSoundSystem.h"
#include "tests/media/SoundTestSupport.h"

namespace {

class TDirectSoundBufferTest : public ::testing::Test {
 protected:
  ProcessFixture<> Process;
  // Non-owning pointer into the installed system, valid while it stays installed.
  platform::HeadlessSoundSystem* Snd = nullptr;
  void SetUp() override {
    auto sounds = std::make_unique<platform::HeadlessSoundSystem>();
    // The pointer is taken before ownership moves into InstallSoundSystem.
    Snd = sounds.get();
    platform::InstallSoundSystem(std::move(sounds));
  }
};

TEST_F(TDirectSoundBufferTest, TheDeviceCannotBeOpenedWithoutADriver) {
  // Makes the device open fail, so the TDirectSound constructor raises.
  Snd->Fail().Open = true;
  try {
    TDirectSound device;
    FAIL() << "no error";
  } catch (const EDirectSoundError& error) {
    EXPECT_STREQ(error.what(), "DirectSound cannot be initialized");
  }
}

TEST_F(TDirectSoundBufferTest, LoadFromWaveCopiesTheClipIntoABufferOfItsFormat) {
  TDirectSound device;
  const TWave clip = soundtest::MakeClip(22050, 16, 100);
  TDirectSoundBuffer buffer(device);
  buffer.LoadFromWave(clip);
  ASSERT_NE(buffer.IDSBuffer(), nullptr);
  EXPECT_EQ(buffer.Caps().BufferBytes, clip.Size());
  EXPECT_EQ(buffer.Format(), clip.Format());
  ASSERT_TRUE(buffer.Play());
  ASSERT_EQ(Snd->Started().size(), 1u);
  // Play hands the platform exactly the clip's sample bytes.
  EXPECT_EQ(*Snd->Started()[0].Samples, clip.Data());
}

TEST_F(TDirectSoundBufferTest, AFormatTheDeviceCannotPlayGivesNoBuffer) {
  TDirectSound device;
  TWave clip = soundtest::MakeClip(22050, 8, 100);
  clip.SetPCMFormat(22050, 12, 1);  // 12-bit samples
  TDirectSoundBuffer buffer(device);
  try {
    buffer.LoadFromWave(clip);
    FAIL() << "no error";
  } catch (const EDirectSoundBufferError& error) {
    EXPECT_STREQ(error.what(), "Sound Buffer cannot be made");
  }
  EXPECT_EQ(buffer.IDSBuffer(), nullptr);
  EXPECT_EQ(buffer.LastResult(), platform::DSERR_BADFORMAT);
}

TEST_F(TDirectSoundBufferTest, PlatformResultsAreRecordedNotRaised) {
  TDirectSound device;
  TDirectSoundBuffer buffer(device);
  buffer.LoadFromWave(soundtest::MakeClip(11025, 8, 100));
  // These setters record the platform result instead of raising.
  buffer.SetFrequency(50);  // below the device's range
  EXPECT_EQ(buffer.LastResult(), platform::DSERR_INVALIDPARAM);
  buffer.SetVolume(-100);
  EXPECT_EQ(buffer.LastResult(), platform::DS_OK);
  EXPECT_EQ(buffer.Volume(), -100);

  uint8_t *r1 = nullptr, *r2 = nullptr;
  uint32_t s1 = 0, s2 = 0;
  ASSERT_TRUE(buffer.Lock(0, 0, r1, s1, r2, s2));
  // A second lock before Unlock is refused.
  EXPECT_FALSE(buffer.Lock(0, 0, r1, s1, r2, s2)) << "one lock at a time";
  buffer.Unlock();
}

TEST_F(TDirectSoundBufferTest, ACallWithoutAPlatformBufferRaises) {
  TDirectSound device;
  TDirectSoundBuffer empty(device);
  try {
    empty.Play();
    FAIL() << "no error";
  } catch (const EDirectSoundBufferError& error) {
    EXPECT_STREQ(error.what(), "IDirectSoundBuffer not made");
  }
  TDirectSoundBuffer voice(device);
  // Assign from a buffer that has no platform buffer raises.
  EXPECT_THROW(voice.Assign(empty), EDirectSoundBufferError);
}

TEST_F(TDirectSoundBufferTest, BuffersLeaveTheDeviceAndTheDeviceReleasesThoseLeft) {
  auto device = std::make_unique<TDirectSound>();
  auto kept = std::make_unique<TDirectSoundBuffer>(*device);
  kept->LoadFromWave(soundtest::MakeClip(11025, 8, 100));
  {
    TDirectSoundBuffer voice(*device);
    voice.Assign(*kept);
    EXPECT_NE(voice.IDSBuffer(), nullptr);
    EXPECT_EQ(device->BufferCount(), 2);
  }
  // Leaving the block removes the voice from the device's count.
  EXPECT_EQ(device->BufferCount(), 1);
  device.reset();
  // The holder keeps its object, but the platform buffer went with the device.
  EXPECT_EQ(kept->DSound(), nullptr);
  EXPECT_EQ(kept->IDSBuffer(), nullptr);
  EXPECT_EQ(Snd->LiveBufferCount(), 0);
  EXPECT_EQ(Snd->OpenDeviceCount(), 0);
  EXPECT_THROW(kept->Play(), EDirectSoundBufferError);
  // With the device gone, loading raises the device's error rather than the buffer's.
  EXPECT_THROW(kept->LoadFromWave(soundtest::MakeClip(11025, 8, 100)), EDirectSoundError);
}

}  // namespace
