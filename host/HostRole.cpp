/*
 * Works out from the command line whether the program runs in the host role and which window it
 * draws into. HostRoleWindow scans every argument for the root and window-id options, then
 * resolves the window: an explicit id first, else XSCREENSAVER_WINDOW, else the virtual root or
 * the root window. Every id goes through StrToWindowId, and the chosen window must exist.
 */
#include "host/HostRole.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "platform/SysUtils.h"

using namespace platform;

namespace {

// Both spellings are in use: xscreensaver's hacks take one dash, most programs two.
bool IsOption(const std::string& argument, const char* name) {
  return argument == std::string("-") + name || argument == std::string("--") + name;
}

}  // namespace

WindowId StrToWindowId(const std::string& text) {
  // Hex only when something follows the prefix: "0x" alone is read as decimal and fails at the
  // 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  uint32_t value = 0;
  // from_chars takes no sign or spaces and fails above 32 bits; e.g. "0x1a00003" parses base 16 to
  // 27262979.
  const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
  // Window ids are 32-bit X resource ids, and never 0.
  if (first == last || error != std::errc() || end != last || value == 0) {
    throw EConvertError(Format("'%s' is not a valid window id", text.c_str()));
  }
  return value;
}

WindowId HostRoleWindow() {
  std::string named;
  bool root = false;
  bool given = false;
  for (int i = 1; i <= ParamCount(); ++i) {
    const std::string argument = ParamStr(i);
    // The whole line is scanned, so the last window-id wins, and a given id outranks root.
    if (IsOption(argument, "root")) {
      root = true;
    } else if (IsOption(argument, "window-id")) {
      given = true;
      named = ParamStr(++i);
    }
  }
  if (!root && !given) return 0;

  WindowSystem& windows = Windows();
  WindowId window = 0;
  if (given) {
    window = StrToWindowId(named);
  } else if (const char* host = std::getenv("XSCREENSAVER_WINDOW"); host && *host) {
    window = StrToWindowId(host);
  } else {
    window = windows.VirtualRootWindow();
    if (window == 0) window = windows.RootWindow();
  }
  if (!windows.IsWindow(window)) {
    throw Exception(Format("Window 0x%llx does not exist", static_cast<unsigned long long>(window)));
  }
  return window;
}
