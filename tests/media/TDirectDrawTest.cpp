/*
 * Tests the draw object: the messages raised when it cannot be created, the interfaces each mode
 * provides, and its lists of surfaces, palettes and clippers. Wrappers join these lists when
 * constructed and leave them when destroyed. If the draw object is destroyed first, every wrapper
 * still in its lists is left as an empty object that raises or fails instead of reaching freed
 * memory. Palette calls only record their results, while failed creation of the device or a
 * clipper raises.
 */
#include "media/TDirectDraw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "media/TDirectDrawClipper.h"
#include "media/TDirectDrawPalette.h"
#include "media/TDirectDrawSurface.h"
#include "tests/ProcessFixture.h"

namespace {

class DirectDrawTest : public ::testing::Test {
 protected:
  ProcessFixture<> Process;
};

// Runs call and returns the message of the Error it raises, or "(nothing raised)"; exceptions of
// any other type pass through.
template <typename Error, typename Call>
std::string MessageOf(Call call) {
  try {
    call();
  } catch (const Error& error) {
    return error.what();
  }
  return "(nothing raised)";
}

TEST_F(DirectDrawTest, CreationFailuresRaiseTheirMessages) {
  struct Case {
    bool RefuseDevice;
    bool OldDriver;
    bool DirectX7;
    std::string Message;
  };
  const Case cases[] = {
      {true, false, true, "DirectDraw cannot be initialized"},
      {true, false, false, "DirectDraw cannot be initialized"},
      {false, true, true, "Requires DirectX 7.0 or later"},
      {false, true, false, "Requires DirectX 6.0 or later"},
  };
  // Both switches are set on every pass, so no case inherits the previous one's settings.
  for (const Case& c : cases) {
    platform::Device2DSettings().RefuseDevice = c.RefuseDevice;
    platform::Device2DSettings().OldDriver = c.OldDriver;
    const auto mode = c.DirectX7 ? TDirectDraw::TMode::DirectX7 : TDirectDraw::TMode::Earlier;
    // A refused device gives the same message in both modes, while an old driver's message names
    // the version the mode needs.
    EXPECT_EQ(MessageOf<EDirectDrawError>([&] { TDirectDraw draw(nullptr, mode); }), c.Message);
  }
}

TEST_F(DirectDrawTest, InterfacesOfTheRequestedMode) {
  TDirectDraw seven(nullptr, TDirectDraw::TMode::DirectX7);
  EXPECT_TRUE(seven.HasIDraw7());
  EXPECT_NO_THROW(seven.IDraw7());
  EXPECT_EQ(seven.DriverCaps().Size, 380u);
  EXPECT_NE(seven.DriverCaps().Caps & platform::DDCAPS_BLT, 0u);

  TDirectDraw six(nullptr, TDirectDraw::TMode::Earlier);
  // Earlier mode has no IDirectDraw7: asking for it raises instead of returning null.
  EXPECT_FALSE(six.HasIDraw7());
  EXPECT_NO_THROW(six.IDraw4());
  EXPECT_EQ(MessageOf<EDirectDrawError>([&] { six.IDraw7(); }), "IDirectDraw7 not made");
}

TEST_F(DirectDrawTest, DestroyingItReleasesEverythingMadeOnIt) {
  auto draw = std::make_unique<TDirectDraw>(nullptr, TDirectDraw::TMode::DirectX7);
  TDirectDrawSurface first(*draw), second(*draw);
  first.SetSize(4, 4);
  second.SetSize(2, 2);
  TDirectDrawPalette palette(*draw);
  ASSERT_TRUE(palette.CreatePalette(platform::DDPCAPS_8BIT,
                                    std::vector<platform::PaletteEntry>(256)));
  TDirectDrawClipper clipper(*draw);
  ASSERT_EQ(draw->Surfaces().size(), 2u);
  ASSERT_EQ(draw->Palettes().size(), 1u);
  ASSERT_EQ(draw->Clippers().size(), 1u);

  // Destroys the draw object while all four wrappers are still alive.
  draw.reset();

  // The wrappers outlive their owner as empty objects: nothing they do reaches freed memory.
  for (TDirectDrawSurface* surface : {&first, &second}) {
    EXPECT_TRUE(surface->Empty());
    EXPECT_EQ(surface->DDraw(), nullptr);
    EXPECT_EQ(surface->Width(), 0);
    // Both surfaces are empty now, so the copy fails without raising.
    EXPECT_FALSE(surface->Draw(0, 0, TRect{0, 0, 1, 1}, 0, second));
    EXPECT_EQ(MessageOf<EDirectDrawSurfaceError>([&] { surface->SetSize(2, 2); }),
              "Surface cannot be made");
  }
  EXPECT_FALSE(palette.Made());
  EXPECT_EQ(MessageOf<EDirectDrawPaletteError>([&] { palette.IPalette(); }),
            "IDirectDrawPalette not made");
  EXPECT_EQ(MessageOf<EDirectDrawClipperError>([&] { clipper.IDDClipper(); }),
            "IDirectDrawClipper not made");
}

TEST_F(DirectDrawTest, WrappersLeaveTheListsWhenDestroyedFirst) {
  TDirectDraw draw(nullptr, TDirectDraw::TMode::DirectX7);
  {
    TDirectDrawSurface surface(draw);
    TDirectDrawPalette palette(draw);
    TDirectDrawClipper clipper(draw);
    EXPECT_EQ(draw.Surfaces().size(), 1u);
  }
  EXPECT_TRUE(draw.Surfaces().empty());
  EXPECT_TRUE(draw.Palettes().empty());
  EXPECT_TRUE(draw.Clippers().empty());
}

TEST_F(DirectDrawTest, ClipperThatCannotBeMadeRaises) {
  TDirectDraw draw(nullptr, TDirectDraw::TMode::DirectX7);
  platform::Device2DSettings().RefuseClipper = true;
  // The refused clipper raises from its constructor and leaves no entry behind.
  EXPECT_EQ(MessageOf<EDirectDrawClipperError>([&] { TDirectDrawClipper clipper(draw); }),
            "Clipper cannot be made");
  EXPECT_TRUE(draw.Clippers().empty());
}

TEST_F(DirectDrawTest, PaletteFailuresAreRecordedOnly) {
  TDirectDraw draw(nullptr, TDirectDraw::TMode::DirectX7);
  TDirectDrawPalette palette(draw);
  EXPECT_FALSE(palette.CreatePalette(platform::DDPCAPS_8BIT, {}));  // needs 256 entries
  EXPECT_NE(palette.LastResult(), platform::DD_OK);
  // The palette was never made, so setting entries fails.
  EXPECT_FALSE(palette.SetEntries(0, std::vector<platform::PaletteEntry>(1)));
  std::vector<platform::PaletteEntry> entries(256);
  entries[7].Red = 200;
  ASSERT_TRUE(palette.CreatePalette(platform::DDPCAPS_8BIT | platform::DDPCAPS_INITIALIZE, entries));
  EXPECT_EQ(palette.IPalette().Entries()[7].Red, 200);
  // Entries 250 to 259 run past the 256 the palette holds, and this is recorded as invalid
  // parameters.
  EXPECT_FALSE(palette.SetEntries(250, std::vector<platform::PaletteEntry>(10)));
  EXPECT_EQ(palette.LastResult(), platform::DDERR_INVALIDPARAMS);
}

}  // namespace
