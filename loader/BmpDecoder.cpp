/*
 * Turns bitmap files into pictures in two ways. DecodeBitmapFile reads a whole file from memory
 * through TDIB's stream reader and converts anything not 24-bit to 24 bits.
 * DecodeBitmapFileReduced reads only the headers first and, when the picture can be reduced,
 * streams its rows from the file into a TSquareReduction one row at a time. For every case it
 * declines, the reduced path returns null, leaving the whole-file reader to decode or reject the
 * file.
 */
#include "loader/BmpDecoder.h"

#include <fstream>
#include <istream>
#include <streambuf>

#include "loader/SquareReduction.h"
#include "media/TRasterGraphic.h"
#include "platform/ByteOrder.h"

namespace {

// Lets the stream reader read a file already in memory.
class MemoryBuffer : public std::streambuf {
 public:
  // Only a get area is set, so the stream can read the bytes but has nowhere to write.
  MemoryBuffer(const uint8_t* data, size_t size) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + size);
  }
};

}  // namespace

std::unique_ptr<TDIB> DecodeBitmapFile(const std::vector<uint8_t>& bytes,
                                       platform::DibHeaders headers) {
  MemoryBuffer buffer(bytes.data(), bytes.size());
  std::istream stream(&buffer);
  auto dib = std::make_unique<TDIB>();
  dib->LoadFromStream(stream, headers);
  // An empty result is returned as it is, unconverted.
  if (!dib->Empty() && dib->BitCount() != 24) {
    dib->SetPixelFormat(PixelFormat888);
    dib->SetBitCount(24);
  }
  return dib;
}

std::unique_ptr<TGraphic> DecodeBitmapFileReduced(const std::string& path, platform::DibHeaders headers,
                                                  const TPictureSizeHint& hint) {
  if (hint.MaxWidth <= 0 || hint.MaxHeight <= 0) return nullptr;
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  file.seekg(0, std::ios::end);
  const std::streamoff fileSize = file.tellg();
  file.seekg(0);
  // The file header, and all the bitmap's header, masks and colour table can take.
  constexpr size_t kHeadBytes = 14 + 124 + 12 + 256 * 4;
  std::vector<uint8_t> head(kHeadBytes);
  file.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  head.resize(size_t(file.gcount()));
  // 18 bytes cover the file header and the bitmap header's size field.
  if (head.size() < 18 || head[0] != 'B' || head[1] != 'M') return nullptr;
  const uint32_t bitsOffset = platform::ReadU32(head.data() + 10);
  platform::DibOptions options;
  options.Headers = headers;
  // The file header counts the row offset from the file's start, the bitmap reader from the
  // bitmap's; an offset below 14 leaves the reader's default.
  if (bitsOffset >= 14) options.BitsOffset = bitsOffset - 14;
  platform::DibImage image;
  try {
    // Measured against the whole file, so that a row offset past the head is taken; nothing
    // the header reader reads lies beyond the head.
    image = platform::ReadDibHeader(head.data() + 14, size_t(fileSize) - 14, options);
  } catch (const platform::EPictureError&) {
    return nullptr;
  }
  const int32_t reduction = ReductionFor(image.Width, image.Height, hint, TReductionSteps::Any);
  const std::streamoff rowsAt = 14 + std::streamoff(image.BitsStart);
  const std::streamoff rowsBytes = std::streamoff(image.WidthBytes) * image.Height;
  // A reduction of 1 gains nothing, run-length rows are not fixed-size rows, and rows running past
  // the file's end mean a truncated file: all go to the whole-file reader.
  if (reduction == 1 || image.Compression == platform::DibCompressionRle8 ||
      image.Compression == platform::DibCompressionRle4 || rowsAt + rowsBytes > fileSize)
    return nullptr;

  platform::PixelBuffer pixels;
  TSquareReduction reduced(pixels, platform::PixelFormat::Bgrx32, image.Width, image.Height, reduction,
                           TSquareReduction::Order::RowByRow);
  std::vector<uint8_t> stored(size_t(image.WidthBytes));
  std::vector<uint8_t> row(size_t(image.Width) * 4);
  file.seekg(rowsAt);
  for (int32_t s = 0; s < image.Height; ++s) {
    // A short read after the size check raises instead of falling back.
    if (!file.read(reinterpret_cast<char*>(stored.data()), std::streamsize(stored.size())))
      throw platform::EPictureError("DIB is invalid");
    platform::DecodeDibRow(stored.data(), image.BitCount, image.Width, image.Colours, image.RedMask,
                           image.GreenMask, image.BlueMask, row.data(), 4);
    // Rows go in counted from the top: in a bottom-up file of height 3, the first stored row is
    // row 2.
    reduced.Add(image.TopDown ? s : image.Height - 1 - s, row.data(), image.Width);
  }
  reduced.Finish();
  return std::make_unique<TRasterGraphic>(std::move(pixels), image.Width, image.Height);
}
