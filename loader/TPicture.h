#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/TGraphic.h"

// How large a picture will at most be drawn. A decoder may then decode a far larger file at
// a reduced scale (never below this size); 0 means no hint, the full size.
struct TPictureSizeHint {
  int32_t MaxWidth = 0;
  int32_t MaxHeight = 0;
};

// The factors a decoder can reduce by: libjpeg's 2, 4 and 8, or any from 2 to 16 where
// squares of pixels are averaged (sums of 16 x 16 bytes still fit 16 bits).
enum class TReductionSteps { PowersOfTwo, Any };

// The largest reduction (1: none) after which a picture of width x height, each side divided
// and rounded up, still covers the hinted size.
int32_t ReductionFor(int64_t width, int64_t height, const TPictureSizeHint& hint,
                     TReductionSteps steps = TReductionSteps::PowersOfTwo);

// One entry of the picture-format list.
struct TPictureFormat {
  std::string Extension;    // lower case, without the dot
  std::string Description;
  // Reads the file; raises on a missing or unreadable file or data the decoder rejects.
  std::function<std::unique_ptr<TGraphic>(const std::string& path, const TPictureSizeHint& hint)>
      Load;
};

// The process-wide list, oldest entry first (wmf, emf, ico, bmp, dib, png, jpeg, jpg).
const std::vector<TPictureFormat>& PictureFormats();

// The text after the last dot of the file name (empty when it has no dot).
std::string PictureExtension(const std::string& path);
// The entry for the file's extension, searched newest entry first without regard to case;
// null when there is none.
const TPictureFormat* FindPictureFormat(const std::string& path);

// A picture object: holds at most one decoded picture, chosen by file extension.
class TPicture {
 public:
  // Replaces the picture, or raises and keeps the previous one.
  void LoadFromFile(const std::string& path);
  // The same, for a picture that will be drawn at most maxWidth x maxHeight: a far larger
  // file may be decoded at a reduced scale (Width and Height still give the file's size).
  void LoadFromFile(const std::string& path, int32_t maxWidth, int32_t maxHeight);
  int32_t Width() const;
  int32_t Height() const;
  // Fills exactly rect; pictures held as pixels are scaled smoothly.
  void Draw(platform::Canvas& canvas, const TRect& rect) const;
  const TGraphic* Graphic() const { return Picture.get(); }
  void Assign(std::shared_ptr<const TGraphic> graphic) { Picture = std::move(graphic); }
  void Clear() { Picture.reset(); }

 private:
  std::shared_ptr<const TGraphic> Picture;
};
