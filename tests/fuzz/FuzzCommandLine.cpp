// The command line: arguments separated by NUL bytes; the role letters and the window handle
// argument read without fault (a handle that is no number raises the conversion error).
#include <string>
#include <vector>

#include "host/ScreenSaver.h"
#include "platform/SysUtils.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments{"lumenmere"};
  arguments.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += char(data[i]);
    }
  }
  SetCommandLine(arguments);
  for (char letter : {'C', 'A', 'P'}) HasSwitch(letter);
  try {
    StrToInt(ParamStr(2));
  } catch (const Exception&) {
  }
  return 0;
}
