#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/TGraphic.h"

// One entry of the picture-format list.
struct TPictureFormat {
  std::string Extension;    // lower case, without the dot
  std::string Description;
  // Reads the file; raises on a missing or unreadable file or data the decoder rejects.
  std::function<std::unique_ptr<TGraphic>(const std::string& path)> Load;
};

// The process-wide list, oldest entry first (wmf, emf, ico, bmp, dib, png, jpeg, jpg).
const std::vector<TPictureFormat>& PictureFormats();

// A picture object: holds at most one decoded picture, chosen by file extension.
class TPicture {
 public:
  // Replaces the picture, or raises and keeps the previous one.
  void LoadFromFile(const std::string& path);
  int32_t Width() const;
  int32_t Height() const;
  void Draw(platform::Canvas& canvas, const TRect& rect) const;  // fills exactly rect
  const TGraphic* Graphic() const { return Picture.get(); }
  void Assign(std::shared_ptr<const TGraphic> graphic) { Picture = std::move(graphic); }
  void Clear() { Picture.reset(); }

 private:
  std::shared_ptr<const TGraphic> Picture;
};
