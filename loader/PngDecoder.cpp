#include "loader/PngDecoder.h"

#include "loader/SquareReduction.h"

#include <png.h>

#include <algorithm>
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
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Row;        // one row of the file, when reducing
};

// Composites over black (OverBlack, which then is opaque) or premultiplies the colours.
void PremultiplyRow(uint8_t* p, int32_t width, PngAlpha alpha) {
  for (int32_t x = 0; x < width; ++x, p += 4) {
    const uint32_t a = p[3];
    if (a != 255) {
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((p[k] * a + 127) / 255);
    }
    if (alpha == PngAlpha::OverBlack) p[3] = 0xFF;
  }
}

// Reads the rows one at a time into pixels reduced by `reduction` on both sides. The rows of
// an interlaced file come in seven passes, each a sparse grid over the whole picture.
void ReadReduced(State& state, PngAlpha alpha, int32_t reduction, bool interlaced, platform::PixelFormat format) {
  const int32_t width = state.Width, height = state.Height;
  TSquareReduction reduced(state.Pixels, format, width, height, reduction,
                           interlaced ? TSquareReduction::Order::Scattered : TSquareReduction::Order::RowByRow);
  state.Row.resize(static_cast<size_t>(width) * 4);
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const int32_t rows = interlaced ? int32_t(PNG_PASS_ROWS(png_uint_32(height), pass)) : height;
    const int32_t columns = interlaced ? int32_t(PNG_PASS_COLS(png_uint_32(width), pass)) : width;
    if (rows == 0 || columns == 0) continue;  // libpng skips empty passes
    for (int32_t row = 0; row < rows; ++row) {
      png_read_row(state.Png, state.Row.data(), nullptr);
      PremultiplyRow(state.Row.data(), columns, alpha);
      if (interlaced) {
        reduced.Add(int32_t(PNG_ROW_FROM_PASS_ROW(png_uint_32(row), pass)), state.Row.data(), columns,
                    PNG_PASS_START_COL(pass), PNG_PASS_COL_OFFSET(pass));
      } else {
        reduced.Add(row, state.Row.data(), columns);
      }
    }
  }
  reduced.Finish();
}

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
void Decode(State& state, PngAlpha alpha, const TPictureSizeHint& hint) {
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
  // Reduced pictures take an interlaced file's passes as they come; whole ones let libpng
  // put the passes together.
  const int32_t reduction = ReductionFor(width, height, hint, TReductionSteps::Any);
  const bool interlaced = interlace != PNG_INTERLACE_NONE;
  if (reduction == 1) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
    png_error(png, "unexpected row layout");

  state.Width = static_cast<int32_t>(width);
  state.Height = static_cast<int32_t>(height);
  const platform::PixelFormat format =
      alpha == PngAlpha::OverBlack ? platform::PixelFormat::Bgrx32 : platform::PixelFormat::Bgra32;
  if (reduction > 1) {
    ReadReduced(state, alpha, reduction, interlaced, format);
    return;
  }
  state.Pixels = platform::PixelBuffer::Make(state.Width, state.Height, format);
  state.Rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) state.Rows[y] = state.Pixels.Row(static_cast<int32_t>(y));
  png_read_image(png, state.Rows.data());
  for (int32_t y = 0; y < state.Height; ++y) PremultiplyRow(state.Pixels.Row(y), state.Width, alpha);
}

}  // namespace

platform::PixelBuffer DecodePng(const uint8_t* data, size_t size, PngAlpha alpha) {
  return DecodePng(data, size, alpha, TPictureSizeHint{}).Pixels;
}

TDecodedPng DecodePng(const uint8_t* data, size_t size, PngAlpha alpha, const TPictureSizeHint& hint) {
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
    Decode(*state, alpha, hint);
  } catch (...) {
    png_destroy_read_struct(&state->Png, &state->Info, nullptr);
    throw;
  }
  png_destroy_read_struct(&state->Png, &state->Info, nullptr);
  return TDecodedPng{std::move(state->Pixels), state->Width, state->Height};
}
