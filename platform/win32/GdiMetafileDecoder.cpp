#include "platform/win32/GdiMetafileDecoder.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "platform/MetafileLayout.h"
#include "platform/win32/GdiDibSection.h"

namespace platform {
namespace {

// A record's fields, read little-endian; a field outside the record damages the file.
struct Fields {
  const uint8_t* Data;
  size_t Size;
  const char* Error;
  void Need(size_t at, size_t length) const {
    if (at > Size || length > Size - at) throw EPictureError(Error);
  }
  uint32_t U16(size_t at) const {
    Need(at, 2);
    return uint32_t(Data[at] | Data[at + 1] << 8);
  }
  int32_t I16(size_t at) const { return int16_t(U16(at)); }
  uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  int32_t I32(size_t at) const { return int32_t(U32(at)); }
};

// What a record may cover, in logical units, before the device context maps it.
struct Reach {
  std::vector<POINT> Points;  // its corners and points
  bool Stroked = false;       // the pen widens it
  bool Whole = false;         // it may cover the whole picture (fills by seed or region)
  int32_t TextLength = -1;    // text of this many characters drawn at the first point
};

// GDI's work grows with the area a shape reaches, also where it lies outside the picture
// (a hostile file may throw shapes far beyond a thin picture, or repeat full-picture fills
// millions of times). Every drawing record is charged that area in picture pixels, mapped by
// the device context as it stands when the record is played, and a file that would spend
// more than a few seconds of drawing is refused before the record that crosses the line.
class WorkMeter {
 public:
  WorkMeter(HDC dc, int32_t width, int32_t height) : Dc(dc), PictureArea(double(width) * height) {}

  void Charge(const Reach& reach) {
    double area = 0;
    if (reach.Whole) {
      area = PictureArea;
    } else if (!reach.Points.empty()) {
      std::vector<POINT> points = reach.Points;
      LPtoDP(Dc, points.data(), int(points.size()));
      double left = points[0].x, right = left, top = points[0].y, bottom = top;
      for (const POINT& p : points) {
        left = std::min<double>(left, p.x), right = std::max<double>(right, p.x);
        top = std::min<double>(top, p.y), bottom = std::max<double>(bottom, p.y);
      }
      double margin = 2;
      if (reach.Stroked) margin += 2 * Scaled(PenWidth());
      if (reach.TextLength >= 0) {
        // A box around the anchor wide enough for the text in any alignment and rotation.
        const double pixels = std::clamp(Scaled(FontHeight()), 1.0, 4096.0);
        margin += (reach.TextLength + 2) * pixels;
      }
      area = (right - left + 2 * margin) * (bottom - top + 2 * margin);
    }
    Spent += std::min(area, MaxPixelWork) + 1;
    if (Spent > MaxPixelWork) throw EPictureError("Metafile is too complex");
  }

 private:
  // A length in logical units as picture pixels along x.
  double Scaled(double logical) const {
    POINT ends[2] = {{0, 0}, {LONG(std::min(logical, 1e9)), 0}};
    LPtoDP(Dc, ends, 2);
    return std::hypot(double(ends[1].x - ends[0].x), double(ends[1].y - ends[0].y));
  }

  double PenWidth() const {
    HGDIOBJ pen = GetCurrentObject(Dc, OBJ_PEN);
    const int size = GetObjectW(pen, 0, nullptr);
    if (size == int(sizeof(LOGPEN))) {
      LOGPEN plain{};
      return GetObjectW(pen, size, &plain) > 0 ? plain.lopnWidth.x : 0;
    }
    // An extended pen: its style entries may follow the record.
    if (size < int(sizeof(EXTLOGPEN)) || size > 65536) return 0;
    std::vector<uint8_t> bytes(size_t(size), 0);
    if (GetObjectW(pen, size, bytes.data()) == 0) return 0;
    EXTLOGPEN extended;
    std::memcpy(&extended, bytes.data(), sizeof(extended));
    return extended.elpWidth;
  }

  double FontHeight() const {
    LOGFONTW font{};
    if (GetObjectW(GetCurrentObject(Dc, OBJ_FONT), sizeof(font), &font) == 0 || font.lfHeight == 0) return 16;
    return std::abs(font.lfHeight);
  }

  static constexpr double MaxPixelWork = 2.0e9;
  HDC Dc;
  double PictureArea;
  double Spent = 0;
};

POINT Point(int32_t x, int32_t y) { return POINT{LONG(x), LONG(y)}; }

POINT CurrentPosition(HDC dc) {
  POINT p{};
  GetCurrentPositionEx(dc, &p);
  return p;
}

// Windows metafile records keep their fields as 16-bit words after a 6-byte record header,
// points as (y, x) pairs from the end backwards and rectangles as bottom, right, top, left.
std::optional<Reach> WmfReach(HDC dc, uint16_t function, const Fields& r) {
  auto word = [&](size_t i) { return r.I16(6 + 2 * i); };
  auto box = [&](size_t first) {  // bottom, right, top, left
    return std::vector<POINT>{Point(word(first + 3), word(first + 2)), Point(word(first + 1), word(first))};
  };
  auto points = [&](size_t at, size_t count) {  // (x, y) pairs
    r.Need(at, count * 4);
    std::vector<POINT> result(count);
    for (size_t i = 0; i < count; ++i) result[i] = Point(r.I16(at + 4 * i), r.I16(at + 4 * i + 2));
    return result;
  };
  auto sized = [&](size_t first) {  // height, width, y, x
    const int32_t x = word(first + 3), y = word(first + 2);
    return std::vector<POINT>{Point(x, y), Point(x + word(first + 1), y + word(first))};
  };
  switch (function) {
    case 0x0213:  // line to
      return Reach{{CurrentPosition(dc), Point(word(1), word(0))}, true};
    case 0x041B: case 0x0418:  // rectangle, ellipse
      return Reach{box(0), true};
    case 0x061C:  // round rectangle
      return Reach{box(2), true};
    case 0x0817: case 0x081A: case 0x0830:  // arc, pie, chord
      return Reach{box(4), true};
    case 0x0324: case 0x0325:  // polygon, polyline
      return Reach{points(8, size_t(r.U16(6))), true};
    case 0x0538: {  // polygons
      const size_t count = r.U16(6);
      size_t total = 0;
      for (size_t i = 0; i < count; ++i) total += r.U16(8 + 2 * i);
      return Reach{points(8 + 2 * count, total), true};
    }
    case 0x061D:  // pattern fill: rop, height, width, y, x
      return Reach{sized(2)};
    case 0x041F:  // pixel: colour, y, x
      return Reach{{Point(word(3), word(2))}};
    case 0x0F43:  // stretched bitmap: rop, colour use, source h, w, y, x, target h, w, y, x
      return Reach{sized(7)};
    case 0x0B41: case 0x0B23:  // stretched copies: rop, source h, w, y, x, target h, w, y, x
      return Reach{sized(6)};
    case 0x0940: case 0x0922:  // copies: rop, source y, x, height, width, target y, x
      return Reach{{Point(word(5), word(4)), Point(word(5) + word(3), word(4) + word(2))}};
    case 0x0D33:  // bitmap to device: colour use, scans, start, source y, x, height, width, y, x
      return Reach{sized(5)};
    case 0x0521: {  // text: length, string (padded to words), y, x
      const size_t length = r.U16(6);
      const size_t at = 8 + (length + 1) / 2 * 2;
      Reach reach{{Point(r.I16(at + 2), r.I16(at))}};
      reach.TextLength = int32_t(length);
      return reach;
    }
    case 0x0A32: {  // text with options: y, x, length, options, [rectangle], string
      Reach reach{{Point(word(1), word(0))}};
      reach.TextLength = int32_t(r.U16(10));
      return reach;
    }
    case 0x0419: case 0x0548: case 0x0228: case 0x0429: case 0x0128: case 0x012B:
      return Reach{{}, false, true};  // flood fills and region paints
    default:
      return std::nullopt;  // no drawing of its own
  }
}

// Enhanced metafile records keep 32-bit fields after an 8-byte record header.
std::optional<Reach> EmfReach(HDC dc, uint32_t type, const Fields& r) {
  auto rect = [&](size_t at) {  // left, top, right, bottom
    return std::vector<POINT>{Point(r.I32(at), r.I32(at + 4)), Point(r.I32(at + 8), r.I32(at + 12))};
  };
  auto sized = [&](size_t at, size_t sizeAt) {  // x, y ... width, height
    const int32_t x = r.I32(at), y = r.I32(at + 4);
    return std::vector<POINT>{Point(x, y), Point(x + r.I32(sizeAt), y + r.I32(sizeAt + 4))};
  };
  auto points = [&](size_t at, size_t count, bool small) {
    const size_t step = small ? 4 : 8;
    r.Need(at, count * step);
    std::vector<POINT> result(count);
    for (size_t i = 0; i < count; ++i)
      result[i] = small ? Point(r.I16(at + step * i), r.I16(at + step * i + 2))
                        : Point(r.I32(at + step * i), r.I32(at + step * i + 4));
    return result;
  };
  auto withCurrent = [&](std::vector<POINT> list) {
    list.push_back(CurrentPosition(dc));
    return list;
  };
  switch (type) {
    case 2: case 3: case 4: case 85: case 86: case 87:  // bezier, polygon, polyline
      return Reach{points(28, r.U32(24), type > 80), true};
    case 5: case 6: case 88: case 89:  // bezier to, polyline to
      return Reach{withCurrent(points(28, r.U32(24), type > 80)), true};
    case 7: case 8: case 90: case 91: {  // polylines, polygons
      const size_t count = r.U32(24);
      r.Need(32, count * 4);
      size_t total = 0;
      for (size_t i = 0; i < count; ++i) total += r.U32(32 + 4 * i);
      if (total != r.U32(28)) throw EPictureError(EmfInvalid);
      return Reach{points(32 + 4 * count, total, type > 80), true};
    }
    case 42: case 43: case 44: case 45: case 46: case 47:  // ellipse .. pie
      return Reach{rect(8), true};
    case 55:  // arc to
      return Reach{withCurrent(rect(8)), true};
    case 54:  // line to
      return Reach{withCurrent({Point(r.I32(8), r.I32(12))}), true};
    case 15:  // pixel
      return Reach{{Point(r.I32(8), r.I32(12))}};
    case 76: case 77:  // bit-block copies: target x, y, width, height
      return Reach{sized(24, 32)};
    case 80:  // bitmap to device: target x, y, ..., source width, height
      return Reach{sized(24, 40)};
    case 81:  // stretched bitmap: target x, y, ..., target width, height
      return Reach{sized(24, 72)};
    case 83: case 84: {  // text: reference point and length
      Reach reach{{Point(r.I32(36), r.I32(40))}};
      reach.TextLength = int32_t(std::min<uint32_t>(r.U32(44), 1u << 20));
      return reach;
    }
    case 62: case 63: case 64: {  // fill, fill and stroke, stroke the path
      const int count = GetPath(dc, nullptr, nullptr, 0);
      Reach reach{std::vector<POINT>(size_t(std::max(count, 0))), type != 62};
      std::vector<BYTE> kinds(reach.Points.size());
      if (count > 0) GetPath(dc, reach.Points.data(), kinds.data(), count);
      return reach;
    }
    case 53: case 71: case 72: case 73: case 74: case 78: case 79: case 92: case 96: case 108:
    case 114: case 116: case 118:
      return Reach{{}, false, true};  // seed fills, regions and the rarer copies and shapes
    default:
      return std::nullopt;
  }
}

// The state of one playback, reached from GDI's record callbacks. A failure is kept here and
// raised once GDI has returned: exceptions must not cross GDI's own frames.
struct Playback {
  WorkMeter Meter;
  std::exception_ptr Failure;

  template <typename Play>
  int Record(Play&& play) {
    try {
      play();
      return 1;
    } catch (...) {
      Failure = std::current_exception();
      return 0;  // stops the enumeration
    }
  }
};

int CALLBACK PlayWmf(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM context) {
  auto& playback = *reinterpret_cast<Playback*>(context);
  return playback.Record([&] {
    const Fields fields{reinterpret_cast<const uint8_t*>(record), size_t(record->rdSize) * 2, WmfInvalid};
    if (auto reach = WmfReach(dc, record->rdFunction, fields)) playback.Meter.Charge(*reach);
    PlayMetaFileRecord(dc, table, record, UINT(objects));
  });
}

int CALLBACK PlayEmf(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objects, LPARAM context) {
  auto& playback = *reinterpret_cast<Playback*>(context);
  return playback.Record([&] {
    const Fields fields{reinterpret_cast<const uint8_t*>(record), record->nSize, EmfInvalid};
    if (auto reach = EmfReach(dc, record->iType, fields)) playback.Meter.Charge(*reach);
    PlayEnhMetaFileRecord(dc, table, record, UINT(objects));
  });
}

// Every record lies inside the file and an end record closes it; GDI is handed nothing
// else.
template <typename RecordAt>
void CheckRecords(const uint8_t* data, size_t size, size_t first, RecordAt recordAt) {
  for (size_t at = first;;) {
    const MetafileRecord record = recordAt(data, size, at);
    if (record.End) return;
    at += record.Size;
  }
}

// The played picture as opaque Bgrx32.
PixelBuffer Picture(GdiDibSection& surface) {
  PixelBuffer pixels = PixelBuffer::Make(surface.Width(), surface.Height(), PixelFormat::Bgrx32);
  for (int32_t y = 0; y < pixels.Height; ++y) {
    uint8_t* to = pixels.Row(y);
    std::copy_n(surface.Row(y), size_t(pixels.Width) * 4, to);
    for (int32_t x = 0; x < pixels.Width; ++x) to[4 * x + 3] = 0xFF;
  }
  return pixels;
}

}  // namespace

PixelBuffer GdiMetafileDecoder::DecodeWmf(const uint8_t* data, size_t size) const {
  const WmfLayout layout = ReadWmfLayout(data, size);
  CheckRecords(data, size, layout.Records, WmfRecordAt);
  HMETAFILE metafile = SetMetaFileBitsEx(UINT(size - layout.Bits), data + layout.Bits);
  if (metafile == nullptr) throw EPictureError(WmfInvalid);
  GdiDibSection surface(layout.Width, layout.Height);
  HDC dc = surface.Dc();
  PatBlt(dc, 0, 0, layout.Width, layout.Height, WHITENESS);
  // The picture's own frame maps onto the whole picture, as when a metafile is drawn into a
  // rectangle; the records' window settings refine it.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, int(layout.FrameLeft), int(layout.FrameTop), nullptr);
  SetWindowExtEx(dc, int(layout.FrameWidth), int(layout.FrameHeight), nullptr);
  SetViewportExtEx(dc, layout.Width, layout.Height, nullptr);
  Playback playback{WorkMeter(dc, layout.Width, layout.Height), nullptr};
  EnumMetaFile(dc, metafile, PlayWmf, reinterpret_cast<LPARAM>(&playback));
  DeleteMetaFile(metafile);
  if (playback.Failure) std::rethrow_exception(playback.Failure);
  return Picture(surface);
}

PixelBuffer GdiMetafileDecoder::DecodeEmf(const uint8_t* data, size_t size) const {
  const EmfLayout layout = ReadEmfLayout(data, size);
  CheckRecords(data, size, layout.Records, EmfRecordAt);
  HENHMETAFILE metafile = SetEnhMetaFileBits(UINT(size), data);
  if (metafile == nullptr) throw EPictureError(EmfInvalid);
  GdiDibSection surface(layout.Width, layout.Height);
  HDC dc = surface.Dc();
  PatBlt(dc, 0, 0, layout.Width, layout.Height, WHITENESS);
  Playback playback{WorkMeter(dc, layout.Width, layout.Height), nullptr};
  // GDI maps the picture's frame onto this rectangle: reference device pixels become picture
  // pixels, shifted so that the frame starts at the picture's corner.
  const RECT picture{0, 0, layout.Width, layout.Height};
  EnumEnhMetaFile(dc, metafile, PlayEmf, &playback, &picture);
  DeleteEnhMetaFile(metafile);
  if (playback.Failure) std::rethrow_exception(playback.Failure);
  return Picture(surface);
}

}  // namespace platform
