#pragma once
// Builds bitmap files and packed bitmaps byte by byte, for the tests of their readers and for
// pictures the scene tests show.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

struct BitmapLayout {
  uint32_t HeaderSize = 40;  // 12 (core), 40, or a larger variant (zero-filled past 40)
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t BitCount = 24;
  uint32_t Compression = 0;
  uint32_t ColoursUsed = 0;
  std::vector<uint32_t> Masks;    // after a 40-byte header, inside larger ones
  std::vector<uint32_t> Colours;  // 0x00RRGGBB; 3 bytes each with the core header
  std::vector<uint8_t> Bits;      // exactly as stored
  bool FileHeader = true;
  std::string Magic = "BM";
};

inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

inline std::vector<uint8_t> MakeBitmap(const BitmapLayout& layout) {
  std::vector<uint8_t> info;
  PutU32(info, layout.HeaderSize);
  if (layout.HeaderSize == 12) {
    PutU16(info, uint32_t(layout.Width));
    PutU16(info, uint32_t(layout.Height));
    PutU16(info, 1);
    PutU16(info, layout.BitCount);
  } else {
    PutU32(info, uint32_t(layout.Width));
    PutU32(info, uint32_t(layout.Height));
    PutU16(info, 1);
    PutU16(info, layout.BitCount);
    PutU32(info, layout.Compression);
    PutU32(info, uint32_t(layout.Bits.size()));
    PutU32(info, 2835);
    PutU32(info, 2835);
    PutU32(info, layout.ColoursUsed);
    PutU32(info, 0);
    for (uint32_t m : layout.Masks) PutU32(info, m);
    while (info.size() < layout.HeaderSize) info.push_back(0);
  }
  for (uint32_t c : layout.Colours) {
    info.push_back(uint8_t(c));
    info.push_back(uint8_t(c >> 8));
    info.push_back(uint8_t(c >> 16));
    if (layout.HeaderSize != 12) info.push_back(0);
  }
  std::vector<uint8_t> out;
  if (layout.FileHeader) {
    out.push_back(uint8_t(layout.Magic.size() > 0 ? layout.Magic[0] : 0));
    out.push_back(uint8_t(layout.Magic.size() > 1 ? layout.Magic[1] : 0));
    PutU32(out, uint32_t(14 + info.size() + layout.Bits.size()));
    PutU32(out, 0);
    PutU32(out, uint32_t(14 + info.size()));
  }
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), layout.Bits.begin(), layout.Bits.end());
  return out;
}

// A 24-bit bottom-up bitmap file; `colour` gives 0x00RRGGBB per pixel.
inline void WriteBitmapFile(const std::filesystem::path& path, int32_t w, int32_t h,
                            const std::function<uint32_t(int32_t x, int32_t y)>& colour) {
  const size_t rowBytes = (size_t(w) * 3 + 3) & ~size_t(3);
  BitmapLayout layout;
  layout.Width = w;
  layout.Height = h;
  layout.Bits.assign(rowBytes * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = layout.Bits.data() + size_t(h - 1 - y) * rowBytes;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      row[3 * x] = uint8_t(c);
      row[3 * x + 1] = uint8_t(c >> 8);
      row[3 * x + 2] = uint8_t(c >> 16);
    }
  }
  const std::vector<uint8_t> bytes = MakeBitmap(layout);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every row of a row-coded picture has its own colour, so a row on screen names its source.
inline uint32_t RowColour(int32_t row) {
  return (uint32_t(row & 0xFF) << 16) | (uint32_t(8 + (row >> 8) * 16) << 8) | 0xC8;
}
// The picture row a pixel of RowColour came from, or -1.
inline int32_t RowOf(uint32_t pixel) {
  if ((pixel & 0xFF) != 0xC8) return -1;
  const int32_t g = int32_t((pixel >> 8) & 0xFF);
  if (g < 8 || (g - 8) % 16 != 0) return -1;
  return int32_t((pixel >> 16) & 0xFF) + (g - 8) / 16 * 256;
}
