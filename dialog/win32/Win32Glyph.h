#pragma once
#include "platform/win32/Win32Api.h"

// A button glyph from its XPM description (the one the Qt front end shows), as a bitmap
// whose light grey (192, 192, 192) and "None" pixels take the button face's colour.
HBITMAP GlyphBitmap(const char* const* xpm);
// The dialog's icon from its XPM description; "None" pixels are transparent.
HICON GlyphIcon(const char* const* xpm);
