#pragma once
#include <string>

#include "platform/WindowSystem.h"

// The host role: a screen-saver host of the desktop hands the saver a window to draw into and
// keeps the screen and the input to itself. Any argument may ask for it, and it is chosen
// before the role letters are looked at:
//   --root, -root                  the window named by XSCREENSAVER_WINDOW when it is set,
//                                  else the desktop's virtual root, else the root window;
//   --window-id ID, -window-id ID  that window.
// Window ids are hexadecimal after 0x, or decimal.

// The window the command line hands over, or 0 when it does not ask for the host role.
// Raises EConvertError for an id that is no number, Exception for one that names no window.
platform::WindowId HostRoleWindow();

// A window id as hosts write them: "0x" and hexadecimal digits, or decimal digits.
// Raises EConvertError "'%s' is not a valid window id" otherwise.
platform::WindowId StrToWindowId(const std::string& text);
