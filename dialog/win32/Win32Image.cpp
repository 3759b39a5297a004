/*
 * Shows a TPicture in a control: each change of picture or fit invalidates the view, and Paint
 * redraws it by filling the control with the button face, drawing the picture into a 32-bit DIB
 * section sized to the fitted rectangle, then copying that rectangle to the control.
 */
#include "dialog/win32/Win32Image.h"

#include "dialog/PictureFit.h"
#include "platform/Canvas.h"

void TWin32Image::LoadFromFile(const std::string& path) {
  Pic.LoadFromFile(path);
  InvalidateRect(View, nullptr, TRUE);
}

void TWin32Image::Clear() {
  Pic.Clear();
  InvalidateRect(View, nullptr, TRUE);
}

void TWin32Image::SetProportional(bool proportional) {
  Proportional = proportional;
  InvalidateRect(View, nullptr, TRUE);
}

void TWin32Image::Paint(HDC dc, const RECT& area) const {
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  if (Pic.Graphic() == nullptr) return;
  // The fitted rectangle is relative to the control, so the copy below adds area.left and
  // area.top.
  const TRect dest = PictureDestRect(Pic.Width(), Pic.Height(), area.right - area.left,
                                     area.bottom - area.top, Proportional, true);
  if (dest.Width() <= 0 || dest.Height() <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = dest.Width();
  // A negative height makes row 0 the top row, which is what PixelView's Row0 and Step expect.
  info.bmiHeader.biHeight = -dest.Height();  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return;
  platform::PixelView view;
  view.Row0 = static_cast<uint8_t*>(bits);
  view.Step = static_cast<std::ptrdiff_t>(dest.Width()) * 4;
  view.Width = dest.Width();
  view.Height = dest.Height();
  view.Format = platform::PixelFormat::Bgrx32;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Pictures with transparent parts show the view's background through them.
  for (int32_t y = 0; y < view.Height; ++y) {
    uint8_t* row = view.Row(y);
    for (int32_t x = 0; x < view.Width; ++x, row += 4) {
      row[0] = GetBValue(face);
      row[1] = GetGValue(face);
      row[2] = GetRValue(face);
      row[3] = 0;
    }
  }
  bool drawn = true;
  try {
    auto canvas = platform::MakeCanvas(view);
    Pic.Draw(*canvas, TRect{0, 0, view.Width, view.Height});
    canvas->Flush();
  } catch (const std::exception&) {
    drawn = false;  // a picture that cannot be drawn shows nothing rather than half of it
  }
  if (drawn) {
    // The picture reaches the screen only when drawing completed; either way the DIB section is
    // deleted.
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, area.left + dest.Left, area.top + dest.Top, dest.Width(), dest.Height(), memory,
           0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  DeleteObject(bitmap);
}
