#include "media/BirdClips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/TWave.h"
#include "tests/media/WaveBytes.h"

using namespace wavebytes;

namespace {

struct ClipRow {
  uint32_t FileBytes, Rate, Bits, BlockAlign, BytesPerSecond, DataBytes;
};

// The formats and sizes the scene's description stores, in its order.
const ClipRow kClips[6] = {
    {40876, 22050, 8, 1, 22050, 40832}, {16364, 11025, 8, 1, 11025, 16320},
    {36809, 11025, 8, 1, 11025, 36765}, {74508, 22050, 16, 2, 44100, 74464},
    {49312, 22050, 8, 1, 22050, 49268}, {42426, 11025, 8, 1, 11025, 42382},
};

TEST(StoredBirdClips, HaveExactlyTheStoredFormatsAndSizes) {
  const auto& clips = StoredBirdClips();
  ASSERT_EQ(clips.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE("clip " + std::to_string(i));
    const ClipRow& row = kClips[i];
    const Bytes& stored = clips[i];
    ASSERT_EQ(stored.size(), 4u + row.FileBytes);
    EXPECT_EQ(U32At(stored, 0), row.FileBytes);
    const Bytes file(stored.begin() + 4, stored.end());
    // "fmt " first, "data" second, nothing after the data (item 2's odd size has no pad).
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(U32At(file, 4), row.FileBytes - 8);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(U32At(file, 16), 16u);
    EXPECT_EQ(file[20] | (file[21] << 8), 1);  // PCM
    EXPECT_EQ(file[22] | (file[23] << 8), 1);  // mono
    EXPECT_EQ(U32At(file, 24), row.Rate);
    EXPECT_EQ(U32At(file, 28), row.BytesPerSecond);
    EXPECT_EQ(uint32_t(file[32] | (file[33] << 8)), row.BlockAlign);
    EXPECT_EQ(uint32_t(file[34] | (file[35] << 8)), row.Bits);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(U32At(file, 40), row.DataBytes);
    EXPECT_EQ(44u + row.DataBytes, row.FileBytes);

    TWave wave;
    wave.LoadFromStoredData(stored);
    EXPECT_EQ(wave.Size(), row.DataBytes);
    EXPECT_EQ(wave.FormatSize(), 16u);
    EXPECT_EQ(wave.StoredData(), stored) << "the writer gives back the stored bytes";
  }
}

// Levels of a clip as fractions of full scale.
struct Levels {
  double Peak = 0, Rms = 0, Edge = 0;  // Edge: the largest sample in the first and last 2 ms
};

Levels Measure(const TWave& wave, uint32_t rate, uint32_t bits) {
  std::vector<double> s;
  const auto& d = wave.Data();
  if (bits == 8) {
    for (uint8_t b : d) s.push_back((int(b) - 128) / 128.0);
  } else {
    for (size_t i = 0; i + 1 < d.size(); i += 2) s.push_back(int16_t(d[i] | (d[i + 1] << 8)) / 32768.0);
  }
  Levels l;
  double sum = 0;
  for (double v : s) {
    l.Peak = std::max(l.Peak, std::abs(v));
    sum += v * v;
  }
  l.Rms = std::sqrt(sum / double(s.size()));
  const size_t edge = rate / 500;
  for (size_t i = 0; i < edge; ++i) l.Edge = std::max({l.Edge, std::abs(s[i]), std::abs(s[s.size() - 1 - i])});
  return l;
}

TEST(StoredBirdClips, AreAudibleWithoutClippingOrClicks) {
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE("clip " + std::to_string(i));
    TWave wave;
    wave.LoadFromStoredData(StoredBirdClips()[i]);
    const Levels l = Measure(wave, kClips[i].Rate, kClips[i].Bits);
    EXPECT_LT(l.Peak, 0.95);  // headroom below clipping
    EXPECT_GT(l.Peak, 0.5);   // loud enough to be heard over a quiet room
    EXPECT_GT(l.Rms, 0.08);
    EXPECT_LT(l.Rms, 0.45);
    EXPECT_LT(l.Edge, 0.02);  // starts and ends in silence
  }
}

}  // namespace
