// The settings file: whatever parses must write out and read back as the same tree, and
// writing that again must give the same text.
#include <cstdlib>
#include <string>

#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const platform::RegistryTree tree = platform::RegistryTree::Parse(bytes, "fuzz.reg");
    const std::string text = tree.ToText();
    const platform::RegistryTree back = platform::RegistryTree::Parse(text, "fuzz.reg");
    if (!(back == tree) || back.ToText() != text) std::abort();
  } catch (const platform::ERegistryFileError&) {
  }
  return 0;
}
