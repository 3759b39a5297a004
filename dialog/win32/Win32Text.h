#pragma once
#include <string>
#include <string_view>

// The program keeps text in UTF-8; Win32's wide functions take UTF-16.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
