#pragma once
#include <string>
#include <string_view>

// The program's strings are UTF-8; the Windows "W" calls take and give UTF-16.
namespace platform {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace platform
