#pragma once
#include <cstdint>
#include <vector>

#include "media/TDirectX.h"

class TDirectDraw;

struct TDXDrawDisplayMode {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitCount = 0;
  bool operator==(const TDXDrawDisplayMode&) const = default;
};

// The full-screen mode a display asks for, and the search for the closest mode the platform
// offers. This platform offers one mode, the desktop's current one, and changes nothing on
// screen; so the request starts at the desktop's mode rather than at 640 x 480, which no
// search could find among the desktop's modes.
class TDXDrawDisplay {
 public:
  TDXDrawDisplay();

  int32_t Width() const { return WidthValue; }
  int32_t Height() const { return HeightValue; }
  int32_t BitCount() const { return BitCountValue; }
  void SetWidth(int32_t value) { WidthValue = value < 0 ? 0 : value; }
  void SetHeight(int32_t value) { HeightValue = value < 0 ? 0 : value; }
  // Raises EDirectDrawError "Display requires 8, 16, 24 or 32 bits" for other counts.
  void SetBitCount(int32_t value);
  bool FixedBitCount = false;
  bool FixedRatio = true;
  bool FixedSize = true;

  // The platform's modes sorted by width, height, bit count; enumerated on first use on
  // the given display object.
  const std::vector<TDXDrawDisplayMode>& Modes(TDirectDraw& draw);
  void ClearModes() { ModeList.clear(); Enumerated = false; }
  enum class TRatio { Kept, Any };  // whether a mode must keep the requested aspect ratio
  // The first mode accepted by the search tests, or none (index -1).
  int32_t Search(const std::vector<TDXDrawDisplayMode>& modes, TRatio ratio) const;
  // Sets the requested mode, else the closest one found; success updates the request.
  // False when nothing fits or the platform refuses (the caller raises).
  bool SetDisplayMode(TDirectDraw& draw);

 private:
  int32_t WidthValue;
  int32_t HeightValue;
  int32_t BitCountValue;
  std::vector<TDXDrawDisplayMode> ModeList;
  bool Enumerated = false;
};
