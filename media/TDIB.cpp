/*
 * Implements TDIB as a handle on a reference-counted pixel store, so copies share one
 * TDIBSharedImage. Methods that write pixels first call MakePrivate to copy a shared store, then
 * FlushCanvas so the canvas has finished its work before memory is touched. Every store swap after
 * a canvas exists goes through ReplaceImage, which rebinds that canvas to the new memory. Depth
 * changes decode each row to blue, green and red bytes with the platform decoder and re-encode
 * them with EncodeRow. Loading reads a 14-byte file header and a bounded amount of data, lets the
 * platform reader parse it, and copies the rows into a fresh store.
 */
#include "media/TDIB.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "media/BlendRow.h"
#include "platform/ByteOrder.h"

using platform::DibImage;
using platform::PixelView;

// The pixel store behind one or more TDIB objects.
class TDIBSharedImage {
 public:
  int32_t BitCount = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t WidthBytes = 0;
  // Bytes of pixel data, WidthBytes x Height; zero marks an empty bitmap.
  int32_t Size = 0;
  uint32_t Compression = 0;
  std::array<uint32_t, 256> ColorTable = platform::GreyRamp();
  TDIBPixelFormat PixelFormat = PixelFormat888;
  // The platform draws on the memory either way; the flag records that a canvas asked for
  // it, so that later stores of the same bitmap are made the same way.
  bool DeviceBound = false;
  std::vector<uint8_t> Memory;

  // Rows are bottom-up: row 0 (the top row) lies at the highest address.
  uint8_t* TopRow() {
    return Memory.data() + static_cast<size_t>(Height - 1) * static_cast<size_t>(WidthBytes);
  }
  std::ptrdiff_t Step() const { return -static_cast<std::ptrdiff_t>(WidthBytes); }
  // Example: with Height 3 and WidthBytes 12, the top row starts at byte 24, and Row(2) is at 24 -
  // 2 x 12 = 0, the start of Memory.
  uint8_t* Row(int32_t y) { return TopRow() + y * Step(); }

  static std::shared_ptr<TDIBSharedImage> Make(int32_t width, int32_t height, int32_t bitCount,
                                               const std::array<uint32_t, 256>& table,
                                               const TDIBPixelFormat& format, bool deviceBound) {
    // Rows round up to whole 32-bit words. Example: 24 bits x 5 pixels = 120 bits, and (120 + 31)
    // / 32 x 4 = 16 bytes; 1 bit x 10 pixels gives 4 bytes.
    const int64_t widthBytes = (int64_t{bitCount} * width + 31) / 32 * 4;
    const int64_t size = widthBytes * height;
    // Sizes are computed in 64 bits, so the check sees the true product before it is narrowed into
    // the int32 fields.
    if (size > INT32_MAX) throw EDIBError(Format("%s cannot be made", "DIB"));
    auto image = std::make_shared<TDIBSharedImage>();
    image->BitCount = bitCount;
    image->Width = width;
    image->Height = height;
    image->WidthBytes = static_cast<int32_t>(widthBytes);
    image->Size = static_cast<int32_t>(size);
    // 16- and 32-bit stores are marked as mask-based; all others as plain.
    image->Compression = bitCount == 16 || bitCount == 32 ? platform::DibCompressionBitFields
                                                          : platform::DibCompressionRgb;
    image->ColorTable = table;
    image->PixelFormat = format;
    image->DeviceBound = deviceBound;
    try {
      // Pixels start as zero bytes, and an allocation failure is reported with the same EDIBError
      // as an oversize request.
      image->Memory.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
      throw EDIBError(Format("%s cannot be made", "DIB"));
    }
    return image;
  }
};

namespace {

// Default-constructed TDIBs and Clear share this one static store; SetColorTable copies it rather
// than writing into it.
std::shared_ptr<TDIBSharedImage> EmptyImage() {
  static const auto empty = std::make_shared<TDIBSharedImage>();
  return empty;
}

bool ValidBitCount(int32_t bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
         bitCount == 32;
}

// Once the trailing zeros are shifted out, the mask is contiguous exactly when adding 1 carries
// through all its ones. Example: 0x03E0 becomes 0x1F, and 0x1F & 0x20 = 0; 0x5 gives 0x5 & 0x6 =
// 0x4, so it is rejected. A zero mask is rejected too.
bool Contiguous(uint32_t mask) {
  if (mask == 0) return false;
  while ((mask & 1) == 0) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

// 16-bit pixels accept only the 5-5-5 and 5-6-5 layouts, and 24-bit pixels only 8-8-8. 32-bit
// pixels accept any three non-empty, contiguous, pairwise disjoint masks.
bool ValidPixelFormat(int32_t bitCount, const TDIBPixelFormat& format) {
  switch (bitCount) {
    case 16:
      return format == PixelFormat555 || format == PixelFormat565;
    case 24:
      return format == PixelFormat888;
    case 32:
      return Contiguous(format.RedMask) && Contiguous(format.GreenMask) &&
             Contiguous(format.BlueMask) &&
             (format.RedMask & format.GreenMask) == 0 && (format.RedMask & format.BlueMask) == 0 &&
             (format.GreenMask & format.BlueMask) == 0;
    default:
      return true;  // masks mean nothing to indexed pixels
  }
}

// Finds the mask's lowest set bit and the length of its run. It then scales the 8-bit value to
// that many bits, dropping low bits or shifting left for runs over 8, and moves it into place.
// Example: 200 into the 5-6-5 green mask 0x07E0 gives shift 5 and 6 bits, then 200 >> 2 = 50 and
// 50 << 5 = 0x640.
uint32_t EncodeChannel(uint8_t value, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  int bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0) ++bits;
  const uint32_t v = bits <= 8 ? (uint32_t{value} >> (8 - bits)) : (uint32_t{value} << (bits - 8));
  return (v << shift) & mask;
}

// Squared distance over blue (low byte), green and red of 0x00RRGGBB entries. The strict < keeps
// the lowest index among equal distances, and zero entries returns index 0.
uint8_t NearestIndex(const std::array<uint32_t, 256>& table, int32_t entries, uint8_t b, uint8_t g,
                     uint8_t r) {
  int32_t best = 0;
  int32_t bestDistance = INT32_MAX;
  for (int32_t i = 0; i < entries; ++i) {
    const int32_t db = static_cast<int32_t>(table[i] & 0xFF) - b;
    const int32_t dg = static_cast<int32_t>((table[i] >> 8) & 0xFF) - g;
    const int32_t dr = static_cast<int32_t>((table[i] >> 16) & 0xFF) - r;
    const int32_t distance = db * db + dg * dg + dr * dr;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

// Writes one row of blue, green, red bytes in the store's depth.
void EncodeRow(const uint8_t* bgr, int32_t width, TDIBSharedImage& image, uint8_t* target) {
  // Indexed depths search only the first 2^BitCount table entries: 2, 16 or 256.
  const int32_t entries = image.BitCount <= 8 ? (1 << image.BitCount) : 0;
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
    switch (image.BitCount) {
      case 1:
      case 4:
      case 8: {
        const uint8_t index = NearestIndex(image.ColorTable, entries, b, g, r);
        const int32_t bit = x * image.BitCount;
        // Indexed pixels are packed from the high bits of each byte down. Example: 4 bits at x = 3
        // is bit 12, so byte 1 with shift 8 - 4 - 4 = 0, the low nibble. Only the pixel's own bits
        // change.
        const int shift = 8 - image.BitCount - bit % 8;
        uint8_t& byte = target[bit / 8];
        const uint8_t mask = static_cast<uint8_t>(((1 << image.BitCount) - 1) << shift);
        byte = static_cast<uint8_t>((byte & ~mask) | ((index << shift) & mask));
        break;
      }
      case 16:
      case 32: {
        // Channels are placed by the store's masks; 16-bit pixels are written low byte first.
        const uint32_t pixel = EncodeChannel(r, image.PixelFormat.RedMask) |
                               EncodeChannel(g, image.PixelFormat.GreenMask) |
                               EncodeChannel(b, image.PixelFormat.BlueMask);
        if (image.BitCount == 16) {
          target[2 * x] = static_cast<uint8_t>(pixel);
          target[2 * x + 1] = static_cast<uint8_t>(pixel >> 8);
        } else {
          std::memcpy(target + 4 * x, &pixel, 4);  // little endian
        }
        break;
      }
      case 24:
        target[3 * x] = b;
        target[3 * x + 1] = g;
        target[3 * x + 2] = r;
        break;
      default:
        break;
    }
  }
}

[[noreturn]] void InvalidDib() { throw platform::EPictureError("DIB is invalid"); }

}  // namespace

// The bitmap's canvas: before any drawing it makes the bitmap's store private (copy on
// write), and it follows the bitmap to every new store.
class TDIBCanvas final : public platform::Canvas {
 public:
  // The canvas starts over the store the owner holds now; Rebind repeats this whenever the owner
  // swaps stores.
  explicit TDIBCanvas(TDIB& owner) : Owner(owner) { Rebind(); }

  void Rebind() {
    // Both the view and the inner canvas are replaced, so drawing after a swap goes to the new
    // store.
    View = Owner.View();
    Inner = platform::MakeCanvas(View);
  }

  const PixelView& Target() const override { return View; }
  void StretchDraw(const PixelView& src, const TRect& srcRect, const TRect& dstRect,
                   platform::Scaling scaling) override {
    // MakePrivate must come first: when it copies the store it rebinds this canvas, replacing
    // Inner, so Inner is read only after it.
    Owner.MakePrivate();
    Inner->StretchDraw(src, srcRect, dstRect, scaling);
  }
  void FillRect(const TRect& rect, uint32_t colourBGR) override {
    Owner.MakePrivate();
    Inner->FillRect(rect, colourBGR);
  }
  void TextOut(int32_t x, int32_t y, std::string_view utf8) override {
    Owner.MakePrivate();
    Inner->TextOut(x, y, utf8);
  }
  void Flush() override { Inner->Flush(); }

 private:
  TDIB& Owner;
  PixelView View;
  std::unique_ptr<platform::Canvas> Inner;
};

TDIB::TDIB() : Image(EmptyImage()) {}

// The copy shares the store and the requested masks, but it has no canvas and starts with
// WantDeviceBound false.
TDIB::TDIB(const TDIB& other) : Image(other.Image), RequestedFormat(other.RequestedFormat) {}

// Self-assignment is skipped. Otherwise the store is taken through ReplaceImage, so this object's
// existing canvas follows it.
TDIB& TDIB::operator=(const TDIB& other) {
  if (this != &other) {
    RequestedFormat = other.RequestedFormat;
    ReplaceImage(other.Image);
  }
  return *this;
}

TDIB::~TDIB() = default;

int32_t TDIB::Width() const { return Image->Width; }
int32_t TDIB::Height() const { return Image->Height; }
bool TDIB::Empty() const { return Image->Size == 0; }
int32_t TDIB::BitCount() const { return Image->BitCount; }
int32_t TDIB::WidthBytes() const { return Image->WidthBytes; }
int32_t TDIB::Size() const { return Image->Size; }
// These are the masks asked for, which can differ from the store's until the next SetSize or
// SetBitCount.
TDIBPixelFormat TDIB::PixelFormat() const { return RequestedFormat; }
const std::array<uint32_t, 256>& TDIB::ColorTable() const { return Image->ColorTable; }
uint32_t TDIB::Compression() const { return Image->Compression; }
bool TDIB::DeviceBound() const { return Image->DeviceBound; }

void TDIB::ReplaceImage(std::shared_ptr<TDIBSharedImage> image) {
  Image = std::move(image);
  if (CanvasObject) CanvasObject->Rebind();
}

// A shared store is copied. A run-length store is copied even when unshared, and the copy is
// marked plain while its bytes are copied unchanged.
void TDIB::MakePrivate() {
  if (Empty()) return;
  const bool compressed = Image->Compression == platform::DibCompressionRle8 ||
                          Image->Compression == platform::DibCompressionRle4;
  if (Image.use_count() == 1 && !compressed) return;
  auto copy = std::make_shared<TDIBSharedImage>(*Image);
  if (compressed) copy->Compression = platform::DibCompressionRgb;
  ReplaceImage(std::move(copy));
}

void TDIB::FlushCanvas() const {
  if (CanvasObject) CanvasObject->Flush();
}

void TDIB::Clear() {
  // Comparing against the shared empty store avoids rebinding the canvas when the bitmap is
  // already empty.
  if (Image != EmptyImage()) ReplaceImage(EmptyImage());
}

// An empty bitmap grows to 8 bits with a height of at least 1; for example, SetWidth(10) on an
// empty bitmap calls SetSize(10, 1, 8).
void TDIB::SetWidth(int32_t value) {
  if (value <= 0)
    Clear();
  else if (Empty())
    SetSize(value, std::max(Height(), 1), 8);
  else
    SetSize(value, Height(), BitCount());
}

void TDIB::SetHeight(int32_t value) {
  if (value <= 0)
    Clear();
  else if (Empty())
    SetSize(std::max(Width(), 1), value, 8);
  else
    SetSize(Width(), value, BitCount());
}

// A new size makes a new zero-filled store. Pixels are not kept, only the colour table, and the
// requested masks become the store's.
void TDIB::SetSize(int32_t width, int32_t height, int32_t bitCount) {
  // Nothing happens when dimensions, depth and masks are all unchanged, so a repeated call keeps
  // the pixels.
  if (width == Width() && height == Height() && bitCount == BitCount() &&
      RequestedFormat == Image->PixelFormat)
    return;
  // Non-positive sizes clear before any validation, so SetSize(0, 5, 7) empties the bitmap without
  // an error.
  if (width <= 0 || height <= 0) {
    Clear();
    return;
  }
  if (!ValidBitCount(bitCount)) throw EDIBError(Format("Bitcount in invalid (%d)", bitCount));
  if (!ValidPixelFormat(bitCount, RequestedFormat)) throw EDIBError("PixelFormat in invalid");
  ReplaceImage(TDIBSharedImage::Make(width, height, bitCount, Image->ColorTable, RequestedFormat,
                                     WantDeviceBound));
}

// Unlike SetSize, this keeps the picture. Each row is decoded to blue, green and red, then
// re-encoded at the new depth; indexed depths take the nearest colour-table entry.
void TDIB::SetBitCount(int32_t value) {
  if (value <= 0) {
    Clear();
    return;
  }
  if (Empty()) {
    SetSize(std::max(Width(), 1), std::max(Height(), 1), value);
    return;
  }
  if (value == BitCount() && RequestedFormat == Image->PixelFormat) return;
  if (!ValidBitCount(value)) throw EDIBError(Format("Bitcount in invalid (%d)", value));
  if (!ValidPixelFormat(value, RequestedFormat)) throw EDIBError("PixelFormat in invalid");
  // The canvas is flushed before the old rows are decoded.
  FlushCanvas();
  auto converted = TDIBSharedImage::Make(Width(), Height(), value, Image->ColorTable,
                                         RequestedFormat, WantDeviceBound);
  std::vector<uint8_t> bgr(static_cast<size_t>(Width()) * 3);
  TDIBSharedImage& old = *Image;
  for (int32_t y = 0; y < Height(); ++y) {
    platform::DecodeDibRow(old.Row(y), old.BitCount, old.Width, old.ColorTable,
                           old.PixelFormat.RedMask, old.PixelFormat.GreenMask,
                           old.PixelFormat.BlueMask, bgr.data(), 3);
    EncodeRow(bgr.data(), Width(), *converted, converted->Row(y));
  }
  ReplaceImage(std::move(converted));
}

// An empty bitmap may hold the shared static store, so its table is changed in a copy rather than
// in place.
void TDIB::SetColorTable(const std::array<uint32_t, 256>& table) {
  if (Empty()) {
    auto copy = std::make_shared<TDIBSharedImage>(*Image);
    copy->ColorTable = table;
    ReplaceImage(std::move(copy));
    return;
  }
  MakePrivate();
  Image->ColorTable = table;
}

uint8_t* TDIB::ScanLine(int32_t y) {
  // The returned row is writable, so the store is made private before the pointer is taken; this
  // happens even when y then fails the range check.
  MakePrivate();
  if (y < 0 || y >= Height())
    throw EDIBError(Format("Index of the scanning line exceeded the range. (%d)", y));
  FlushCanvas();
  return Image->Row(y);
}

// No copy is made, so the pointer may lead into a store shared with other TDIB objects; this is
// why it is const.
const uint8_t* TDIB::ScanLineReadOnly(int32_t y) const {
  if (y < 0 || y >= Height())
    throw EDIBError(Format("Index of the scanning line exceeded the range. (%d)", y));
  FlushCanvas();
  return Image->Row(y);
}

// WantDeviceBound is set so that later stores are made bound too. A shared store is copied before
// its flag changes, so other sharers keep theirs. Image is assigned directly because no canvas
// exists yet to rebind.
platform::Canvas& TDIB::Canvas() {
  if (!CanvasObject) {
    WantDeviceBound = true;
    if (!Empty() && !Image->DeviceBound) {
      if (Image.use_count() == 1) {
        Image->DeviceBound = true;
      } else {
        auto bound = std::make_shared<TDIBSharedImage>(*Image);
        bound->DeviceBound = true;
        Image = std::move(bound);
      }
    }
    CanvasObject = std::make_unique<TDIBCanvas>(*this);
  }
  return *CanvasObject;
}

PixelView TDIB::View() const {
  PixelView view;
  if (Empty()) return view;
  // Only 24-bit pixels, and 32-bit pixels with 8-8-8 masks, can be viewed directly; other depths
  // give an empty view.
  if (BitCount() != 24 && !(BitCount() == 32 && Image->PixelFormat == PixelFormat888)) return view;
  view.Row0 = Image->TopRow();
  // The negative step walks up through memory, from the top row at the highest address.
  view.Step = Image->Step();
  view.Width = Width();
  view.Height = Height();
  view.Format = BitCount() == 24 ? platform::PixelFormat::Bgr24 : platform::PixelFormat::Bgrx32;
  return view;
}

void TDIB::Draw(platform::Canvas& canvas, const TRect& rect) const {
  if (Empty()) return;
  FlushCanvas();
  const TRect whole{0, 0, Width(), Height()};
  if (const PixelView view = View(); !view.Empty()) {
    canvas.StretchDraw(view, whole, rect, platform::Scaling::ColourOnColour);
    return;
  }
  // Other depths draw through a temporary copy converted to 24 bits. The masks are set to 8-8-8
  // first because SetBitCount rejects a 24-bit depth under any other requested masks. The
  // conversion gives the copy a new store, so this bitmap is left unchanged.
  TDIB truecolour(*this);
  truecolour.SetPixelFormat(PixelFormat888);
  truecolour.SetBitCount(24);
  canvas.StretchDraw(truecolour.View(), whole, rect, platform::Scaling::ColourOnColour);
}

void TDIB::FillBytes(uint8_t value) {
  if (Empty()) return;
  MakePrivate();
  FlushCanvas();
  // Size covers the row padding too, so every byte of the store is set.
  std::memset(Image->Memory.data(), value, static_cast<size_t>(Size()));
}

void TDIB::Blend(const TDIB& source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sourceX,
                 int32_t sourceY, int32_t weight, int32_t keyColour) {
  if (Empty() || source.Empty()) return;
  if (BitCount() != 24 || source.BitCount() != 24)
    throw EDIBError("Blend needs two 24-bit bitmaps");
  // Rows and columns are both clipped to the two bitmaps, so that no call can touch memory
  // outside them.
  int64_t dx = x, dy = y, sx = sourceX, sy = sourceY, cols = w, rows = h;
  // A negative offset shrinks the count and moves the other side by the same amount. Example: x =
  // -5, w = 20 and sourceX = 0 give dx = 0, sx = 5 and cols = 15, before the two widths limit cols
  // further.
  if (dx < 0) { cols += dx; sx -= dx; dx = 0; }
  if (sx < 0) { cols += sx; dx -= sx; sx = 0; }
  if (dy < 0) { rows += dy; sy -= dy; dy = 0; }
  if (sy < 0) { rows += sy; dy -= sy; sy = 0; }
  cols = std::min({cols, int64_t{Width()} - dx, int64_t{source.Width()} - sx});
  rows = std::min({rows, int64_t{Height()} - dy, int64_t{source.Height()} - sy});
  if (cols <= 0 || rows <= 0) return;

  // Both values are reinterpreted as unsigned: a negative keyColour becomes a value above
  // 0xFFFFFF, which no pixel matches.
  const uint32_t a = static_cast<uint32_t>(weight);
  const uint32_t key = static_cast<uint32_t>(keyColour);
  for (int64_t i = 0; i < rows; ++i) {
    // ScanLine can copy a shared store only on the first row, since the store is private
    // afterwards; source rows are read without copying.
    uint8_t* d = ScanLine(static_cast<int32_t>(dy + i)) + dx * 3;
    const uint8_t* s = source.ScanLineReadOnly(static_cast<int32_t>(sy + i)) + sx * 3;
    BlendRow24(d, s, static_cast<size_t>(cols), a, key);
  }
}

void TDIB::Mirror(TMirrorAxes axes) {
  // TMirrorAxes::None, or any value outside the enumerators, flips nothing.
  const bool horizontal = axes == TMirrorAxes::Horizontal || axes == TMirrorAxes::Both;
  const bool vertical = axes == TMirrorAxes::Vertical || axes == TMirrorAxes::Both;
  if (Empty() || (!horizontal && !vertical)) return;
  MakePrivate();
  FlushCanvas();
  const int32_t height = Height();
  const size_t rowBytes = static_cast<size_t>(WidthBytes());
  if (horizontal) {
    const int32_t bits = BitCount();
    const int32_t width = Width();
    std::vector<uint8_t> indices(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = Image->Row(y);
      // Whole-byte pixels are swapped as byte groups, moving from both ends toward the middle.
      if (bits >= 8) {
        const int32_t bytes = bits / 8;
        for (int32_t l = 0, r = width - 1; l < r; ++l, --r)
          std::swap_ranges(row + l * bytes, row + (l + 1) * bytes, row + r * bytes);
      } else {
        // Sub-byte pixels are first read into indices and then written back in reverse order, so
        // no pixel is overwritten before it is read. Padding bits after the last pixel keep their
        // values.
        const int32_t perByte = 8 / bits;
        const uint8_t mask = static_cast<uint8_t>((1 << bits) - 1);
        for (int32_t px = 0; px < width; ++px)
          indices[px] = (row[px / perByte] >> (8 - bits - (px % perByte) * bits)) & mask;
        for (int32_t px = 0; px < width; ++px) {
          const int shift = 8 - bits - (px % perByte) * bits;
          uint8_t& byte = row[px / perByte];
          byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (indices[width - 1 - px] << shift));
        }
      }
    }
  }
  if (vertical) {
    std::vector<uint8_t> buffer(rowBytes);
    // Rows are swapped through a buffer, including their padding; for an odd height the middle row
    // stays put.
    for (int32_t y = 0; y < height / 2; ++y) {
      uint8_t* top = Image->Row(y);
      uint8_t* bottom = Image->Row(height - 1 - y);
      std::memcpy(buffer.data(), top, rowBytes);
      std::memcpy(top, bottom, rowBytes);
      std::memcpy(bottom, buffer.data(), rowBytes);
    }
  }
}

void TDIB::LoadFromStream(std::istream& stream, platform::DibHeaders headers) {
  uint8_t fileHeader[14];
  stream.read(reinterpret_cast<char*>(fileHeader), sizeof fileHeader);
  const std::streamsize got = stream.gcount();
  // A stream with no bytes left leaves the bitmap as it was.
  if (got == 0) return;
  if (got < 14 || fileHeader[0] != 'B' || fileHeader[1] != 'M') InvalidDib();
  const uint32_t bitsOffset = platform::ReadU32(fileHeader + 10);

  // Nothing valid is longer than the largest picture at 4 bytes per pixel (run-length data
  // included); reading stops there whatever the stream holds.
  constexpr size_t limit = static_cast<size_t>(platform::MaxPicturePixels) * 4 + (1u << 20);
  std::vector<uint8_t> data;
  constexpr size_t chunk = 1u << 20;
  // Data is read in 1 MiB steps, each resized down to what was actually read, so a short stream
  // costs little more memory than it holds.
  while (data.size() < limit && stream) {
    const size_t old = data.size();
    data.resize(old + std::min(chunk, limit - old));
    stream.read(reinterpret_cast<char*>(data.data() + old), static_cast<std::streamsize>(data.size() - old));
    data.resize(old + static_cast<size_t>(stream.gcount()));
  }

  platform::DibOptions options;
  options.Headers = headers;
  // The header's offset counts from the file's start, but data begins after those 14 bytes. An
  // offset below 14 leaves the reader's default.
  if (bitsOffset >= 14) options.BitsOffset = bitsOffset - 14;
  LoadFromDibImage(platform::ReadDib(data.data(), data.size(), options));
}

void TDIB::LoadFromDibImage(const DibImage& image) {
  TDIBPixelFormat format = PixelFormat888;
  if (image.BitCount == 16 || image.BitCount == 32)
    format = {image.RedMask, image.GreenMask, image.BlueMask};
  // Masks are taken only from 16- and 32-bit images; other depths keep 8-8-8, which
  // ValidPixelFormat accepts for them.
  if (!ValidPixelFormat(image.BitCount, format)) InvalidDib();
  auto store = TDIBSharedImage::Make(image.Width, image.Height, image.BitCount, image.Colours,
                                     format, WantDeviceBound);
  // The reader's row length must equal the one computed here, because rows are copied with this
  // stride.
  if (store->WidthBytes != image.WidthBytes) InvalidDib();
  // The reader's compression code is kept, so a run-length image stays marked that way until
  // MakePrivate copies it.
  store->Compression = image.Compression;
  for (int32_t y = 0; y < image.Height; ++y)
    std::memcpy(store->Row(y), image.Row(y), static_cast<size_t>(image.WidthBytes));
  // Every failure above throws before this point, so the bitmap changes only after the whole image
  // is copied; the requested masks then match the new store.
  RequestedFormat = format;
  ReplaceImage(std::move(store));
}
