#pragma once
#include <memory>
#include <vector>

#include "media/TDirectX.h"
#include "platform/Device2D.h"

class TDirectDraw;

// A 256-entry palette (only meaningful on 8-bit displays).
class TDirectDrawPalette : public TDirectX {
 public:
  explicit TDirectDrawPalette(TDirectDraw& owner);
  ~TDirectDrawPalette() override;
  TDirectDrawPalette(const TDirectDrawPalette&) = delete;
  TDirectDrawPalette& operator=(const TDirectDrawPalette&) = delete;

  TDirectDraw* DDraw() const { return Owner; }
  // Makes the platform palette; false (recorded) on failure.
  bool CreatePalette(uint32_t caps, const std::vector<platform::PaletteEntry>& entries);
  // Loads entries from start; false (recorded) on failure or without a palette.
  bool SetEntries(uint32_t start, const std::vector<platform::PaletteEntry>& entries);
  bool Made() const { return Palette != nullptr; }
  // Raises "IDirectDrawPalette not made" when no palette was made.
  platform::Palette2D& IPalette();

 private:
  friend class TDirectDraw;
  void Detach();

  TDirectDraw* Owner;
  std::unique_ptr<platform::Palette2D> Palette;
};
