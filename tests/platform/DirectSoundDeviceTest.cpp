/*
 * Checks the sound layer's device and buffers in two settings picked by the LUMENMERE_SOUND_OUTPUT
 * variable. With no output file, opening must fail with DSERR_NODRIVER and the fixture skips its
 * tests. With one, the fixture opens a device and sets its cooperative level before each test
 * makes buffers on it. The tests cover accepted and refused buffer descriptions, wrapping locks,
 * controls and duplicates. A played tone is finally read back from the output file and measured.
 */
#include "platform/win32/DirectSoundDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// CTest runs this twice under Wine: once on a machine without sound, and once with ALSA's
// file device, where LUMENMERE_SOUND_OUTPUT names the file the mix (16-bit stereo) lands in.
namespace {

using namespace platform;

const char* Output() { return std::getenv("LUMENMERE_SOUND_OUTPUT"); }

// Describes a secondary buffer of plain PCM with frequency, pan and volume controls, which the
// control checks need. With the defaults the block is 1 × 16 / 8 = 2 bytes and the average rate is
// 22050 × 2 = 44100 bytes a second.
SoundBufferDesc Clip(uint32_t bytes, uint16_t channels = 1, uint16_t bits = 16, uint32_t rate = 22050) {
  const uint16_t block = uint16_t(channels * bits / 8);
  const SoundFormat format{WAVE_FORMAT_PCM, channels, rate, rate * block, block, bits};
  return {DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME, bytes, format.Bytes()};
}

class DirectSoundDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP here keeps the test body from running, since without the variable there is no
    // device to open.
    if (Output() == nullptr) GTEST_SKIP() << "no output device in this run";
    ASSERT_EQ(System.OpenDevice(Device), DS_OK);
    ASSERT_EQ(Device->SetCooperativeLevel(0, DSSCL_PRIORITY), DS_OK);
  }
  DirectSoundSystem System;
  std::unique_ptr<SoundDevice> Device;
};

TEST(DirectSoundSystem, OpensTheDeviceOnlyWhereThereIsOne) {
  DirectSoundSystem system;
  std::unique_ptr<SoundDevice> device;
  if (Output() == nullptr) {
    EXPECT_EQ(system.OpenDevice(device), DSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
  } else {
    EXPECT_EQ(system.OpenDevice(device), DS_OK);
    EXPECT_NE(device, nullptr);
  }
}

// Each case must give its result, and a buffer only on success. The primary buffer is taken only
// with no size. A secondary one needs a PCM format with a channel count the device accepts, and at
// least one block: 2 bytes is less than the 4-byte stereo block.
TEST_F(DirectSoundDevice, BuffersAreCheckedLikeOnEveryDevice) {
  const SoundFormat stereo{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16};
  SoundFormat threeChannels = stereo;
  threeChannels.Channels = 3;
  SoundFormat compressed = stereo;
  compressed.FormatTag = 2;
  struct Case {
    const char* name;
    SoundBufferDesc desc;
    SoundResult result;
  } cases[] = {
      {"primary", {DSBCAPS_PRIMARYBUFFER, 0, {}}, DS_OK},
      {"primary with bytes", {DSBCAPS_PRIMARYBUFFER, 100, {}}, DSERR_INVALIDPARAM},
      {"clip", {DSBCAPS_CTRLVOLUME, 4000, stereo.Bytes()}, DS_OK},
      {"no format", {0, 4000, {}}, DSERR_INVALIDPARAM},
      {"three channels", {0, 4000, threeChannels.Bytes()}, DSERR_BADFORMAT},
      {"not PCM", {0, 4000, compressed.Bytes()}, DSERR_BADFORMAT},
      {"less than a sample", {0, 2, stereo.Bytes()}, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    std::unique_ptr<SoundBuffer> buffer;
    EXPECT_EQ(Device->CreateSoundBuffer(c.desc, buffer), c.result) << c.name;
    EXPECT_EQ(buffer != nullptr, c.result == DS_OK) << c.name;
  }
}

TEST_F(DirectSoundDevice, ABufferKeepsItsFormatControlsAndSamples) {
  std::unique_ptr<SoundBuffer> buffer;
  const SoundBufferDesc desc = Clip(4000);
  ASSERT_EQ(Device->CreateSoundBuffer(desc, buffer), DS_OK);
  SoundBufferCaps caps;
  ASSERT_EQ(buffer->GetCaps(caps), DS_OK);
  EXPECT_EQ(caps.Flags, desc.Flags);
  EXPECT_EQ(caps.BufferBytes, 4000u);
  std::vector<uint8_t> format;
  ASSERT_EQ(buffer->GetFormat(format), DS_OK);
  EXPECT_EQ(format, desc.Format);

  // A lock from near the end wraps around to the start.
  uint8_t *first = nullptr, *second = nullptr;
  uint32_t firstSize = 0, secondSize = 0;
  // In a 4000-byte buffer, 2000 bytes from 3000 are 3000..4000 (1000 bytes), then 0..1000 (1000
  // bytes) through the second pointer.
  ASSERT_EQ(buffer->Lock(3000, 2000, &first, &firstSize, &second, &secondSize), DS_OK);
  EXPECT_EQ(firstSize, 1000u);
  EXPECT_EQ(secondSize, 1000u);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(buffer->Unlock(first, firstSize, second, secondSize), DS_OK);

  struct Control {
    const char* name;
    // Member pointers let one loop check pan and volume alike.
    SoundResult (SoundBuffer::*set)(int32_t);
    SoundResult (SoundBuffer::*get)(int32_t&);
    int32_t good, bad;
  } controls[] = {
      {"pan", &SoundBuffer::SetPan, &SoundBuffer::GetPan, -2500, DSBPAN_RIGHT + 1},
      {"volume", &SoundBuffer::SetVolume, &SoundBuffer::GetVolume, -600, DSBVOLUME_MAX + 1},
  };
  for (const Control& c : controls) {
    EXPECT_EQ((buffer.get()->*c.set)(c.good), DS_OK) << c.name;
    // The refused value must leave the good one in place, which the read below checks.
    EXPECT_EQ((buffer.get()->*c.set)(c.bad), DSERR_INVALIDPARAM) << c.name;
    int32_t value = 0;
    EXPECT_EQ((buffer.get()->*c.get)(value), DS_OK) << c.name;
    EXPECT_EQ(value, c.good) << c.name;
  }
  uint32_t hz = 0;
  EXPECT_EQ(buffer->GetFrequency(hz), DS_OK);
  EXPECT_EQ(hz, 22050u);
  EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_MIN - 1), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetFrequency(11025), DS_OK);

  // A duplicate starts with the original's controls, stopped at the start.
  std::unique_ptr<SoundBuffer> voice;
  // The duplicate is made after volume -600 and frequency 11025 were set, so these are what it
  // must report.
  ASSERT_EQ(Device->DuplicateSoundBuffer(*buffer, voice), DS_OK);
  int32_t volume = 0;
  uint32_t status = 1, position = 1;
  EXPECT_EQ(voice->GetVolume(volume), DS_OK);
  EXPECT_EQ(volume, -600);
  EXPECT_EQ(voice->GetFrequency(hz), DS_OK);
  EXPECT_EQ(hz, 11025u);
  EXPECT_EQ(voice->GetStatus(status), DS_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(voice->GetCurrentPosition(position), DS_OK);
  EXPECT_EQ(position, 0u);
}

// A quarter-second tone of amplitude 8000 played through the device lands in the output
// file at about that amplitude (nothing lost, nothing doubled).
TEST_F(DirectSoundDevice, AClipPlayedIsInTheOutput) {
  // 22050 / 4 truncates to 5512 samples of 16-bit mono, which is 11024 bytes.
  const uint32_t samples = 22050 / 4;
  // The device writes silence while it is open: only what comes after this is ours.
  const std::streamoff start = std::ifstream(Output(), std::ios::binary | std::ios::ate).tellg();
  std::unique_ptr<SoundBuffer> buffer;
  ASSERT_EQ(Device->CreateSoundBuffer(Clip(samples * 2), buffer), DS_OK);
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  // A zero size is expected to hand out the whole buffer as one part, as the next check asserts.
  ASSERT_EQ(buffer->Lock(0, 0, &bytes, &size, nullptr, nullptr), DS_OK);
  ASSERT_EQ(size, samples * 2);
  for (uint32_t i = 0; i < samples; ++i) {
    // 441 Hz at 22050 Hz is 50 samples a cycle, about 110 cycles over the clip.
    const auto sample = int16_t(std::lround(8000 * std::sin(i * 2 * 3.14159265 * 441 / 22050)));
    // Little-endian: the low byte comes first.
    bytes[2 * i] = uint8_t(sample), bytes[2 * i + 1] = uint8_t(uint16_t(sample) >> 8);
  }
  ASSERT_EQ(buffer->Unlock(bytes, size, nullptr, 0), DS_OK);
  ASSERT_EQ(buffer->Play(0), DS_OK);
  uint32_t status = DSBSTATUS_PLAYING;
  // Polls the status every 50 ms, for at most 100 polls.
  for (int waited = 0; waited < 5000 && (status & DSBSTATUS_PLAYING) != 0; waited += 50) {
    System.Sleep(50);
    ASSERT_EQ(buffer->GetStatus(status), DS_OK);
  }
  EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u) << "the clip never ended";
  System.Sleep(300);  // the mixer's last period reaches the file
  buffer.reset();
  Device.reset();

  std::ifstream file(Output(), std::ios::binary);
  file.seekg(std::max<std::streamoff>(start, 0));
  const std::vector<char> mix{std::istreambuf_iterator<char>(file), {}};
  int peak = 0;
  // The mix is interleaved 16-bit little-endian samples, so the peak covers both channels. The
  // bound skips a lone trailing byte.
  for (size_t i = 0; i + 1 < mix.size(); i += 2)
    peak = std::max(peak, std::abs(int(int16_t(uint8_t(mix[i]) | uint8_t(mix[i + 1]) << 8))));
  // The mixer resamples to the device's rate, which overshoots the peaks a little.
  EXPECT_GT(peak, 7000);
  // A lost clip would leave the peak near silence and a doubled one near 16000; 7000 to 10000
  // allows only the resampling overshoot around 8000.
  EXPECT_LT(peak, 10000);
}

}  // namespace
