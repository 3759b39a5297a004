#include "media/TWaveCollection.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "media/BirdClips.h"
#include "tests/media/SoundTestSupport.h"

using namespace soundtest;

namespace {

// One row of the voice rules: a clip of 1000 ms played at the given times.
struct VoiceCase {
  const char* Name;
  int MaxPlayingCount = 0;
  bool Looped = false;
  bool EmptyClip = false;
  bool DeviceFails = false;
  std::vector<uint32_t> PlayAt;  // ms
  // The voice of each start, by letter in order of first use ("ABA": the third start reused
  // the first voice); empty when nothing may sound.
  std::string Voices;
  int Copies = 0;
  // At CheckAt ms: which voices of PlayingCopies (in list order) still sound.
  uint32_t CheckAt = 0;
  std::vector<bool> CopiesSounding;
};

// Test names say which row failed; the bytes of the row would not.
void PrintTo(const VoiceCase& c, std::ostream* os) { *os << c.Name; }

class VoiceRules : public SoundFixture, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(VoiceRules, ChooseTheVoiceOfEachPlay) {
  const VoiceCase& c = GetParam();
  Snd->Fail().Open = c.DeviceFails;
  TWaveCollectionItem& item = AddItem(c.EmptyClip ? TWave() : MakeClip(11025, 8, 1000));
  item.SetMaxPlayingCount(c.MaxPlayingCount);
  item.SetLooped(c.Looped);
  Sound->Loaded();  // the form's description has been read
  ASSERT_EQ(Sound->Initialized(), !c.DeviceFails);

  uint64_t now = 0;
  for (uint32_t at : c.PlayAt) {
    Snd->Advance(uint32_t(at - now));
    now = at;
    item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  }

  std::map<uint32_t, char> letters;
  std::string voices;
  for (const auto& start : Snd->Started()) {
    if (!letters.count(start.VoiceId)) letters[start.VoiceId] = char('A' + letters.size());
    voices += letters[start.VoiceId];
    EXPECT_EQ(start.Position, 0u) << "every play starts from the beginning";
    EXPECT_EQ(start.Looping, c.Looped);
    EXPECT_EQ(start.Rate, 11025u);
    EXPECT_EQ(start.Pan, 0);
    EXPECT_EQ(start.Volume, 0);
  }
  EXPECT_EQ(voices, c.Voices);
  EXPECT_EQ(item.PlayingCopyCount(), c.Copies);

  if (!c.CopiesSounding.empty()) {
    Snd->Advance(uint32_t(c.CheckAt - now));
    ASSERT_EQ(item.PlayingCopyCount(), int(c.CopiesSounding.size()));
    for (int i = 0; i < item.PlayingCopyCount(); ++i)
      EXPECT_EQ(item.PlayingCopy(i)->Playing(), c.CopiesSounding[size_t(i)]) << "voice " << i;
  }
  if (Sound->Initialized() && !c.Looped && item.MainBuffer() != nullptr)
    EXPECT_FALSE(item.MainBuffer()->Playing()) << "the main buffer itself is never played";
}

INSTANTIATE_TEST_SUITE_P(
    Table, VoiceRules,
    ::testing::Values(
        // Two plays within the clip's length make two voices that sound together.
        VoiceCase{"TwoOverlappingPlays", 0, false, false, false, {0, 300}, "AB", 2, 400, {true, true}},
        // After both ended, the first voice is used again.
        VoiceCase{"ReuseAfterBothEnded", 0, false, false, false, {0, 300, 1500}, "ABA", 2, 1600, {true, false}},
        // With one voice allowed, a second play restarts it from the beginning.
        VoiceCase{"MaxOneRestartsTheVoice", 1, false, false, false, {0, 300}, "AA", 1, 1200, {true}},
        // With two allowed and both sounding, the oldest is cut off and moves to the end.
        VoiceCase{"MaxTwoCutsTheOldest", 2, false, false, false, {0, 100, 200}, "ABA", 2, 1150, {false, true}},
        // A looped item plays its main buffer from the start, looping, and makes no voices.
        VoiceCase{"Looped", 0, true, false, false, {0, 300}, "AA", 0, 0, {}},
        // An empty clip gets no buffer and plays nothing.
        VoiceCase{"EmptyClip", 0, false, true, false, {0, 300}, "", 0, 0, {}},
        // Without a device nothing plays and nothing is raised.
        VoiceCase{"DeviceFailed", 0, false, false, true, {0, 300}, "", 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SoundFixture, ALoopedItemKeepsSoundingAndRestartsFromTheStart) {
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 1000));
  item.SetLooped(true);
  Sound->Initialize();
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  Snd->Advance(5500);
  ASSERT_NE(item.MainBuffer(), nullptr);
  EXPECT_TRUE(item.MainBuffer()->Playing());
  EXPECT_EQ(item.MainBuffer()->Status() & platform::DSBSTATUS_LOOPING, platform::DSBSTATUS_LOOPING);
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  EXPECT_EQ(Snd->Started().size(), 2u);
  EXPECT_EQ(Snd->Started().back().Position, 0u);
  EXPECT_EQ(item.MainBuffer()->Position(), 0u);  // rewound, and no time has passed
}

TEST_F(SoundFixture, VoicesShareTheMainBuffersSamples) {
  const TWave clip = MakeClip(22050, 8, 500);
  TWaveCollectionItem& item = AddItem(clip);
  Sound->Initialize();
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  ASSERT_EQ(Snd->Started().size(), 2u);
  EXPECT_EQ(Snd->Started()[0].ClipId, Snd->Started()[1].ClipId);
  EXPECT_NE(Snd->Started()[0].VoiceId, Snd->Started()[1].VoiceId);
  EXPECT_EQ(*Snd->Started()[0].Samples, clip.Data());
}

TEST_F(SoundFixture, FrequencyPanAndVolumeReachEveryVoice) {
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 1000));
  item.SetFrequency(22050);
  item.SetPan(-2500);
  item.SetVolume(-600);
  Sound->Initialize();
  EXPECT_EQ(item.MainBuffer()->Frequency(), 22050u);
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  ASSERT_EQ(Snd->Started().size(), 1u);
  EXPECT_EQ(Snd->Started()[0].Rate, 22050u);
  EXPECT_EQ(Snd->Started()[0].Pan, -2500);
  EXPECT_EQ(Snd->Started()[0].Volume, -600);
  // Twice the rate: the 1000 ms clip is over after 500 ms.
  Snd->Advance(510);
  EXPECT_FALSE(item.PlayingCopy(0)->Playing());
}

TEST_F(SoundFixture, PlayWithWaitReturnsWhenTheSixteenBitClipHasEnded) {
  TWave clip;
  clip.LoadFromStoredData(StoredBirdClips().at(3));
  TWaveCollectionItem& item = AddItem(clip);
  Sound->Initialize();
  const uint64_t before = Snd->Now();
  item.Play(TWaveCollectionItem::TPlayWait::UntilSilent);
  const uint64_t waited = Snd->Now() - before;
  EXPECT_GE(waited, 1689u);
  EXPECT_LE(waited, 1700u);  // in steps of 10 ms
  EXPECT_FALSE(item.PlayingCopy(0)->Playing());
}

TEST_F(SoundFixture, ChangingMaxPlayingCountFreesTheVoices) {
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 1000));
  Sound->Initialize();
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  ASSERT_EQ(item.PlayingCopyCount(), 2);
  item.SetMaxPlayingCount(-3);  // clamps to 0, which it already is: nothing changes
  EXPECT_EQ(item.MaxPlayingCount(), 0);
  EXPECT_EQ(item.PlayingCopyCount(), 2);
  item.SetMaxPlayingCount(1);
  EXPECT_EQ(item.PlayingCopyCount(), 0);
}

TEST_F(SoundFixture, ChangingLoopedStopsWhatSounds) {
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 1000));
  Sound->Initialize();
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  ASSERT_TRUE(item.PlayingCopy(0)->Playing());
  item.SetLooped(true);
  EXPECT_FALSE(item.PlayingCopy(0)->Playing());
}

TEST_F(SoundFixture, AssignCopiesTheItemAndRebuildsItsBuffer) {
  TWaveCollectionItem& source = AddItem(MakeClip(22050, 16, 200));
  source.Name = "wren";
  source.SetLooped(true);
  source.SetMaxPlayingCount(3);
  source.SetFrequency(11025);
  source.SetPan(100);
  source.SetVolume(-100);
  TWaveCollectionItem& target = AddItem(MakeClip(11025, 8, 100));
  Sound->Initialize();
  target.Assign(source);
  EXPECT_EQ(target.Name, "wren");
  EXPECT_TRUE(target.Looped());
  EXPECT_EQ(target.MaxPlayingCount(), 3);
  EXPECT_EQ(target.Frequency(), 11025);
  EXPECT_EQ(target.Pan(), 100);
  EXPECT_EQ(target.Volume(), -100);
  EXPECT_EQ(target.Wave().Data(), source.Wave().Data());
  ASSERT_NE(target.MainBuffer(), nullptr);
  EXPECT_EQ(target.MainBuffer()->Caps().BufferBytes, source.Wave().Size());
  EXPECT_EQ(List->Items().Find("wren"), &source);
}

TEST_F(SoundFixture, AFailedVoiceIsRaisedOnceAndNotKept) {
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 1000));
  Sound->Initialize();
  Snd->Fail().Duplicate = true;
  try {
    item.Play(TWaveCollectionItem::TPlayWait::NoWait);
    FAIL() << "no error";
  } catch (const EDirectSoundBufferError& error) {
    EXPECT_STREQ(error.what(), "IDirectSoundBuffer not made");
  }
  EXPECT_EQ(item.PlayingCopyCount(), 0);
  Snd->Fail().Duplicate = false;
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);  // the clip plays again once voices can be made
  EXPECT_EQ(item.PlayingCopyCount(), 1);
  EXPECT_EQ(Snd->Started().size(), 1u);
}

// The scene's tests run the headless device on the window system's virtual clock.
TEST(OutsideClock, DecidesWhenVoicesEndAndIsMovedByTheWait) {
  uint64_t now = 1000;
  ProcessFixture<> process(320, 240);
  platform::InstallSoundSystem(std::make_unique<platform::HeadlessSoundSystem>(
      [&] { return now; }, [&](uint32_t ms) { now += ms; }));
  {
    platform::TCustomForm form(nullptr);
    auto* sound = new TDXSound(&form);
    auto* list = new TDXWaveList(&form);
    list->SetDXSound(sound);
    TWaveCollectionItem& item = list->Items().Add();
    item.Wave() = MakeClip(11025, 8, 500);
    sound->Initialize();
    item.Play(TWaveCollectionItem::TPlayWait::NoWait);
    now += 499;
    EXPECT_TRUE(item.PlayingCopy(0)->Playing());
    now += 1;
    EXPECT_FALSE(item.PlayingCopy(0)->Playing());
    item.Play(TWaveCollectionItem::TPlayWait::UntilSilent);
    EXPECT_EQ(now, 1000u + 500u + 500u);
  }
}

}  // namespace
