/*
 * Converts text between the program's UTF-8 and the UTF-16 of the Windows wide calls. Each
 * direction makes two calls: the first measures the result, and the second fills a string of
 * exactly that size. Empty input returns an empty string without calling the API.
 */
#include "platform/win32/Win32Text.h"

#include <windows.h>

namespace platform {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  // With a null buffer the call returns the count of wide characters needed; on failure it returns
  // 0 and the result is an empty string.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

}  // namespace platform
