/*
 * Picks one image from an icon or cursor file and turns it into Bgra32 pixels with premultiplied
 * colours. DecodeIcon checks the six-byte header and the 16-byte directory entries, then chooses
 * the largest image whose bytes lie inside the data. It hands PNG-coded images to the caller's
 * reader and sends bitmap-coded ones to DecodeBitmapImage. That helper reads the bitmap row by
 * row, then either premultiplies by the 32-bit alpha channel or applies the 1-bit mask stored
 * after the colour rows.
 */
#include "platform/IconDecoder.h"

#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/DibReader.h"

namespace platform {
namespace {

[[noreturn]] void Invalid() { throw EPictureError("Icon is invalid"); }

bool IsPng(const uint8_t* data, size_t size) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // An image shorter than the eight-byte signature is never taken as PNG and falls through to the
  // bitmap reader.
  return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

PixelBuffer DecodeBitmapImage(const uint8_t* data, size_t size) {
  DibOptions options;
  options.Headers = DibHeaders::Extended;
  options.IconHeight = true;
  options.ExpandRunLength = false;
  const DibImage image = ReadDib(data, size, options);
  // Only uncompressed and bit-field images are accepted; any other compression raises "Icon is
  // invalid".
  if (image.Compression != DibCompressionRgb && image.Compression != DibCompressionBitFields)
    Invalid();

  PixelBuffer pixels = PixelBuffer::Make(image.Width, image.Height, PixelFormat::Bgra32);
  bool anyAlpha = false;
  for (int32_t y = 0; y < image.Height; ++y) {
    DecodeDibRow(image.Row(y), image.BitCount, image.Width, image.Colours, image.RedMask,
                 image.GreenMask, image.BlueMask, pixels.Row(y), 4);
    // The row decoder writes into four-byte pixels, and the alpha byte is copied separately here;
    // anyAlpha records whether any pixel had a nonzero alpha.
    if (image.BitCount == 32) {
      const uint8_t* source = image.Row(y);
      uint8_t* target = pixels.Row(y);
      for (int32_t x = 0; x < image.Width; ++x) {
        target[4 * x + 3] = source[4 * x + 3];
        anyAlpha = anyAlpha || source[4 * x + 3] != 0;
      }
    }
  }
  // A 32-bit image whose alpha bytes are all zero is handled like one without alpha: it is made
  // opaque and the mask is applied.
  if (image.BitCount == 32 && anyAlpha) {
    // The alpha channel decides; the mask only matters for icons without one.
    for (int32_t y = 0; y < image.Height; ++y) {
      uint8_t* p = pixels.Row(y);
      for (int32_t x = 0; x < image.Width; ++x, p += 4)
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((p[k] * p[3] + 127) / 255);
    }
    return pixels;
  }
  for (int32_t y = 0; y < image.Height; ++y) {
    uint8_t* p = pixels.Row(y);
    for (int32_t x = 0; x < image.Width; ++x) p[4 * x + 3] = 0xFF;
  }
  // The 1-bit mask follows the colour rows, bottom row first; a set bit is transparent. An
  // image without its mask is shown opaque.
  const size_t maskStride = (static_cast<size_t>(image.Width) + 31) / 32 * 4;
  // The mask is used only when all its rows fit inside the image's bytes.
  if (image.BitsEnd + maskStride * image.Height <= size) {
    const uint8_t* mask = data + image.BitsEnd;
    for (int32_t stored = 0; stored < image.Height; ++stored) {
      const uint8_t* bits = mask + stored * maskStride;
      uint8_t* p = pixels.Row(image.Height - 1 - stored);
      for (int32_t x = 0; x < image.Width; ++x)
        if ((bits[x / 8] >> (7 - x % 8)) & 1) std::memset(p + 4 * x, 0, 4);
    }
  }
  return pixels;
}

}  // namespace

PixelBuffer DecodeIcon(const uint8_t* data, size_t size, const IconPngReader& readPng) {
  // The header needs a reserved word of 0 and type 1 or 2.
  if (size < 6 || ReadU16(data) != 0 || (ReadU16(data + 2) != 1 && ReadU16(data + 2) != 2)) Invalid();
  const uint32_t count = ReadU16(data + 4);
  // The whole directory must fit in the data.
  if (count == 0 || 6 + 16 * static_cast<size_t>(count) > size) Invalid();

  // The largest image wins; among equal sizes the deepest colours.
  int best = -1;
  uint64_t bestArea = 0;
  uint32_t bestDepth = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + 6 + 16 * i;
    // A stored width or height of 0 means 256.
    const uint32_t width = entry[0] != 0 ? entry[0] : 256;
    const uint32_t height = entry[1] != 0 ? entry[1] : 256;
    const uint32_t depth = ReadU16(entry + 6);
    const uint32_t bytes = ReadU32(entry + 8);
    const uint32_t offset = ReadU32(entry + 12);
    // Entries with no bytes or with data past the end are skipped rather than rejected; the
    // subtraction keeps offset plus bytes from overflowing.
    if (bytes == 0 || offset > size || bytes > size - offset) continue;
    const uint64_t area = uint64_t{width} * height;
    // For example 48x48 at 8 bits (area 2304) beats 32x32 at 32 bits (area 1024); with equal area
    // and depth the earlier entry stays.
    if (best < 0 || area > bestArea || (area == bestArea && depth > bestDepth)) {
      best = static_cast<int>(i);
      bestArea = area;
      bestDepth = depth;
    }
  }
  // Only raises when no entry was usable.
  if (best < 0) Invalid();
  const uint8_t* entry = data + 6 + 16 * best;
  const uint8_t* image = data + ReadU32(entry + 12);
  const size_t bytes = ReadU32(entry + 8);
  if (IsPng(image, bytes)) {
    PixelBuffer pixels = readPng(image, bytes);
    // The PNG reader must return Bgra32; any other format raises.
    if (pixels.Format != PixelFormat::Bgra32) Invalid();
    return pixels;
  }
  return DecodeBitmapImage(image, bytes);
}

}  // namespace platform
