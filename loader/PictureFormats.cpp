/*
 * Maps file extensions to loaders that turn a picture file into a graphic. FindPictureFormat takes
 * the extension from PictureExtension and looks it up in the list that PictureFormats builds once.
 * The chosen entry's Load reads the whole file with ReadPictureFile and hands the bytes to a
 * decoder. The bitmap loaders first try a reduced decode straight from the path, and read the file
 * only when that returns nothing.
 */
#include <algorithm>

#include "loader/BmpDecoder.h"
#include "loader/JpegDecoder.h"
#include "loader/PictureFile.h"
#include "loader/PngDecoder.h"
#include "loader/TPicture.h"
#include "media/TRasterGraphic.h"
#include "platform/IconDecoder.h"
#include "platform/MetafileDecoder.h"
#include "platform/SysUtils.h"

namespace {

using Hint = TPictureSizeHint;

std::unique_ptr<TGraphic> LoadWmf(const std::string& path, const Hint&) {
  const std::vector<uint8_t> bytes = ReadPictureFile(path);
  return std::make_unique<TRasterGraphic>(platform::DecodeWmf(bytes.data(), bytes.size()));
}

std::unique_ptr<TGraphic> LoadEmf(const std::string& path, const Hint&) {
  const std::vector<uint8_t> bytes = ReadPictureFile(path);
  return std::make_unique<TRasterGraphic>(platform::DecodeEmf(bytes.data(), bytes.size()));
}

// Icon images stored as PNG are decoded through this callback with premultiplied alpha, so their
// transparency is kept; no size hint applies here.
std::unique_ptr<TGraphic> LoadIco(const std::string& path, const Hint&) {
  const std::vector<uint8_t> bytes = ReadPictureFile(path);
  return std::make_unique<TRasterGraphic>(
      platform::DecodeIcon(bytes.data(), bytes.size(), [](const uint8_t* data, size_t size) {
        return DecodePng(data, size, PngAlpha::Premultiplied);
      }));
}

std::unique_ptr<TGraphic> LoadBmp(const std::string& path, const Hint& hint) {
  if (auto reduced = DecodeBitmapFileReduced(path, platform::DibHeaders::Extended, hint)) return reduced;
  const std::vector<uint8_t> bytes = ReadPictureFile(path);
  // An empty .bmp file raises here, unlike LoadDib, which passes the empty bytes on to the
  // decoder.
  if (bytes.empty()) throw platform::EPictureError("DIB is invalid");
  return DecodeBitmapFile(bytes, platform::DibHeaders::Extended);
}

std::unique_ptr<TGraphic> LoadDib(const std::string& path, const Hint& hint) {
  if (auto reduced = DecodeBitmapFileReduced(path, platform::DibHeaders::Classic, hint)) return reduced;
  // An empty file leaves the bitmap empty, as the stream reader does.
  return DecodeBitmapFile(ReadPictureFile(path), platform::DibHeaders::Classic);
}

std::unique_ptr<TGraphic> LoadPng(const std::string& path, const Hint& hint) {
  const std::vector<uint8_t> bytes = ReadPictureFile(path);
  // OverBlack composites transparent areas over black. The graphic is given the file's own Width
  // and Height, so it reports the full size even when the hint made the pixels smaller.
  TDecodedPng png = DecodePng(bytes.data(), bytes.size(), PngAlpha::OverBlack, hint);
  return std::make_unique<TRasterGraphic>(std::move(png.Pixels), png.Width, png.Height);
}

std::unique_ptr<TGraphic> LoadJpeg(const std::string& path, const Hint& hint) {
  const std::vector<uint8_t> bytes = ReadPictureFile(path);
  TDecodedJpeg jpeg = DecodeJpeg(bytes.data(), bytes.size(), hint);
  return std::make_unique<TRasterGraphic>(std::move(jpeg.Pixels), jpeg.Width, jpeg.Height);
}

std::vector<TPictureFormat> MakeFormats() {
  return {
      {"wmf", "Metafiles", LoadWmf},
      {"emf", "Enhanced Metafiles", LoadEmf},
      {"ico", "Icons", LoadIco},
      {"bmp", "Bitmaps", LoadBmp},
      {"dib", "Device Independent Bitmap", LoadDib},
      {"png", "Portable Network Graphics", LoadPng},
      {"jpeg", "JPEG Image File", LoadJpeg},
      {"jpg", "JPEG Image File", LoadJpeg},
  };
}

}  // namespace

const std::vector<TPictureFormat>& PictureFormats() {
  // A function-local static is built once, on the first call, and every later caller shares it.
  static const std::vector<TPictureFormat> formats = MakeFormats();
  return formats;
}

std::string PictureExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // Only the part after the last '/' counts, so a dot in a directory name is ignored:
  // "shots.v2/photo" gives an empty extension and "a/b.tar.JPG" gives "JPG".
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

const TPictureFormat* FindPictureFormat(const std::string& path) {
  const std::string extension = PictureExtension(path);
  const auto& formats = PictureFormats();
  // The search runs from the end, so a later entry with the same extension would win; SameText
  // lets "JPG" find "jpg".
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    if (platform::SameText(it->Extension, extension)) return &*it;
  return nullptr;
}
