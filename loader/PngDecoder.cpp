#include "loader/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct State {
  png_structp Png;
  png_infop Info;
  const uint8_t* Data;
  size_t Size;
  size_t Position;
  char Message[256];
  std::vector<png_bytep> Rows;
  platform::PixelBuffer Pixels;
};

void Error(png_structp png, png_const_charp message) {
  auto* state = static_cast<State*>(png_get_error_ptr(png));
  std::snprintf(state->Message, sizeof state->Message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

void Read(png_structp png, png_bytep target, png_size_t length) {
  auto* state = static_cast<State*>(png_get_io_ptr(png));
  if (state->Size - state->Position < length) png_error(png, "file is truncated");
  std::memcpy(target, state->Data + state->Position, length);
  state->Position += length;
}

// Called before libpng allocates rows: nothing that exceeds the pixel limit gets that far.
void Decode(State& state, PngAlpha alpha) {
  png_structp png = state.Png;
  png_infop info = state.Info;
  png_set_read_fn(png, &state, Read);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  platform::CheckPictureSize(width, height);

  png_set_expand(png);  // palette to colours, small greys to 8 bits, tRNS to alpha
  if (bitDepth == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
    png_error(png, "unexpected row layout");

  state.Pixels = platform::PixelBuffer::Make(
      static_cast<int32_t>(width), static_cast<int32_t>(height),
      alpha == PngAlpha::OverBlack ? platform::PixelFormat::Bgrx32 : platform::PixelFormat::Bgra32);
  state.Rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) state.Rows[y] = state.Pixels.Row(static_cast<int32_t>(y));
  png_read_image(png, state.Rows.data());
}

void Premultiply(platform::PixelBuffer& pixels, PngAlpha alpha) {
  for (int32_t y = 0; y < pixels.Height; ++y) {
    uint8_t* p = pixels.Row(y);
    for (int32_t x = 0; x < pixels.Width; ++x, p += 4) {
      const uint32_t a = p[3];
      if (a != 255) {
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((p[k] * a + 127) / 255);
      }
      if (alpha == PngAlpha::OverBlack) p[3] = 0xFF;
    }
  }
}

}  // namespace

platform::PixelBuffer DecodePng(const uint8_t* data, size_t size, PngAlpha alpha) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
    throw platform::EPictureError("PNG is invalid (not a PNG file)");
  // Everything touched after setjmp lives on the heap, so the jump back leaves it intact.
  auto state = std::make_unique<State>();
  state->Data = data;
  state->Size = size;
  state->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.get(), Error, Warning);
  if (state->Png == nullptr) throw platform::EPictureError("PNG is invalid (no decoder)");
  state->Info = png_create_info_struct(state->Png);
  if (state->Info == nullptr) {
    png_destroy_read_struct(&state->Png, nullptr, nullptr);
    throw platform::EPictureError("PNG is invalid (no decoder)");
  }
  // Text and profile chunks are decompressed into memory; keep that small.
  png_set_chunk_malloc_max(state->Png, 8u << 20);
  if (setjmp(png_jmpbuf(state->Png)) != 0) {
    png_destroy_read_struct(&state->Png, &state->Info, nullptr);
    throw platform::EPictureError(Format("PNG is invalid (%s)", state->Message));
  }
  try {
    Decode(*state, alpha);
  } catch (...) {
    png_destroy_read_struct(&state->Png, &state->Info, nullptr);
    throw;
  }
  png_destroy_read_struct(&state->Png, &state->Info, nullptr);
  Premultiply(state->Pixels, alpha);
  return std::move(state->Pixels);
}
