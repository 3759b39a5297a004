/*
 * Implements integer parsing, case folding and blank tests that look only at ASCII, and the
 * program's command line. The command line lives in the process-wide Process().CommandLine:
 * SetCommandLine replaces it whole, and ParamCount and ParamStr read it, so they see the arguments
 * only after SetCommandLine has run.
 */
#include "platform/SysUtils.h"

#include <algorithm>
#include <limits>

#include "platform/Process.h"

namespace platform {
namespace {

std::vector<std::string>& Arguments() { return Process().CommandLine; }

}  // namespace

int32_t StrToInt(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  // Only the first character may be a sign; a second sign is a non-digit and fails below.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digitsStart = i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops once the magnitude passes 2147483648, the most any valid input needs (for
    // -2147483648), so a long digit string cannot overflow int64; the unread digits then fail the
    // end check.
    if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) break;
  }
  if (negative) value = -value;
  // Rejects an empty text or a lone sign, trailing characters (spaces too), and out-of-range
  // values: "2147483648" fails, while "-2147483648" passes.
  if (i == digitsStart || i != text.size() || value > std::numeric_limits<int32_t>::max() ||
      value < std::numeric_limits<int32_t>::min()) {
    throw EConvertError(Format("'%s' is not a valid integer value", text.c_str()));
  }
  return int32_t(value);
}

namespace {
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldChar(x) == FoldChar(y); });
}

// The unsigned cast keeps bytes 128 to 255 from counting as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool BlankText(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlank); }

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // A null argv entry becomes an empty text, so every later argument keeps its index.
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
  SetCommandLine(std::move(arguments));
}

void SetCommandLine(std::vector<std::string> arguments) { Arguments() = std::move(arguments); }

// Index 0 is the program, so it is not counted; an empty list gives 0 rather than -1.
int ParamCount() { return Arguments().empty() ? 0 : int(Arguments().size()) - 1; }

std::string ParamStr(int index) {
  if (index < 0 || size_t(index) >= Arguments().size()) return std::string();
  return Arguments()[size_t(index)];
}

}  // namespace platform
