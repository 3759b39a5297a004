#pragma once
#include <array>
#include <cstdint>
#include <istream>
#include <memory>

#include "media/TGraphic.h"
#include "platform/Canvas.h"
#include "platform/DibReader.h"
#include "platform/Exception.h"

class TDIBSharedImage;
class TDIBCanvas;

// Errors of TDIB's own operations (sizes, depths, row access). Bad file data raises
// platform::EPictureError "DIB is invalid" instead.
class EDIBError : public Exception {
 public:
  using Exception::Exception;
};

// The three channel masks of 16- and 32-bit pixels.
// The ways TDIB::Mirror turns a bitmap: left to right, upside down, or both.
enum class TMirrorAxes { None, Horizontal, Vertical, Both };

struct TDIBPixelFormat {
  uint32_t RedMask = 0xFF0000;
  uint32_t GreenMask = 0x00FF00;
  uint32_t BlueMask = 0x0000FF;
  bool operator==(const TDIBPixelFormat&) const = default;
};
constexpr TDIBPixelFormat PixelFormat888{0xFF0000, 0x00FF00, 0x0000FF};
constexpr TDIBPixelFormat PixelFormat555{0x7C00, 0x03E0, 0x001F};
constexpr TDIBPixelFormat PixelFormat565{0xF800, 0x07E0, 0x001F};

// The in-memory device-independent bitmap: bottom-up rows padded to 4 bytes, 24 bits are
// blue, green, red. Stores are shared between copies and copied before a change.
class TDIB : public TGraphic {
 public:
  TDIB();
  TDIB(const TDIB& other);             // shares the store
  TDIB& operator=(const TDIB& other);  // shares the store
  ~TDIB() override;

  int32_t Width() const override;
  int32_t Height() const override;
  bool Empty() const override;  // size = 0
  // Colour on colour (nearest pixel), filling exactly rect; an empty bitmap draws nothing.
  void Draw(platform::Canvas& canvas, const TRect& rect) const override;
  platform::PixelView RasterView() const override { return View(); }

  void SetWidth(int32_t value);
  void SetHeight(int32_t value);
  int32_t BitCount() const;
  void SetBitCount(int32_t value);
  void SetSize(int32_t width, int32_t height, int32_t bitCount);
  int32_t WidthBytes() const;
  int32_t Size() const;  // WidthBytes x height
  void Clear();

  // The masks the next SetSize uses (16 bits: 5-5-5 or 5-6-5; 24 and 32 bits: 8-8-8).
  TDIBPixelFormat PixelFormat() const;
  void SetPixelFormat(const TDIBPixelFormat& format) { RequestedFormat = format; }
  // 256 entries in the 0x00RRGGBB layout; depths up to 8 bits use the first 2^BitCount.
  const std::array<uint32_t, 256>& ColorTable() const;
  void SetColorTable(const std::array<uint32_t, 256>& table);
  // As in the bitmap header: 0 plain, 1 and 2 run-length data read from a file, 3 masks.
  uint32_t Compression() const;
  // True once a canvas was requested: the store lives with a drawing context.
  bool DeviceBound() const;

  // Row y (0 = top row); makes the store private first.
  uint8_t* ScanLine(int32_t y);
  // Read-only row access without copy on write.
  const uint8_t* ScanLineReadOnly(int32_t y) const;

  // The canvas over the bitmap's own memory (created on first request, kept across resizes).
  // Drawing works on 24- and 32-bit bitmaps.
  platform::Canvas& Canvas();
  // The pixels as a view for the drawing layer (Bgr24 for 24 bits, Bgrx32 for 32 bits; an
  // empty view for other depths).
  platform::PixelView View() const;

  void FillBytes(uint8_t value);
  void Blend(const TDIB& source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sourceX,
             int32_t sourceY, int32_t weight, int32_t keyColour);
  void Mirror(TMirrorAxes axes);

  // Reads a "dib" stream (14-byte file header, then the bitmap). Bitmap files may also carry
  // the later header variants; DibHeaders::Extended accepts them.
  void LoadFromStream(std::istream& stream,
                      platform::DibHeaders headers = platform::DibHeaders::Classic);
  // Takes over a bitmap read by the platform's reader, keeping its depth and colour table.
  void LoadFromDibImage(const platform::DibImage& image);

 private:
  friend class TDIBCanvas;
  void ReplaceImage(std::shared_ptr<TDIBSharedImage> image);
  void MakePrivate();
  void FlushCanvas() const;

  std::shared_ptr<TDIBSharedImage> Image;
  std::unique_ptr<TDIBCanvas> CanvasObject;
  TDIBPixelFormat RequestedFormat;
  bool WantDeviceBound = false;
};
