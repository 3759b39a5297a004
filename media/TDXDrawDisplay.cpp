/*
 * Holds the display mode a full-screen display asks for and sets it. SetDisplayMode first tries
 * the exact width, height and bit count. Failing that, it searches the driver's modes, enumerated
 * once and sorted by width, height and bit count, for the first mode large and deep enough. On
 * success the chosen mode replaces the stored values.
 */
#include "media/TDXDrawDisplay.h"

#include <algorithm>

#include "media/TDirectDraw.h"
#include "platform/WindowSystem.h"

namespace {

bool ValidBitCount(int32_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

// Defaults to 640 x 480 at 16 bits without a window system, and to the screen size at 32 bits with
// one.
TDXDrawDisplay::TDXDrawDisplay() : WidthValue(640), HeightValue(480), BitCountValue(16) {
  if (platform::WindowSystemInstalled()) {
    WidthValue = platform::Windows().ScreenWidth();
    HeightValue = platform::Windows().ScreenHeight();
    BitCountValue = 32;
  }
}

void TDXDrawDisplay::SetBitCount(int32_t value) {
  // A rejected value raises and leaves the count unchanged.
  if (!ValidBitCount(value)) throw EDirectDrawError("Display requires 8, 16, 24 or 32 bits");
  BitCountValue = value;
}

const std::vector<TDXDrawDisplayMode>& TDXDrawDisplay::Modes(TDirectDraw& draw) {
  // Enumerated once; later calls return the cached list whatever draw object is passed.
  if (!Enumerated) {
    ModeList.clear();
    for (const platform::DisplayMode& mode : draw.IDraw().EnumDisplayModes())
      ModeList.push_back(TDXDrawDisplayMode{mode.Width, mode.Height, mode.BitCount});
    std::sort(ModeList.begin(), ModeList.end(), [](const auto& a, const auto& b) {
      if (a.Width != b.Width) return a.Width < b.Width;
      if (a.Height != b.Height) return a.Height < b.Height;
      return a.BitCount < b.BitCount;
    });
    Enumerated = true;
  }
  return ModeList;
}

int32_t TDXDrawDisplay::Search(const std::vector<TDXDrawDisplayMode>& modes,
                               TRatio ratio) const {
  // Example: 640 x 480 wants 4:3, so with Kept an 800 x 600 mode passes and a 1280 x 1024 mode is
  // skipped.
  const double wanted = double(WidthValue) / double(HeightValue);
  for (size_t i = 0; i < modes.size(); ++i) {
    const TDXDrawDisplayMode& mode = modes[i];
    if (ratio == TRatio::Kept && double(mode.Width) / double(mode.Height) != wanted) continue;
    if (FixedSize) {
      if (mode.Width != WidthValue || mode.Height != HeightValue) continue;
    } else if (mode.Width < WidthValue || mode.Height < HeightValue) {
      continue;
    }
    if (FixedBitCount) {
      if (mode.BitCount != BitCountValue) continue;
    } else if (!((mode.BitCount > 8 && BitCountValue > 8) || mode.BitCount >= BitCountValue)) {
      continue;
    }
    return int32_t(i);  // the first acceptable mode, portrait or landscape
  }
  return -1;
}

bool TDXDrawDisplay::SetDisplayMode(TDirectDraw& draw) {
  if (WidthValue <= 0 || HeightValue <= 0 || !ValidBitCount(BitCountValue)) return false;
  platform::Device2D& device = draw.IDraw();
  if (device.SetDisplayMode(WidthValue, HeightValue, BitCountValue) == platform::DD_OK) return true;

  const std::vector<TDXDrawDisplayMode>& modes = Modes(draw);
  // With FixedRatio, modes keeping the aspect are tried first, then any ratio.
  int32_t found = FixedRatio ? Search(modes, TRatio::Kept) : -1;
  if (found < 0) found = Search(modes, TRatio::Any);
  if (found < 0) return false;
  TDXDrawDisplayMode mode = modes[size_t(found)];
  // Example: asking 32 bits, a size listed at 16 and 32 matches first at 16, and this switches it
  // to 32.
  const bool requestedDepthExists = std::any_of(modes.begin(), modes.end(), [&](const auto& m) {
    return m.Width == mode.Width && m.Height == mode.Height && m.BitCount == BitCountValue;
  });
  if (requestedDepthExists) mode.BitCount = BitCountValue;
  const platform::HRESULT result = device.SetDisplayMode(mode.Width, mode.Height, mode.BitCount);
  draw.Record(result);
  if (result != platform::DD_OK) return false;
  // The stored values change only after the mode is set.
  WidthValue = mode.Width;
  HeightValue = mode.Height;
  BitCountValue = mode.BitCount;
  return true;
}
