// RIFF WAVE clips: read whole, and when they read, written out and read back the same.
#include <cstdlib>
#include <sstream>

#include "media/TWave.h"
#include "media/TWaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  TWave wave;
  try {
    wave.LoadFromStream(input);
  } catch (const Exception&) {
    return 0;
  }
  if (wave.Format().empty() || wave.Data().empty()) return 0;  // nothing would be written
  std::stringstream copy;
  wave.SaveToStream(copy);
  TWave back;
  back.LoadFromStream(copy);
  if (back.Format() != wave.Format() || back.Data() != wave.Data()) std::abort();
  return 0;
}
