// End to end through the real sound device: OpenAL with its wave-file driver writes what it
// mixes into a file, in real time; a stored bird clip played through a wave list must be in
// there. Skipped when OpenAL cannot open that device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "media/BirdClips.h"
#include "media/TDXSound.h"
#include "media/TDXWaveList.h"
#include "media/TWave.h"
#include "platform/Forms.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "platform/openal/OpenALSoundDevice.h"
#include "tests/ProcessFixture.h"

namespace {

std::vector<double> Samples16(const TWave& wave) {
  std::vector<double> s;
  const auto& d = wave.Data();
  for (size_t i = 0; i + 1 < d.size(); i += 2) s.push_back(int16_t(d[i] | (d[i + 1] << 8)));
  return s;
}

// The best normalised correlation of the clip against the output near where sound begins.
double BestMatch(const std::vector<double>& output, const std::vector<double>& clip) {
  size_t onset = 0;
  while (onset < output.size() && std::abs(output[onset]) < 300) ++onset;
  if (onset == output.size()) return 0;
  double clipEnergy = 0;
  for (double v : clip) clipEnergy += v * v;
  double best = 0;
  const size_t from = onset > 3000 ? onset - 3000 : 0;
  for (size_t offset = from; offset <= onset + 3000 && offset + clip.size() <= output.size(); ++offset) {
    double dot = 0, energy = 0;
    for (size_t k = 0; k < clip.size(); ++k) {
      dot += output[offset + k] * clip[k];
      energy += output[offset + k] * output[offset + k];
    }
    if (energy > 0) best = std::max(best, dot / std::sqrt(energy * clipEnergy));
  }
  return best;
}

TEST(OpenALPlayback, AStoredClipPlayedThroughTheDeviceIsInItsOutput) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("lumenmere-openal-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path output = dir / "mix.wav";
  const fs::path config = dir / "alsoft.conf";
  {
    // The device mixes at the clip's own rate into one 16-bit channel, so the clip should
    // come out sample for sample (up to the mixer's gain and dither).
    std::ofstream conf(config);
    conf << "[general]\ndrivers=wave\nfrequency=22050\nchannels=mono\nsample-type=int16\n"
         << "[wave]\nfile=" << output.string() << "\n";
  }
  // Read once, when OpenAL opens its first device in this process.
  ::setenv("ALSOFT_CONF", config.c_str(), 1);

  ProcessFixture<> process(320, 240);
  platform::InstallSoundSystem(std::make_unique<platform::OpenALSoundSystem>());
  TWave clip;
  clip.LoadFromStoredData(StoredBirdClips().at(3));  // 22050 Hz, 16 bits
  {
    platform::TCustomForm form(nullptr);
    auto* sound = new TDXSound(&form);
    auto* list = new TDXWaveList(&form);
    list->SetDXSound(sound);
    TWaveCollectionItem& item = list->Items().Add();
    item.Wave() = clip;
    try {
      sound->Initialize();
    } catch (const EDirectSoundError& error) {
      GTEST_SKIP() << "OpenAL cannot open its wave device: " << error.what();
    }
    ASSERT_NE(item.MainBuffer(), nullptr);
    item.Play(TWaveCollectionItem::TPlayWait::UntilSilent);  // about 1.7 s of real time
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the mixer write the tail
    sound->Finalize();  // closing the device completes the file
  }

  std::ifstream in(output, std::ios::binary);
  ASSERT_TRUE(in) << "no output file " << output;
  TWave mixed;
  mixed.LoadFromStream(in);
  platform::SoundFormat format;
  ASSERT_TRUE(mixed.ParsedFormat(format));
  ASSERT_EQ(format.Channels, 1);
  ASSERT_EQ(format.BitsPerSample, 16);
  ASSERT_EQ(format.SamplesPerSec, 22050u);

  const double match = BestMatch(Samples16(mixed), Samples16(clip));
  EXPECT_GT(match, 0.95) << "the clip is not in the device's output";
  RecordProperty("match", std::to_string(match));
  fs::remove_all(dir);
}

}  // namespace
