#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// What every metafile decoder reads before playing: where the records are and the size of the
// picture they are played onto. Both raise EPictureError for a damaged file, with the
// format's own message.
constexpr const char* WmfInvalid = "Metafile is invalid";
constexpr const char* EmfInvalid = "Enhanced metafile is invalid";

struct WmfLayout {
  size_t Records = 0;       // offset of the first record
  size_t Bits = 0;          // offset of the metafile proper (after a placeable header)
  uint16_t ObjectCount = 0;
  // The frame in logical units (the placeable header's box or the first window); it maps
  // onto the whole picture. The extent keeps its sign.
  double FrameLeft = 0, FrameTop = 0, FrameWidth = 0, FrameHeight = 0;
  int32_t Width = 0, Height = 0;  // the picture in pixels, checked against the size limit
};

struct EmfLayout {
  size_t Records = 0;  // offset of the first record after the header
  uint16_t Handles = 0;
  double PixelsPerMmX = 0, PixelsPerMmY = 0;  // the reference device's resolution
  double Left = 0, Top = 0;                    // the picture's corner in reference device pixels
  int32_t Width = 0, Height = 0;               // the picture in pixels, checked against the size limit
};

WmfLayout ReadWmfLayout(const uint8_t* data, size_t size);
EmfLayout ReadEmfLayout(const uint8_t* data, size_t size);

// One record's place, checked to lie inside the file. A file that ends before its end record
// is damaged.
struct MetafileRecord {
  uint32_t Type = 0;  // the function number of a Windows metafile record
  size_t At = 0;
  size_t Size = 0;  // in bytes
  bool End = false;  // the end record
};
MetafileRecord WmfRecordAt(const uint8_t* data, size_t size, size_t at);
MetafileRecord EmfRecordAt(const uint8_t* data, size_t size, size_t at);

}  // namespace platform
