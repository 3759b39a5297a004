/*
 * Builds small picture files in memory for the loader tests. JPEG and PNG files go through the
 * libjpeg and libpng encoders, while metafiles and icons are written field by field with
 * little-endian helpers. Each layout struct holds what a test varies, with defaults for the rest.
 * Wmf and Emf gather records through chained Record and Raw calls, and Build wraps them in a
 * header and an optional end record.
 */
#pragma once
// Tiny picture files made by the tests themselves: JPEG and PNG through the libraries'
// encoders, and metafiles and icons byte by byte.
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

struct Rgb {
  uint8_t R, G, B;
};

struct JpegLayout {
  int Width = 8;
  int Height = 8;
  bool Grey = false;
  bool Progressive = false;
  bool Cmyk = false;  // four components, stored inverted as Adobe's files do: 255 - ink
  uint8_t Ink[4] = {0, 0, 0, 0};
  int Quality = 95;
  // Read for every pixel except in CMYK files, which take Ink everywhere; grey files use only G.
  std::function<Rgb(int x, int y)> Colour = [](int, int) { return Rgb{200, 30, 40}; };
};

inline Bytes EncodeJpeg(const JpegLayout& layout) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates buffer and sets size by the time compression finishes; the bytes are copied
  // out and the buffer freed below.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = layout.Width;
  info.image_height = layout.Height;
  info.input_components = layout.Cmyk ? 4 : layout.Grey ? 1 : 3;
  info.in_color_space = layout.Cmyk ? JCS_CMYK : layout.Grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the colour space, so in_color_space has to be set before this call.
  jpeg_set_defaults(&info);
  // TRUE keeps the quantisation tables within baseline limits.
  jpeg_set_quality(&info, layout.Quality, TRUE);
  if (layout.Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // One scanline of input_components bytes per pixel, reused for every row.
  std::vector<uint8_t> row(static_cast<size_t>(layout.Width) * info.input_components);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < layout.Width; ++x) {
      const Rgb c = layout.Colour(x, y);
      if (layout.Cmyk) {
        for (int k = 0; k < 4; ++k) row[4 * x + k] = uint8_t(255 - layout.Ink[k]);
      } else if (layout.Grey) {
        row[x] = c.G;
      } else {
        row[3 * x] = c.R;
        row[3 * x + 1] = c.G;
        row[3 * x + 2] = c.B;
      }
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

struct PngLayout {
  int Width = 2;
  int Height = 2;
  int ColourType = PNG_COLOR_TYPE_RGB;
  int BitDepth = 8;
  bool Interlaced = false;
  // Written as PLTE only when not empty.
  std::vector<png_color> Palette;
  std::vector<uint8_t> Transparency;  // tRNS: palette alphas
  std::vector<uint8_t> Raw;           // rows exactly as libpng expects them, top row first
};

inline Bytes EncodePng(const PngLayout& layout) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  // The write callback appends to out through the io pointer; no flush callback is given.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* target = static_cast<Bytes*>(png_get_io_ptr(p));
        target->insert(target->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, layout.Width, layout.Height, layout.BitDepth, layout.ColourType,
               layout.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!layout.Palette.empty())
    png_set_PLTE(png, info, layout.Palette.data(), static_cast<int>(layout.Palette.size()));
  if (!layout.Transparency.empty())
    png_set_tRNS(png, info, layout.Transparency.data(), static_cast<int>(layout.Transparency.size()),
                 nullptr);
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // Raw must hold exactly rowBytes for each row: 2 x 2 RGB at 8 bits is 6 bytes a row, 12 in all.
  if (layout.Raw.size() != rowBytes * layout.Height) throw std::logic_error("PNG rows of the wrong size");
  std::vector<png_bytep> rows(layout.Height);
  for (int y = 0; y < layout.Height; ++y)
    rows[y] = const_cast<png_bytep>(layout.Raw.data() + rowBytes * y);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A solid RGB PNG.
inline Bytes SolidPng(int width, int height, Rgb colour) {
  PngLayout layout;
  layout.Width = width;
  layout.Height = height;
  for (int i = 0; i < width * height; ++i) {
    layout.Raw.push_back(colour.R);
    layout.Raw.push_back(colour.G);
    layout.Raw.push_back(colour.B);
  }
  return EncodePng(layout);
}

// Little-endian, low byte first.
inline void Put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites four bytes at at, for fields known only after the rest is written.
inline void Set32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}
// R goes in the low byte and B in bits 16 to 23: {1, 2, 3} gives 0x030201.
inline uint32_t ColourRef(Rgb c) { return c.R | (c.G << 8) | (uint32_t(c.B) << 16); }

// A Windows metafile: records of 16-bit words after an optional placeable header.
class Wmf {
 public:
  // The size field counts 16-bit words: two for itself, one for the function and one per
  // parameter, so two parameters give 5.
  Wmf& Record(uint16_t function, const std::vector<int16_t>& words) {
    Put32(Records, 3 + static_cast<uint32_t>(words.size()));
    Put16(Records, function);
    for (int16_t w : words) Put16(Records, uint16_t(w));
    return *this;
  }
  Wmf& Raw(uint16_t function, const Bytes& parameters) {
    // Parameters are raw bytes; with an odd count, the size leaves out the last byte.
    Put32(Records, 3 + static_cast<uint32_t>(parameters.size() / 2));
    Put16(Records, function);
    Records.insert(Records.end(), parameters.begin(), parameters.end());
    return *this;
  }
  // The placeable header: bounding box and units per inch.
  Bytes Build(bool placeable, int16_t left, int16_t top, int16_t right, int16_t bottom,
              uint16_t unitsPerInch, uint16_t objects = 4, bool withEnd = true) const {
    Bytes out;
    // The placeable header comes first; the coordinates are written as 16-bit two's complement.
    if (placeable) {
      Put32(out, 0x9AC6CDD7u);
      Put16(out, 0);
      Put16(out, uint16_t(left));
      Put16(out, uint16_t(top));
      Put16(out, uint16_t(right));
      Put16(out, uint16_t(bottom));
      Put16(out, unitsPerInch);
      Put32(out, 0);
      Put16(out, 0);  // checksum, not checked
    }
    // The standard header follows, 18 bytes in all; the fields written as 0 are not computed from
    // the records.
    Put16(out, 1);
    Put16(out, 9);
    Put16(out, 0x0300);
    Put32(out, 0);
    Put16(out, objects);
    Put32(out, 0);
    Put16(out, 0);
    out.insert(out.end(), Records.begin(), Records.end());
    // withEnd false leaves out the closing record of three words with function 0.
    if (withEnd) {
      Put32(out, 3);
      Put16(out, 0);
    }
    return out;
  }
  Bytes Records;
};

// An enhanced metafile: a header record, then records of 32-bit values.
class Emf {
 public:
  Emf& Record(uint32_t type, const std::vector<int32_t>& values) {
    Put32(Records, type);
    // Size in bytes: 8 for type and size, plus 4 per value.
    Put32(Records, 8 + 4 * static_cast<uint32_t>(values.size()));
    for (int32_t v : values) Put32(Records, uint32_t(v));
    return *this;
  }
  Emf& Raw(uint32_t type, const Bytes& body) {
    Put32(Records, type);
    Put32(Records, 8 + static_cast<uint32_t>(body.size()));
    Records.insert(Records.end(), body.begin(), body.end());
    return *this;
  }
  // frame in hundredths of a millimetre; reference device in pixels and millimetres.
  Bytes Build(int32_t frameRight, int32_t frameBottom, int32_t devicePixels = 1000,
              int32_t deviceMillimetres = 250, uint16_t handles = 8, bool withEnd = true) const {
    Bytes out;
    Put32(out, 1);
    // The header record's size, 88, matches the bytes written before the records.
    Put32(out, 88);
    for (int32_t v : {0, 0, 0, 0}) Put32(out, uint32_t(v));  // bounds
    // The frame runs from (0, 0) to frameRight, frameBottom.
    for (int32_t v : {0, 0, frameRight, frameBottom}) Put32(out, uint32_t(v));
    Put32(out, 0x464D4520u);
    Put32(out, 0x10000);
    Put32(out, 0);  // total size, filled below
    Put32(out, 0);  // record count
    Put16(out, handles);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // The reference device is square, with the same pixels and millimetres on both axes: by
    // default 1000 px over 250 mm.
    Put32(out, uint32_t(devicePixels));
    Put32(out, uint32_t(devicePixels));
    Put32(out, uint32_t(deviceMillimetres));
    Put32(out, uint32_t(deviceMillimetres));
    out.insert(out.end(), Records.begin(), Records.end());
    // Unless withEnd is false, a 20-byte record of type 14 closes the file.
    if (withEnd) {
      Put32(out, 14);
      Put32(out, 20);
      Put32(out, 0);
      Put32(out, 16);
      Put32(out, 20);
    }
    // Offset 48 is the total-size field: it follows 8 bytes of type and size, 16 of bounds, 16 of
    // frame and two 4-byte fields.
    Set32(out, 48, uint32_t(out.size()));
    return out;
  }
  Bytes Records;
};

// An icon file from whole images (each a PNG file or a bitmap with its mask); sizes as
// stated in the directory.
struct IconImage {
  // Width and height are written to the directory as given; Data is written unchanged.
  uint8_t Width, Height;
  uint16_t BitCount;
  Bytes Data;
};

inline Bytes MakeIcon(const std::vector<IconImage>& images) {
  Bytes out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, uint16_t(images.size()));
  // Images start after the 6-byte header and 16 bytes of directory per image: two images of 100
  // and 200 bytes go at 38 and 138.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const IconImage& image : images) {
    out.push_back(image.Width);
    out.push_back(image.Height);
    // The colour count and reserved bytes are 0, and planes is 1.
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, image.BitCount);
    Put32(out, uint32_t(image.Data.size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(image.Data.size());
  }
  for (const IconImage& image : images) out.insert(out.end(), image.Data.begin(), image.Data.end());
  return out;
}

// A bitmap-coded icon image of one colour at 24 bits, with a mask whose set bits are given
// by masked(x, y) (top row is y = 0).
inline Bytes IconBitmap(int size, Rgb colour, const std::function<bool(int, int)>& masked) {
  Bytes out;
  Put32(out, 40);
  Put32(out, uint32_t(size));
  // The height is doubled to cover the colour rows plus the mask rows.
  Put32(out, uint32_t(size * 2));
  Put16(out, 1);
  Put16(out, 24);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  // Colour rows pad to 4 bytes: size 5 gives 15 bytes and a stride of 16. Every colour row is the
  // same, so their stored order does not matter.
  const int stride = (size * 3 + 3) / 4 * 4;
  for (int stored = 0; stored < size; ++stored) {
    Bytes row(stride, 0);
    for (int x = 0; x < size; ++x) {
      row[3 * x] = colour.B;
      row[3 * x + 1] = colour.G;
      row[3 * x + 2] = colour.R;
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  // Mask rows have one bit a pixel, padded to 32 bits: size 5 gives 4 bytes, size 40 gives 8.
  const int maskStride = (size + 31) / 32 * 4;
  for (int stored = 0; stored < size; ++stored) {
    // Rows are stored bottom-up, so the first stored mask row is y = size - 1.
    const int y = size - 1 - stored;
    Bytes row(maskStride, 0);
    for (int x = 0; x < size; ++x)
      if (masked(x, y)) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace fixtures
