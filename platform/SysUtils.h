#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

// Number conversion and the program's command line.
namespace platform {

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A decimal integer with an optional sign, in the 32-bit signed range; raises
// EConvertError "'%s' is not a valid integer value" otherwise (an empty text included).
int32_t StrToInt(const std::string& text);

// The command line as the program was given it: ParamStr(0) is the program, 1.. the
// arguments; an index past the end reads as the empty text.
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(std::vector<std::string> arguments);  // including the program at 0
int ParamCount();
std::string ParamStr(int index);

}  // namespace platform
