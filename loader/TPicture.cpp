/*
 * Chooses a decode reduction for a size hint, and loads, holds and draws one picture.
 */
#include "loader/TPicture.h"

#include "platform/PixelBuffer.h"

int32_t ReductionFor(int64_t width, int64_t height, const TPictureSizeHint& hint, TReductionSteps steps) {
  if (hint.MaxWidth <= 0 || hint.MaxHeight <= 0) return 1;
  const bool any = steps == TReductionSteps::Any;
  // The largest factor is tried first. For 4000 x 3000 with a hint of 800 x 600, Any gives 5 (800
  // x 600), while powers of two give 4, because 8 gives only 500 x 375.
  for (int32_t reduction = any ? 16 : 8; reduction >= 2; reduction = any ? reduction - 1 : reduction / 2) {
    if ((width + reduction - 1) / reduction >= hint.MaxWidth &&
        (height + reduction - 1) / reduction >= hint.MaxHeight)
      return reduction;
  }
  return 1;
}

void TPicture::LoadFromFile(const std::string& path) { LoadFromFile(path, 0, 0); }

void TPicture::LoadFromFile(const std::string& path, int32_t maxWidth, int32_t maxHeight) {
  const TPictureFormat* format = FindPictureFormat(path);
  if (format == nullptr)
    throw platform::EPictureError(
        Format("Unknown picture file extension (.%s)", PictureExtension(path).c_str()));
  // The picture is loaded into a local first, so a loader that raises leaves the previous picture
  // in place.
  std::shared_ptr<const TGraphic> loaded = format->Load(path, TPictureSizeHint{maxWidth, maxHeight});
  Picture = std::move(loaded);
}

int32_t TPicture::Width() const { return Picture ? Picture->Width() : 0; }

int32_t TPicture::Height() const { return Picture ? Picture->Height() : 0; }

void TPicture::Draw(platform::Canvas& canvas, const TRect& rect) const {
  if (!Picture || Picture->Empty()) return;
  const platform::PixelView pixels = Picture->RasterView();
  if (pixels.Empty()) {
    Picture->Draw(canvas, rect);
    return;
  }
  // The source is the pixels' own extent, which may be smaller than Width x Height after a reduced
  // decode.
  canvas.StretchDraw(pixels, TRect{0, 0, pixels.Width, pixels.Height}, rect,
                     platform::Scaling::Smooth);
}
