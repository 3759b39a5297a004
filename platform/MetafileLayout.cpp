/*
 * Reads the headers of Windows and enhanced metafiles to find where the records begin and what
 * pixel size the picture gets, and checks single records' places. Every read goes through Header,
 * which raises EPictureError with the format's message for any byte past the data, so a truncated
 * header becomes that error. ReadWmfLayout uses WmfRecordAt to look for the first window when
 * there is no placeable header. Both layout readers pass the size to CheckPictureSize before
 * rounding it to pixels.
 */
#include "platform/MetafileLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/PixelBuffer.h"

namespace platform {
namespace {

// Bounds-checked little-endian reads of a header.
struct Header {
  const uint8_t* Data;
  size_t Size;
  const char* Error;
  [[noreturn]] void Fail() const { throw EPictureError(Error); }
  // Each byte is checked on its own, so a multi-byte read fails on its first byte past the data.
  uint32_t Byte(size_t at) const {
    if (at >= Size) Fail();
    return Data[at];
  }
  uint16_t U16(size_t at) const { return uint16_t(Byte(at) | Byte(at + 1) << 8); }
  int16_t I16(size_t at) const { return int16_t(U16(at)); }
  // Little-endian: bytes 01 02 03 04 give 0x04030201.
  uint32_t U32(size_t at) const { return U16(at) | uint32_t(U16(at + 2)) << 16; }
  int32_t I32(size_t at) const { return int32_t(U32(at)); }
};

// At least one pixel; 0.4 gives 1 and 12.5 gives 13.
int32_t Pixels(double extent) { return int32_t(std::max<int64_t>(1, std::llround(extent))); }

}  // namespace

MetafileRecord WmfRecordAt(const uint8_t* data, size_t size, size_t at) {
  const Header file{data, size, WmfInvalid};
  // Testing at > size first keeps size - at from wrapping.
  if (at > size || size - at < 6) file.Fail();
  const size_t words = file.U32(at);
  // The size is counted in 16-bit words and must cover at least the size and function fields; 5
  // words is 10 bytes.
  if (words < 3 || words > (size - at) / 2) file.Fail();
  const uint16_t function = file.U16(at + 4);
  return {function, at, words * 2, function == 0};
}

MetafileRecord EmfRecordAt(const uint8_t* data, size_t size, size_t at) {
  const Header file{data, size, EmfInvalid};
  if (at > size || size - at < 8) file.Fail();
  const size_t length = file.U32(at + 4);
  // The length is in bytes, a multiple of 4 and at least the type and size fields; type 14 ends
  // the records.
  if (length < 8 || length % 4 != 0 || length > size - at) file.Fail();
  const uint32_t type = file.U32(at);
  return {type, at, length, type == 14};
}

WmfLayout ReadWmfLayout(const uint8_t* data, size_t size) {
  const Header file{data, size, WmfInvalid};
  WmfLayout layout;
  double unitsPerInch = 0;
  bool framed = false;
  // With the placeable header, the box is at offsets 6 to 12, the units per inch at 14, and the
  // metafile proper starts 22 bytes in.
  if (size >= 4 && file.U32(0) == 0x9AC6CDD7u) {  // the placeable header
    const int16_t left = file.I16(6), top = file.I16(8), right = file.I16(10), bottom = file.I16(12);
    unitsPerInch = file.U16(14);
    if (unitsPerInch == 0) file.Fail();
    layout.FrameLeft = left, layout.FrameTop = top;
    layout.FrameWidth = right - left, layout.FrameHeight = bottom - top;
    layout.Bits = 22;
    framed = true;
  }
  const uint16_t kind = file.U16(layout.Bits);
  const uint16_t headerWords = file.U16(layout.Bits + 2);
  // The type must be 1 or 2 and the header 9 words long; the records follow those 18 bytes.
  if ((kind != 1 && kind != 2) || headerWords != 9) file.Fail();
  layout.ObjectCount = file.U16(layout.Bits + 10);
  layout.Records = layout.Bits + 18;

  // Without a placeable header the frame is the first window set by the records.
  if (!framed) {
    double orgX = 0, orgY = 0;
    for (size_t at = layout.Records; at + 6 <= size;) {
      const MetafileRecord record = WmfRecordAt(data, size, at);
      if (record.End) break;
      // The window origin and extent records hold y before x; an origin set after the first extent
      // is not seen, since the scan stops there.
      if (record.Type == 0x020B) orgX = file.I16(at + 8), orgY = file.I16(at + 6);
      if (record.Type == 0x020C) {
        layout.FrameLeft = orgX, layout.FrameTop = orgY;
        layout.FrameWidth = file.I16(at + 8), layout.FrameHeight = file.I16(at + 6);
        framed = true;
        break;
      }
      at += record.Size;
    }
    // Reaching the end record or the data's end without a window extent, or a zero extent, raises.
    if (!framed || layout.FrameWidth == 0 || layout.FrameHeight == 0) file.Fail();
  }

  // The size drops the sign that the frame keeps.
  double width = std::abs(layout.FrameWidth), height = std::abs(layout.FrameHeight);
  if (unitsPerInch > 0) {
    // For example a box 1440 wide at 1440 units per inch becomes 96 pixels.
    width = width * 96.0 / unitsPerInch;
    height = height * 96.0 / unitsPerInch;
  } else if (width > 4096 || height > 4096) {
    // For example 8192 x 2048 scales by 0.5 to 4096 x 1024, keeping the aspect.
    const double fit = 4096.0 / std::max(width, height);
    width *= fit;
    height *= fit;
  }
  CheckPictureSize(std::max<int64_t>(1, std::llround(width)), std::max<int64_t>(1, std::llround(height)));
  layout.Width = Pixels(width), layout.Height = Pixels(height);
  return layout;
}

EmfLayout ReadEmfLayout(const uint8_t* data, size_t size) {
  const Header file{data, size, EmfInvalid};
  // The header must be at least 88 bytes, of record type 1, with the expected signature at offset
  // 40.
  if (size < 88 || file.U32(0) != 1 || file.U32(40) != 0x464D4520u) file.Fail();
  EmfLayout layout;
  layout.Records = file.U32(4);
  // The header's own size is the offset of the first record.
  if (layout.Records < 88 || layout.Records > size || layout.Records % 4 != 0) file.Fail();
  layout.Handles = file.U16(56);
  const double boundsLeft = file.I32(8), boundsTop = file.I32(12);
  const double boundsRight = file.I32(16), boundsBottom = file.I32(20);
  const double frameLeft = file.I32(24), frameTop = file.I32(28);
  const double frameRight = file.I32(32), frameBottom = file.I32(36);
  const double deviceX = file.I32(72), deviceY = file.I32(76);
  const double millimetresX = file.I32(80), millimetresY = file.I32(84);

  // The frame (hundredths of a millimetre) at the reference device's resolution; a header
  // without a usable frame falls back to its bounds in device pixels.
  layout.PixelsPerMmX = 96.0 / 25.4, layout.PixelsPerMmY = 96.0 / 25.4;
  // Pixels per millimetre of the reference device, for example 1920 pixels over 508 mm is about
  // 3.78; without usable values 96 per inch is assumed.
  if (deviceX > 0 && deviceY > 0 && millimetresX > 0 && millimetresY > 0) {
    layout.PixelsPerMmX = deviceX / millimetresX;
    layout.PixelsPerMmY = deviceY / millimetresY;
  }
  double right = 0, bottom = 0;
  if (frameRight > frameLeft && frameBottom > frameTop) {
    // The frame is in hundredths of a millimetre, so a right edge of 2540 at 96 / 25.4 pixels per
    // mm lies at 96 pixels.
    layout.Left = frameLeft * layout.PixelsPerMmX / 100, layout.Top = frameTop * layout.PixelsPerMmY / 100;
    right = frameRight * layout.PixelsPerMmX / 100, bottom = frameBottom * layout.PixelsPerMmY / 100;
  } else {
    layout.Left = boundsLeft, layout.Top = boundsTop;
    // The bounds are inclusive, so 0 to 99 gives 100 pixels.
    right = boundsRight + 1, bottom = boundsBottom + 1;
  }
  const double width = right - layout.Left, height = bottom - layout.Top;
  // An empty or inverted picture raises.
  if (!(width > 0 && height > 0)) file.Fail();
  CheckPictureSize(std::max<int64_t>(1, std::llround(width)), std::max<int64_t>(1, std::llround(height)));
  layout.Width = Pixels(width), layout.Height = Pixels(height);
  return layout;
}

}  // namespace platform
