#pragma once
#include <memory>
#include <vector>

#include "media/TDXDraw.h"
#include "media/TDirectDraw.h"
#include "media/TDirectDrawClipper.h"
#include "media/TDirectDrawPalette.h"
#include "media/TDirectDrawSurface.h"
#include "platform/Forms.h"

// What a driver makes on Initialize; the display owns it from then on.
struct TDXDrawSurfaces {
  std::unique_ptr<TDirectDrawSurface> Primary;
  // With page flipping the buffer attached to Primary; otherwise a surface not made yet,
  // which the display makes at the size it keeps.
  std::unique_ptr<TDirectDrawSurface> Back;
  std::unique_ptr<TDirectDrawClipper> Clipper;
  std::unique_ptr<TDirectDrawPalette> Palette;
};

// What a driver is told when it makes the surfaces.
struct TDXDrawSetup {
  TDirectDraw& Draw;
  TDXDrawOptions Options;           // the options in force
  platform::TWinControl& Control;   // the display control, whose window a clipper follows
  std::vector<platform::PaletteEntry> Palette;
};

// What a driver is told when it presents the back buffer.
struct TDXDrawFrame {
  TDirectDraw& Draw;
  TDirectDrawSurface& Primary;
  TDirectDrawSurface& Back;
  TDXDrawOptions Options;           // the options in force for this presentation
  platform::TWinControl& Control;   // the display control, the place of a windowed frame
  platform::TCustomForm* Form;      // the display's form, none before it is hooked
};

// The presenter of a display: makes the primary surface, its back buffer when it has one,
// the clipper and the palette, and presents the back buffer.
class TDXDrawDriver {
 public:
  TDXDrawDriver() = default;
  virtual ~TDXDrawDriver() = default;
  TDXDrawDriver(const TDXDrawDriver&) = delete;
  TDXDrawDriver& operator=(const TDXDrawDriver&) = delete;

  virtual TDXDrawSurfaces Initialize(const TDXDrawSetup& setup) = 0;
  virtual void Flip(const TDXDrawFrame& frame) = 0;
  // True when the back buffer follows the control's size (it is the display's own).
  virtual bool BackBufferResizes() const = 0;
};

// Windowed presentation (and full screen without page flipping): one copy of the back buffer
// into the control's part of the screen.
class TDXDrawDriverBlt final : public TDXDrawDriver {
 public:
  TDXDrawSurfaces Initialize(const TDXDrawSetup& setup) override;
  void Flip(const TDXDrawFrame& frame) override;
  bool BackBufferResizes() const override { return true; }
};

// Full screen with page flipping: a primary surface with one attached back buffer.
class TDXDrawDriverFlip final : public TDXDrawDriver {
 public:
  TDXDrawSurfaces Initialize(const TDXDrawSetup& setup) override;
  void Flip(const TDXDrawFrame& frame) override;
  bool BackBufferResizes() const override { return false; }
};
