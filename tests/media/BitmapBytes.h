#pragma once
// Builds bitmap files and packed bitmaps byte by byte, for the tests of their readers.
#include <cstdint>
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
