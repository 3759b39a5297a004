/*
 * Turns an XPM glyph description into GDI objects: ReadXpm parses the header, colour table and
 * rows into a flat Pixels grid, and MakeBitmap paints that grid pixel by pixel into a new bitmap.
 * GlyphBitmap makes one colour bitmap whose clear pixels take the button face's colour. GlyphIcon
 * makes a colour bitmap and a monochrome mask from the same grid and joins them into an icon,
 * deleting both bitmaps once the icon holds them.
 */
#include "dialog/win32/Win32Glyph.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Pixels {
  int Width = 0, Height = 0;
  std::vector<COLORREF> Colours;  // row 0 at the top
  // Light grey pixels are marked clear here but not in None, so an icon can keep them grey.
  std::vector<bool> Clear;        // transparent or the glyph's light grey
  std::vector<bool> None;         // transparent
};

// XPM: "width height colours chars-per-pixel", then one line per colour ("k c #RRGGBB" or
// "k c None"), then the rows.
Pixels ReadXpm(const char* const* xpm) {
  Pixels pixels;
  int colours = 0, perPixel = 1;
  std::sscanf(xpm[0], "%d %d %d %d", &pixels.Width, &pixels.Height, &colours, &perPixel);
  std::map<std::string, std::pair<COLORREF, bool>> table;
  std::set<std::string> none;
  // Colour lines follow the header directly; a line without '#' is taken as "None": black, clear
  // and transparent.
  for (int i = 1; i <= colours; ++i) {
    const std::string line = xpm[i];
    const std::string key = line.substr(0, perPixel);
    const size_t hash = line.find('#');
    if (hash == std::string::npos) {
      table[key] = {RGB(0, 0, 0), true};
      none.insert(key);
    } else {
      const unsigned long rgb = std::strtoul(line.c_str() + hash + 1, nullptr, 16);
      const COLORREF colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      table[key] = {colour, colour == RGB(192, 192, 192)};
    }
  }
  for (int y = 0; y < pixels.Height; ++y) {
    const std::string row = xpm[1 + colours + y];
    for (int x = 0; x < pixels.Width; ++x) {
      // Each pixel's key is perPixel characters wide, so with two characters per pixel, x = 3
      // reads characters 6 and 7 of the row.
      const auto& [colour, clear] = table[row.substr(x * perPixel, perPixel)];
      pixels.Colours.push_back(colour);
      pixels.Clear.push_back(clear);
      pixels.None.push_back(none.count(row.substr(x * perPixel, perPixel)) > 0);
    }
  }
  return pixels;
}

// The colours with the clear pixels in clearColour, or (mask) the transparent pixels white.
HBITMAP MakeBitmap(const Pixels& pixels, COLORREF clearColour, bool mask) {
  HDC screen = GetDC(nullptr);
  // A mask is a one-plane, one-bit bitmap; a colour bitmap matches the screen's format.
  HBITMAP bitmap = mask ? CreateBitmap(pixels.Width, pixels.Height, 1, 1, nullptr)
                            : CreateCompatibleBitmap(screen, pixels.Width, pixels.Height);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int y = 0; y < pixels.Height; ++y)
    for (int x = 0; x < pixels.Width; ++x) {
      const size_t i = static_cast<size_t>(y) * pixels.Width + x;
      COLORREF colour = pixels.Clear[i] ? clearColour : pixels.Colours[i];
      // In the mask, white marks the pixels the icon leaves transparent and black the ones it
      // draws.
      if (mask) colour = pixels.None[i] ? RGB(255, 255, 255) : RGB(0, 0, 0);
      SetPixel(dc, x, y, colour);
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

}  // namespace

HBITMAP GlyphBitmap(const char* const* xpm) {
  return MakeBitmap(ReadXpm(xpm), GetSysColor(COLOR_BTNFACE), false);
}

HICON GlyphIcon(const char* const* xpm) {
  const Pixels pixels = ReadXpm(xpm);
  ICONINFO info{};
  info.fIcon = TRUE;
  Pixels opaque = pixels;
  // Only the None pixels are swapped, to black, which together with their white mask bits leaves
  // them transparent.
  opaque.Clear = pixels.None;  // the icon keeps its grey
  info.hbmColor = MakeBitmap(opaque, RGB(0, 0, 0), false);
  info.hbmMask = MakeBitmap(pixels, RGB(0, 0, 0), true);
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return icon;
}
