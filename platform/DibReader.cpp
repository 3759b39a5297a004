/*
 * Parses packed device-independent bitmaps from memory into DibImage and turns them into pixels.
 * ReadDibHeader checks the header size, depth and compression, then resolves the channel masks and
 * colour table and works out the row stride and where rows start. ReadDib then either copies the
 * stored rows top row first or expands run-length data with WalkRle. DecodeDibRow turns one stored
 * row into blue, green, red bytes through the colour table or the masks, and DibToPixels does this
 * for every row. Malformed or truncated input ends in Invalid, which throws EPictureError.
 */
#include "platform/DibReader.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"

namespace platform {
namespace {

[[noreturn]] void Invalid() { throw EPictureError("DIB is invalid"); }

// Other header sizes besides 12 are treated as OS/2 headers by ReadDibHeader.
bool IsWindowsHeader(uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Sizes 12 and 40 pass under either option. Classic stops there, while Extended also takes the
// Windows sizes and any multiple of 4 from 16 to 64.
bool HeaderAccepted(uint32_t size, DibHeaders headers) {
  if (size == 12 || size == 40) return true;
  if (headers == DibHeaders::Classic) return false;
  return IsWindowsHeader(size) || (size >= 16 && size <= 64 && size % 4 == 0);
}

// Describes a mask by its lowest set bit (Shift) and the run of set bits above it (Bits): 0x7C00
// gives Shift 10 and Bits 5. A zero mask keeps Bits 0, so Value returns 0.
struct Channel {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;
  // The Shift + Bits < 32 guard stops counting at bit 31, so 0xFF000000 gives Shift 24 and Bits 8
  // without a shift by 32.
  explicit Channel(uint32_t mask) : Mask(mask) {
    if (mask == 0) return;
    while (((mask >> Shift) & 1) == 0) ++Shift;
    while (Shift + Bits < 32 && ((mask >> (Shift + Bits)) & 1) != 0) ++Bits;
  }
  // Channels of 8 bits or more keep their top 8 bits, and narrower ones are scaled to 0..255: a
  // 5-bit value of 31 gives 255, and 16 gives 16*255/31 = 131.
  uint8_t Value(uint32_t pixel) const {
    if (Bits == 0) return 0;
    uint32_t v = (pixel & Mask) >> Shift;
    if (Bits >= 8) return static_cast<uint8_t>(v >> (Bits - 8));
    return static_cast<uint8_t>(v * 255 / ((1u << Bits) - 1));
  }
};

// In 4-bit rows, even x is the high nibble and odd x the low nibble, and the other nibble of the
// byte is kept.
void SetIndex(uint8_t* row, int32_t x, int32_t bitCount, uint8_t index) {
  if (bitCount == 8) {
    row[x] = index;
  } else if (x % 2 == 0) {
    row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0x0F) | (index << 4));
  } else {
    row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0) | (index & 0x0F));
  }
}

// Walks run-length data (stored rows run bottom row first unless topDown) up to its end mark
// and returns the offset just past it; with pixel memory, writes the pixels too. Runs,
// literals and moves that reach past a row's end are cut there, as some writers fill every
// row up to its padded width; anything on a row outside the bitmap, and data that stops
// before its end mark, is an error.
size_t WalkRle(const uint8_t* data, size_t size, size_t start, const DibImage& image, bool topDown,
               uint8_t* bits) {
  const bool rle8 = image.BitCount == 8;
  const int32_t width = image.Width;
  const int32_t height = image.Height;
  int32_t x = 0;
  // stored counts rows in data order; put maps it to an output row, flipped unless topDown.
  int32_t stored = 0;
  size_t p = start;
  // Pixels past width still advance x but are not written, and nothing is written on the checking
  // walk where bits is null.
  auto put = [&](uint8_t index) {
    if (bits != nullptr && x < width) {
      const int32_t y = topDown ? stored : height - 1 - stored;
      SetIndex(bits + static_cast<size_t>(y) * image.WidthBytes, x, image.BitCount, index);
    }
    ++x;
  };
  auto nibble = [](uint8_t byte, int32_t i) {
    return static_cast<uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
  };
  for (;;) {
    if (p + 2 > size) Invalid();
    const uint8_t first = data[p];
    const uint8_t second = data[p + 1];
    p += 2;
    // An encoded run of first pixels, all set to second; in RLE4 the two nibbles of second
    // alternate, high first. A run on a row at or past height is an error.
    if (first > 0) {
      if (stored >= height) Invalid();
      for (int32_t i = 0; i < first; ++i) put(rle8 ? second : nibble(second, i));
      // Cuts x back to width so a run past the row's end does not push later moves further.
      x = std::min(x, width);
      continue;
    }
    switch (second) {
      case 0:  // end of line
        x = 0;
        ++stored;
        break;
      case 1:  // end of bitmap
        return p;
      case 2: {  // move right and up
        if (p + 2 > size) Invalid();
        // A delta's right move is clamped to the row. Its upward move may land exactly on height
        // without error, but any later run or literal there is refused.
        x = std::min(x + data[p], width);
        stored += data[p + 1];
        p += 2;
        if (stored > height) Invalid();
        break;
      }
      default: {  // literal pixels, padded to a 16-bit boundary
        const int32_t count = second;
        // Literal bytes are padded to an even count: 5 RLE4 pixels take 3 bytes, padded to 4, and
        // 3 RLE8 pixels take 3 bytes, padded to 4.
        const size_t bytes = rle8 ? count : (count + 1) / 2;
        const size_t padded = (bytes + 1) / 2 * 2;
        if (p + padded > size || stored >= height) Invalid();
        for (int32_t i = 0; i < count; ++i) put(rle8 ? data[p + i] : nibble(data[p + i / 2], i));
        x = std::min(x, width);
        p += padded;
        break;
      }
    }
  }
}

}  // namespace

// Entry i holds i in each of blue, green and red, so index 0x80 gives 0x808080.
std::array<uint32_t, 256> GreyRamp() {
  std::array<uint32_t, 256> colours{};
  for (uint32_t i = 0; i < 256; ++i) colours[i] = i * 0x010101u;
  return colours;
}

DibImage ReadDibHeader(const uint8_t* data, size_t size, const DibOptions& options) {
  if (size < 4) Invalid();
  const uint32_t headerSize = ReadU32(data);
  // The header must be an accepted size and lie inside the data, so the fixed-offset reads below
  // stay in bounds.
  if (!HeaderAccepted(headerSize, options.Headers) || headerSize > size) Invalid();

  DibImage image;
  image.Colours = GreyRamp();
  int64_t width = 0;
  int64_t height = 0;
  uint32_t colourCount = 0;
  size_t entrySize = 4;
  // The 12-byte header holds 16-bit dimensions (height signed) and 3-byte colour entries. Larger
  // headers hold 32-bit dimensions and give compression and colour count only when long enough to
  // contain them.
  if (headerSize == 12) {
    width = ReadU16(data + 4);
    height = static_cast<int16_t>(ReadU16(data + 6));
    image.BitCount = ReadU16(data + 10);
    entrySize = 3;
  } else {
    width = ReadI32(data + 4);
    height = ReadI32(data + 8);
    image.BitCount = ReadU16(data + 14);
    if (headerSize >= 20) image.Compression = ReadU32(data + 16);
    if (headerSize >= 36) colourCount = ReadU32(data + 32);
  }
  const bool os2Header = headerSize != 12 && !IsWindowsHeader(headerSize);

  const int32_t bitCount = image.BitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    Invalid();
  // Run-length compression must match its depth, and channel masks need 16 or 32 bits; any other
  // compression value is refused.
  switch (image.Compression) {
    case DibCompressionRgb:
      break;
    case DibCompressionRle8:
      if (bitCount != 8) Invalid();
      break;
    case DibCompressionRle4:
      if (bitCount != 4) Invalid();
      break;
    case DibCompressionBitFields:
      // The OS/2 headers use 3 for a fax coding this reader does not know.
      if (os2Header || (bitCount != 16 && bitCount != 32)) Invalid();
      break;
    default:
      Invalid();
  }

  bool topDown = false;
  // A negative height means the rows are stored top row first.
  if (height < 0) {
    topDown = true;
    height = -height;
  }
  // Halving comes after the sign is removed, so a stated icon height of 1 becomes 0 and is
  // refused.
  if (options.IconHeight) height /= 2;
  if (width <= 0 || height <= 0) Invalid();
  CheckPictureSize(width, height);
  image.Width = static_cast<int32_t>(width);
  image.Height = static_cast<int32_t>(height);

  size_t offset = headerSize;
  // Default masks are 5-5-5 for 16 bits and 8-8-8 otherwise; they are replaced only when masks are
  // stored.
  if (bitCount == 16) {
    image.RedMask = 0x7C00;
    image.GreenMask = 0x03E0;
    image.BlueMask = 0x001F;
  } else {
    image.RedMask = 0xFF0000;
    image.GreenMask = 0x00FF00;
    image.BlueMask = 0x0000FF;
  }
  if (image.Compression == DibCompressionBitFields) {
    // Masks always sit at byte 40. After a 40-byte header they follow it and push the table and
    // pixels back 12 bytes, while larger headers contain them.
    const size_t masksAt = headerSize == 40 ? headerSize : 40;
    if (masksAt + 12 > size) Invalid();
    image.RedMask = ReadU32(data + masksAt);
    image.GreenMask = ReadU32(data + masksAt + 4);
    image.BlueMask = ReadU32(data + masksAt + 8);
    if (headerSize == 40) offset += 12;
  }

  // Depths up to 8 bits use the stated colour count capped at 256, or 2^bitCount when it is 0 (16
  // for 4 bits). Deeper images only skip an optional table of up to 256 entries.
  size_t entries = 0;
  if (bitCount <= 8)
    entries = colourCount != 0 ? std::min<uint32_t>(colourCount, 256) : (1u << bitCount);
  else
    entries = std::min<uint32_t>(colourCount, 256);  // an optional palette, not used here
  if (offset + entries * entrySize > size) Invalid();
  if (bitCount <= 8) {
    for (size_t i = 0; i < entries; ++i) {
      const uint8_t* e = data + offset + i * entrySize;
      // Each entry's blue, green and red bytes become 0x00RRGGBB, and the fourth byte of 4-byte
      // entries is dropped.
      image.Colours[i] = e[0] | (e[1] << 8) | (static_cast<uint32_t>(e[2]) << 16);
    }
    image.ColourCount = static_cast<int32_t>(entries);
  }
  offset += entries * entrySize;
  // A given offset is used only if it does not reach back into the header or table and does not
  // pass the end of the data.
  if (options.BitsOffset && *options.BitsOffset >= offset && *options.BitsOffset <= size)
    offset = *options.BitsOffset;

  // Rows are padded to 4 bytes: 24 bits by width 5 is 120 bits, which rounds up to 128 bits, or 16
  // bytes.
  const int64_t widthBytes = (int64_t{bitCount} * width + 31) / 32 * 4;
  image.WidthBytes = static_cast<int32_t>(widthBytes);
  image.BitsStart = offset;
  image.TopDown = topDown;
  return image;
}

DibImage ReadDib(const uint8_t* data, size_t size, const DibOptions& options) {
  DibImage image = ReadDibHeader(data, size, options);
  const size_t offset = image.BitsStart;
  const bool topDown = image.TopDown;
  const size_t total = static_cast<size_t>(image.WidthBytes) * static_cast<size_t>(image.Height);

  // The data is checked before the pixel memory is taken: a short file that claims a huge
  // picture fails at once instead of first allocating and clearing all it claims.
  if (image.Compression == DibCompressionRle8 || image.Compression == DibCompressionRle4) {
    // Without expansion the image keeps only its header: Bits stays empty and BitsEnd stays 0.
    if (!options.ExpandRunLength) return image;
    // The first walk only validates and finds the end mark. The second walk, over zeroed memory,
    // writes the pixels, so pixels the data skips stay at index 0.
    image.BitsEnd = WalkRle(data, size, offset, image, topDown, nullptr);
    image.Bits.assign(total, 0);
    WalkRle(data, size, offset, image, topDown, image.Bits.data());
    return image;
  }
  // Every plain row must be present, and stored row 0 goes to the last output row unless topDown.
  if (offset + total > size) Invalid();
  image.Bits.resize(total);
  for (int32_t stored = 0; stored < image.Height; ++stored) {
    const int32_t y = topDown ? stored : image.Height - 1 - stored;
    std::memcpy(image.Bits.data() + static_cast<size_t>(y) * image.WidthBytes,
                data + offset + static_cast<size_t>(stored) * image.WidthBytes, image.WidthBytes);
  }
  image.BitsEnd = offset + total;
  return image;
}

void DecodeDibRow(const uint8_t* source, int32_t bitCount, int32_t width,
                  const std::array<uint32_t, 256>& colours, uint32_t redMask, uint32_t greenMask,
                  uint32_t blueMask, uint8_t* target, int32_t bytesPerPixel) {
  auto put = [&](int32_t x, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* t = target + static_cast<ptrdiff_t>(x) * bytesPerPixel;
    t[0] = b;
    t[1] = g;
    t[2] = r;
    if (bytesPerPixel == 4) t[3] = 0xFF;
  };
  // The index is masked to 8 bits, so it always falls inside the 256-entry table.
  auto putIndex = [&](int32_t x, uint32_t index) {
    const uint32_t c = colours[index & 0xFF];
    put(x, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  };
  switch (bitCount) {
    case 1:
      // Bits are read most significant first: x 0 is bit 7 of byte 0, and x 9 is bit 6 of byte 1.
      for (int32_t x = 0; x < width; ++x) putIndex(x, (source[x / 8] >> (7 - x % 8)) & 1);
      break;
    case 4:
      for (int32_t x = 0; x < width; ++x)
        putIndex(x, x % 2 == 0 ? source[x / 2] >> 4 : source[x / 2] & 0x0F);
      break;
    case 8:
      for (int32_t x = 0; x < width; ++x) putIndex(x, source[x]);
      break;
    case 24:
      for (int32_t x = 0; x < width; ++x) put(x, source[3 * x], source[3 * x + 1], source[3 * x + 2]);
      break;
    case 16:
    case 32: {
      const Channel red(redMask), green(greenMask), blue(blueMask);
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t pixel = bitCount == 16 ? ReadU16(source + 2 * x) : ReadU32(source + 4 * x);
        put(x, blue.Value(pixel), green.Value(pixel), red.Value(pixel));
      }
      break;
    }
    // Any other depth leaves target untouched.
    default:
      break;
  }
}

PixelBuffer DibToPixels(const DibImage& image) {
  // Every row is decoded at 4 bytes per pixel, so each pixel's fourth byte is 0xFF.
  PixelBuffer pixels = PixelBuffer::Make(image.Width, image.Height, PixelFormat::Bgrx32);
  for (int32_t y = 0; y < image.Height; ++y)
    DecodeDibRow(image.Row(y), image.BitCount, image.Width, image.Colours, image.RedMask,
                 image.GreenMask, image.BlueMask, pixels.Row(y), 4);
  return pixels;
}

}  // namespace platform
