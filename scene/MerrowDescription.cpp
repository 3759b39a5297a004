/*
 * Builds the lake scene's description once and hands out a reference to that one object.
 * MakeDescription fills every part with designated initializers: the form, the background image,
 * the display control, three timers, the sound component and the wave list. It then appends one
 * wave item for each stored bird clip. The image and the wave items point at the stored bytes
 * instead of holding copies of them. MerrowDescription keeps the result in a function-local
 * static, so it is built on the first call and every later call gets the same object.
 */
#include "scene/MerrowDescription.h"

#include "media/BirdClips.h"
#include "scene/StoredBackground.h"

namespace {

TMerrowDescription MakeDescription() {
  using platform::TBorderStyle;
  using platform::TWindowState;
  // With the 0x00BBGGRR layout of FormPart::Color, all three channels at zero give black.
  constexpr uint32_t clBlack = 0x000000;

  TMerrowDescription d{
      .Form = {.BorderStyle = TBorderStyle::None,
               .Color = clBlack,
               .KeyPreview = true,
               .WindowState = TWindowState::Maximized,
               .OnCreate = "FormCreate",
               .OnKeyDown = "FormKeyDown"},
      .BackImage = {.Name = "BackImage", .Picture = &StoredBackgroundJpeg()},
      .DXDraw = {.Name = "DXDraw",
                 .AutoInitialize = true,
                 .AutoSize = true,
                 .Options = TDXDrawOptions(doAllowReboot | doCenter | do3D | doDirectX7Mode |
                                           doRetainedMode | doHardware | doZBuffer),
                 .SurfaceWidth = 280,
                 .SurfaceHeight = 181,
                 .DisplayFixedBitCount = false,
                 .DisplayFixedRatio = true,
                 .DisplayFixedSize = false,
                 .OnInitializeSurface = "DXDrawInitializeSurface",
                 .OnFinalizeSurface = "DXDrawFinalizeSurface",
                 .OnMouseMove = "DXDrawMouseMove",
                 // Button presses are passed on to the saver window like movement, so that a
                 // click on the scene ends the saver.
                 .OnMouseDown = "DXDrawMouseDown"},
      .Timer1 = {.Name = "Timer1", .Interval = 50, .Enabled = true, .OnTimer = "Timer1Timer"},
      .Timer2 = {.Name = "Timer2", .Interval = 6000, .Enabled = false, .OnTimer = "Timer2Timer"},
      .TimeBird = {.Name = "TimeBird", .Interval = 5000, .Enabled = true, .OnTimer = "TimeBirdTimer"},
      .DXSound1 = {.Name = "DXSound1", .AutoInitialize = true, .Options = 0},
      .BirdWave = {.Name = "BirdWave", .DXSound = "DXSound1", .Items = {}},
  };
  // Items follow the order of the stored clips, so a wave item's index equals its clip's position.
  // Each item is played once per start (not looped) with a MaxPlayingCount of 0.
  for (const std::vector<uint8_t>& clip : StoredBirdClips()) {
    d.BirdWave.Items.push_back({.Looped = false, .MaxPlayingCount = 0, .Wave = &clip});
  }
  return d;
}

}  // namespace

const TMerrowDescription& MerrowDescription() {
  // C++ runs this initialization only once, even when several threads make the first call at the
  // same time.
  static const TMerrowDescription description = MakeDescription();
  return description;
}
