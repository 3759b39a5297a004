#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

// Number conversion, text rules shared by every unit, and the program's command line.
namespace platform {

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A decimal integer with an optional sign, in the 32-bit signed range; raises
// EConvertError "'%s' is not a valid integer value" otherwise (an empty text included).
int32_t StrToInt(const std::string& text);

// Names (registry keys and values, window classes and titles, file extensions) compare
// without regard to the case of ASCII letters; every other byte compares as it is, so the
// result does not depend on the process's locale.
std::string FoldCase(std::string_view text);  // ASCII letters in lower case
bool SameText(std::string_view a, std::string_view b);

// A blank is the space or any code below it (NUL and the control characters).
bool IsBlank(char c);
// True when the text holds only blanks, or nothing: what is left after trimming is empty.
bool BlankText(std::string_view text);

// The command line as the program was given it: ParamStr(0) is the program, 1.. the
// arguments; an index past the end reads as the empty text.
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(std::vector<std::string> arguments);  // including the program at 0
int ParamCount();
std::string ParamStr(int index);

}  // namespace platform
