#pragma once
#include <exception>
#include <string>
#include <vector>

// What the settings dialog's handlers need of its controls. Each front end (Qt widgets, Win32
// common controls) implements these over its own controls, so the handlers exist once.
namespace controls {

class ListBox {
 public:
  virtual ~ListBox() = default;
  virtual int Count() const = 0;
  virtual std::string Item(int index) const = 0;
  virtual void Add(const std::string& text) = 0;
  virtual void Delete(int index) = 0;
  // The selected position, or -1.
  virtual int ItemIndex() const = 0;
  // Selects the position (nothing for -1) without running the click handler.
  virtual void SetItemIndex(int index) = 0;
  // The width in pixels of a text in the list's font.
  virtual int TextWidth(const std::string& text) const = 0;
  // The control's outer width in pixels.
  virtual int Width() const = 0;
  virtual void SetHorizontalExtent(int pixels) = 0;
};

class TrackBar {
 public:
  virtual ~TrackBar() = default;
  virtual int Position() const = 0;
  // A position outside the range lands on its nearer end.
  virtual void SetPosition(int position) = 0;
};

class SpinEdit {
 public:
  virtual ~SpinEdit() = default;
  // What the box shows, without prefix or suffix; may be empty or not a number.
  virtual std::string Text() const = 0;
  // The last valid number.
  virtual int Value() const = 0;
  // A value outside the range lands on its nearer end.
  virtual void SetValue(int value) = 0;
};

// A check box or a radio button; checking a radio button unchecks the others of its group.
class CheckBox {
 public:
  virtual ~CheckBox() = default;
  virtual bool Checked() const = 0;
  virtual void SetChecked(bool checked) = 0;
};

// The picture view.
class Image {
 public:
  virtual ~Image() = default;
  // Loads through the picture-format list; raises and keeps the old picture.
  virtual void LoadFromFile(const std::string& path) = 0;
  virtual void Clear() = 0;
  virtual void SetProportional(bool proportional) = 0;
};

class PictureChooser {
 public:
  virtual ~PictureChooser() = default;
  // Full paths in the chooser's order; none when the user cancels.
  virtual std::vector<std::string> Execute() = 0;
};

// The application's standard error box.
class ErrorBox {
 public:
  virtual ~ErrorBox() = default;
  virtual void Show(const std::exception& error) = 0;
};

}  // namespace controls
