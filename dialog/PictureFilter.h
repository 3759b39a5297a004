#pragma once
#include <string>
#include <vector>

// One entry of the picture chooser's file filter.
struct TFilterEntry {
  std::string Label;    // "Bitmaps (*.bmp)"
  std::string Pattern;  // "*.bmp"; several patterns are joined with semicolons
  bool operator==(const TFilterEntry&) const = default;
};

// The chooser's filter entries, built from the picture-format list newest first: one for
// all formats, then one per format.
std::vector<TFilterEntry> PictureFilter();
