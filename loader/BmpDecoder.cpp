#include "loader/BmpDecoder.h"

#include <istream>
#include <streambuf>

namespace {

// Lets the stream reader read a file already in memory.
class MemoryBuffer : public std::streambuf {
 public:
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
  if (!dib->Empty() && dib->BitCount() != 24) {
    dib->SetPixelFormat(PixelFormat888);
    dib->SetBitCount(24);
  }
  return dib;
}
