/*
 * Tests a DirectSound wrapper over the simulated device supplied by SoundFixture, reached through
 * Snd. They cover the order of events and notifications, device and clip-buffer lifetimes, which
 * failures propagate and which the form load swallows, and how options map to buffer flags and the
 * cooperative level. Watch wires every handler and a registered notify callback into Log, with
 * notifications prefixed "notify ".
 */
#include "media/TDXSound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/media/SoundTestSupport.h"

using namespace soundtest;

namespace {

// Returns the what() text of an E thrown by call, or "(nothing raised)" when it returns normally;
// exceptions of other types propagate.
template <typename E>
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const E& error) {
    return error.what();
  }
  return "(nothing raised)";
}

class TDXSoundTest : public SoundFixture {
 protected:
  std::vector<std::string> Log;

  void Watch() {
    Sound->OnInitializing = [this](platform::TComponent*) { Log.push_back("OnInitializing"); };
    Sound->OnInitialize = [this](platform::TComponent*) { Log.push_back("OnInitialize"); };
    Sound->OnFinalize = [this](platform::TComponent*) { Log.push_back("OnFinalize"); };
    Sound->OnRestore = [this](platform::TComponent*) { Log.push_back("OnRestore"); };
    // The table is indexed by the notify type's numeric value, so its order must match the enum's.
    Sound->RegisterNotifyEvent(&Log, [this](TCustomDXSound*, TDXSoundNotifyType type) {
      static const char* names[] = {"initializing", "initialize", "finalize", "restore", "destroying"};
      Log.push_back(std::string("notify ") + names[int(type)]);
    });
  }
};

// On initialisation each notification precedes its matching handler, and a restore is part of
// initialising. On finalisation the order flips: OnFinalize runs before the finalize notification.
TEST_F(TDXSoundTest, EventsComeInTheirOrderOverALife) {
  Watch();
  Sound->Initialize();
  Sound->Finalize();
  EXPECT_EQ(Log, (std::vector<std::string>{"notify initializing", "OnInitializing", "notify initialize",
                                           "OnInitialize", "notify restore", "OnRestore", "OnFinalize",
                                           "notify finalize"}));
}

// A second Initialize finalises first, and afterwards only one device is open.
TEST_F(TDXSoundTest, ASecondInitializeFinalizesFirst) {
  Watch();
  Sound->Initialize();
  Log.clear();
  Sound->Initialize();
  ASSERT_GE(Log.size(), 3u);
  EXPECT_EQ(Log[0], "OnFinalize");
  EXPECT_EQ(Log[1], "notify finalize");
  EXPECT_EQ(Log[2], "notify initializing");
  EXPECT_EQ(Snd->OpenDeviceCount(), 1);
}

TEST_F(TDXSoundTest, FinalizeWithoutInitializeDoesNothing) {
  Watch();
  Sound->Finalize();
  EXPECT_TRUE(Log.empty());
}

// Finishing form creation triggers the load that initialises the sound. Each clip's main buffer is
// sized to the clip's data with its format, and the device cooperates at normal level with the
// form's window.
TEST_F(TDXSoundTest, TheFormLoadingOpensTheDeviceAndBuildsTheClipsBuffers) {
  TWaveCollectionItem& a = AddItem(MakeClip(11025, 8, 300));
  TWaveCollectionItem& b = AddItem(MakeClip(22050, 16, 200));
  Form->FinishCreation();
  ASSERT_TRUE(Sound->Initialized());
  ASSERT_NE(a.MainBuffer(), nullptr);
  ASSERT_NE(b.MainBuffer(), nullptr);
  EXPECT_EQ(b.MainBuffer()->Caps().BufferBytes, b.Wave().Size());
  EXPECT_EQ(b.MainBuffer()->Format(), b.Wave().Format());
  // The scene asks for neither focus option.
  EXPECT_EQ(a.MainBuffer()->Caps().Flags, uint32_t(platform::DSBCAPS_CTRLFREQUENCY |
                                                   platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_CTRLVOLUME));
  EXPECT_EQ(Snd->CooperativeLevel(), uint32_t(platform::DSSCL_NORMAL));
  EXPECT_EQ(Snd->CooperativeWindow(), Form->Handle());
  EXPECT_TRUE(Ws->ErrorBoxes().empty());
}

// When the device cannot open, Initialize raises, but the form load swallows the error without an
// error box. Play then starts nothing.
TEST_F(TDXSoundTest, WithoutADeviceTheFormLoadsSilently) {
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 300));
  Snd->Fail().Open = true;
  EXPECT_EQ(MessageOf<EDirectSoundError>([&] { Sound->Initialize(); }), "DirectSound cannot be initialized");
  EXPECT_FALSE(Sound->Initialized());
  Form->FinishCreation();  // swallowed here
  EXPECT_TRUE(Ws->ErrorBoxes().empty());
  EXPECT_FALSE(Sound->Initialized());
  EXPECT_NO_THROW(item.Play(TWaveCollectionItem::TPlayWait::NoWait));
  EXPECT_TRUE(Snd->Started().empty());
}

// A missing owner form is an error that Loaded passes on, unlike a device that cannot open.
TEST_F(TDXSoundTest, NoOwnerFormIsAnErrorThatTheLoadPassesOn) {
  platform::TComponent plain(nullptr);
  TDXSound* orphan = new TDXSound(&plain);
  EXPECT_EQ(MessageOf<EDXSoundError>([&] { orphan->Initialize(); }), "Form not found");
  EXPECT_THROW(orphan->Loaded(), EDXSoundError);
  EXPECT_FALSE(orphan->Initialized());
}

// A primary buffer failure closes the device and leaves no live buffers. Only the finalize
// notification fires, not OnFinalize, because OnInitialize never ran.
TEST_F(TDXSoundTest, APrimaryBufferThatCannotBeMadeIsUndoneAndPassesOn) {
  Watch();
  Snd->Fail().PrimaryBuffer = true;
  EXPECT_EQ(MessageOf<EDXSoundError>([&] { Sound->Loaded(); }), "Primary Buffer cannot be made");
  EXPECT_FALSE(Sound->Initialized());
  EXPECT_EQ(Snd->OpenDeviceCount(), 0);
  EXPECT_EQ(Snd->LiveBufferCount(), 0);
  // Undone without OnFinalize: OnInitialize never fired.
  EXPECT_EQ(Log, (std::vector<std::string>{"notify initializing", "OnInitializing", "notify finalize"}));
}

// A failed clip buffer leaves the sound initialised. The first item keeps a main buffer object
// without a platform buffer, the later item gets none, and Loaded swallows the error.
TEST_F(TDXSoundTest, AClipBufferThatCannotBeMadeLeavesTheDeviceOpenAndTheLoadSilent) {
  TWaveCollectionItem& first = AddItem(MakeClip(11025, 8, 300));
  TWaveCollectionItem& second = AddItem(MakeClip(11025, 8, 300));
  Snd->Fail().CreateBuffer = true;
  EXPECT_EQ(MessageOf<EDirectSoundBufferError>([&] { Sound->Initialize(); }), "Sound Buffer cannot be made");
  EXPECT_TRUE(Sound->Initialized());
  EXPECT_EQ(second.MainBuffer(), nullptr);  // the later item got none
  ASSERT_NE(first.MainBuffer(), nullptr);
  EXPECT_EQ(first.MainBuffer()->IDSBuffer(), nullptr);

  Sound->Finalize();
  EXPECT_NO_THROW(Sound->Loaded());  // swallowed at form load
  EXPECT_TRUE(Sound->Initialized());
}

// A clip whose buffer cannot be locked keeps a main buffer object without a platform buffer, so
// Play raises instead of playing.
TEST_F(TDXSoundTest, AClipBufferThatCannotBeLockedHasNoPlatformBufferAndPlayRaises) {
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 300));
  Snd->Fail().Lock = true;
  EXPECT_EQ(MessageOf<EDirectSoundBufferError>([&] { Sound->Initialize(); }), "Sound Buffer cannot be locked");
  ASSERT_NE(item.MainBuffer(), nullptr);
  EXPECT_EQ(item.MainBuffer()->IDSBuffer(), nullptr);
  EXPECT_EQ(MessageOf<EDirectSoundBufferError>([&] { item.Play(TWaveCollectionItem::TPlayWait::NoWait); }), "IDirectSoundBuffer not made");
}

// Each Play makes a separate voice buffer. Finalize releases every buffer and closes the device,
// and later Play calls start nothing.
TEST_F(TDXSoundTest, FinalizeReleasesEveryBufferAndTheDevice) {
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 300));
  Sound->Initialize();
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  EXPECT_EQ(Snd->LiveBufferCount(), 4);  // primary, main, two voices
  Sound->Finalize();
  EXPECT_EQ(Snd->LiveBufferCount(), 0);
  EXPECT_EQ(Snd->OpenDeviceCount(), 0);
  EXPECT_FALSE(item.Initialized());
  EXPECT_EQ(item.MainBuffer(), nullptr);
  EXPECT_EQ(item.PlayingCopyCount(), 0);
  Snd->ClearStarted();
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  EXPECT_TRUE(Snd->Started().empty());
}

// Attaching a wave list to a sound that is already open builds its clip buffers at once, and
// detaching releases them.
TEST_F(TDXSoundTest, AttachingToAnOpenDeviceBuildsAndDetachingReleases) {
  Sound->Initialize();
  TDXWaveList* late = new TDXWaveList(Form.get());
  TWaveCollectionItem& item = late->Items().Add();
  item.Wave() = MakeClip(11025, 8, 300);
  late->SetDXSound(Sound);
  EXPECT_TRUE(item.Initialized());
  ASSERT_NE(item.MainBuffer(), nullptr);
  late->SetDXSound(nullptr);
  EXPECT_FALSE(item.Initialized());
  EXPECT_EQ(item.MainBuffer(), nullptr);
}

// Deleting the sound clears each attached list's link to it and releases every buffer and the
// device.
TEST_F(TDXSoundTest, DestroyingTheSoundDetachesItsWaveLists) {
  AddItem(MakeClip(11025, 8, 300));
  Sound->Initialize();
  delete Sound;
  EXPECT_EQ(List->DXSound(), nullptr);
  EXPECT_EQ(Snd->LiveBufferCount(), 0);
  EXPECT_EQ(Snd->OpenDeviceCount(), 0);
}

// After the buffers are lost, the next Play notices the loss through the old voice. The restore
// notification fires first, followed by OnRestore, and the new voice plays from a rebuilt main
// buffer with a different clip id.
TEST_F(TDXSoundTest, ALostBufferRestoresTheClips) {
  Watch();
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 300));
  Sound->Initialize();
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);
  const uint32_t clipBefore = Snd->Started().back().ClipId;
  Snd->LoseBuffers();
  Log.clear();
  item.Play(TWaveCollectionItem::TPlayWait::NoWait);  // the old voice reports the loss
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.front(), "notify restore");
  EXPECT_NE(std::find(Log.begin(), Log.end(), "OnRestore"), Log.end());
  // The new voice plays from the rebuilt main buffer.
  ASSERT_FALSE(Snd->Started().empty());
  EXPECT_NE(Snd->Started().back().ClipId, clipBefore);
}

struct OptionCase {
  const char* Name;
  TDXSoundOptions Options;
  uint32_t FocusFlag;
  uint32_t Level;
};

// Test names say which row failed; the bytes of the row would not.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.Name; }

class Options : public TDXSoundTest, public ::testing::WithParamInterface<OptionCase> {};

// Sticky focus wins when both focus options are set. Exclusive changes only the cooperative level,
// not the buffer flags.
TEST_P(Options, ReachTheClipBuffersAndTheCooperativeLevel) {
  const OptionCase& c = GetParam();
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 300));
  Sound->SetOptions(c.Options);
  Sound->Initialize();
  ASSERT_NE(item.MainBuffer(), nullptr);
  EXPECT_EQ(item.MainBuffer()->Caps().Flags & (platform::DSBCAPS_GLOBALFOCUS | platform::DSBCAPS_STICKYFOCUS),
            c.FocusFlag);
  EXPECT_EQ(Snd->CooperativeLevel(), c.Level);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    ::testing::Values(OptionCase{"None", 0, 0, platform::DSSCL_NORMAL},
                      OptionCase{"Global", soGlobalFocus, platform::DSBCAPS_GLOBALFOCUS, platform::DSSCL_NORMAL},
                      OptionCase{"Sticky", soStickyFocus, platform::DSBCAPS_STICKYFOCUS, platform::DSSCL_NORMAL},
                      OptionCase{"StickyWinsOverGlobal", soGlobalFocus | soStickyFocus,
                                 platform::DSBCAPS_STICKYFOCUS, platform::DSSCL_NORMAL},
                      OptionCase{"Exclusive", soExclusive, 0, platform::DSSCL_EXCLUSIVE}),
    [](const auto& info) { return std::string(info.param.Name); });

// While open, focus options take effect at once in NowOptions, and Restore rebuilds the buffers
// with the new flag. Exclusive waits for the next Initialize to change the cooperative level.
TEST_F(TDXSoundTest, OptionsChangedWhileOpenWaitForExclusiveButNotForFocus) {
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 300));
  Sound->Initialize();
  Sound->SetOptions(soExclusive | soGlobalFocus);
  EXPECT_EQ(Sound->NowOptions(), TDXSoundOptions(soGlobalFocus));
  Sound->Restore();  // buffers made from now on carry the focus flag
  EXPECT_EQ(item.MainBuffer()->Caps().Flags & platform::DSBCAPS_GLOBALFOCUS, uint32_t(platform::DSBCAPS_GLOBALFOCUS));
  EXPECT_EQ(Snd->CooperativeLevel(), uint32_t(platform::DSSCL_NORMAL));
  Sound->Initialize();
  EXPECT_EQ(Snd->CooperativeLevel(), uint32_t(platform::DSSCL_EXCLUSIVE));
  EXPECT_EQ(Sound->NowOptions(), TDXSoundOptions(soExclusive | soGlobalFocus));
}

// An exception from OnFinalize still reaches the caller, but only after every buffer and the
// device have been released.
TEST_F(TDXSoundTest, AnOnFinalizeThatRaisesStillReleasesEverything) {
  TWaveCollectionItem& item = AddItem(MakeClip(11025, 8, 300));
  Sound->Initialize();
  Sound->OnFinalize = [](platform::TComponent*) { throw Exception("handler failed"); };
  EXPECT_THROW(Sound->Finalize(), Exception);
  EXPECT_FALSE(Sound->Initialized());
  EXPECT_EQ(item.MainBuffer(), nullptr);
  EXPECT_EQ(Snd->LiveBufferCount(), 0);
  EXPECT_EQ(Snd->OpenDeviceCount(), 0);
}

}  // namespace
