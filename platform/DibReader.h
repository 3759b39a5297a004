#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/PixelBuffer.h"

namespace platform {

// Which bitmap headers a reader accepts: the classic 12- and 40-byte ones only, or also the
// later and OS/2 variants found in bitmap files (16 to 64, 52, 56, 108 and 124 bytes).
enum class DibHeaders { Classic, Extended };

struct DibOptions {
  DibHeaders Headers = DibHeaders::Classic;
  // Where the pixel data starts, counted from the header; absent or implausible: right after
  // the colour table.
  std::optional<size_t> BitsOffset;
  // Icon images state twice their height (colour rows, then the transparency mask).
  bool IconHeight = false;
  // Readers that refuse run-length images anyway leave their data unread: the image comes
  // back with its header and no rows, before any pixel memory is taken.
  bool ExpandRunLength = true;
};

// A device-independent bitmap as stored: its depth, masks, colour table and rows (run-length
// data already expanded), top row first.
struct DibImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitCount = 0;
  uint32_t Compression = 0;  // as stored: 0 plain, 1 RLE8, 2 RLE4, 3 channel masks
  uint32_t RedMask = 0;
  uint32_t GreenMask = 0;
  uint32_t BlueMask = 0;
  // Entries in the 0x00RRGGBB layout (bytes blue, green, red, 0 in memory); entries the
  // data does not give keep the grey ramp.
  std::array<uint32_t, 256> Colours{};
  int32_t ColourCount = 0;
  int32_t WidthBytes = 0;
  std::vector<uint8_t> Bits;
  size_t BitsStart = 0;  // where the stored rows begin
  bool TopDown = false;  // stored top row first
  size_t BitsEnd = 0;  // offset just past the pixel data (an icon's mask follows there)

  const uint8_t* Row(int32_t y) const { return Bits.data() + static_cast<size_t>(y) * WidthBytes; }
};

constexpr uint32_t DibCompressionRgb = 0;
constexpr uint32_t DibCompressionRle8 = 1;
constexpr uint32_t DibCompressionRle4 = 2;
constexpr uint32_t DibCompressionBitFields = 3;

// Reads a packed bitmap (header, masks, colour table, pixels) from memory. Raises
// EPictureError "DIB is invalid" for anything malformed or truncated, and the size error of
// CheckPictureSize for absurd sizes.
DibImage ReadDib(const uint8_t* data, size_t size, const DibOptions& options);

// Everything but the rows: header, masks and colour table (Bits stays empty, BitsEnd 0).
// Raises as ReadDib does for what it reads.
DibImage ReadDibHeader(const uint8_t* data, size_t size, const DibOptions& options);

std::array<uint32_t, 256> GreyRamp();

// Expands one stored row of any depth to blue, green, red bytes (and 0xFF when
// bytesPerPixel is 4). Masks are used for 16 and 32 bits.
void DecodeDibRow(const uint8_t* source, int32_t bitCount, int32_t width,
                  const std::array<uint32_t, 256>& colours, uint32_t redMask, uint32_t greenMask,
                  uint32_t blueMask, uint8_t* target, int32_t bytesPerPixel);

// The image as opaque Bgrx32 pixels.
PixelBuffer DibToPixels(const DibImage& image);

}  // namespace platform
