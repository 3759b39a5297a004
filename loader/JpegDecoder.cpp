#include "loader/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to
// the decoder, which then raises with the message code.
struct ErrorManager {
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
  int Code;
};

void ErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<ErrorManager*>(info->err);
  error->Code = info->err->msg_code;
  std::longjmp(error->Jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
  // A file that ends early would otherwise be padded with grey and reported as a success.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) ErrorExit(info);
}

void OutputMessage(j_common_ptr) {}

// Large progressive files keep every coefficient in memory; beyond this libjpeg fails with
// its out-of-memory error instead of taking what the machine has.
constexpr long MaxJpegMemory = 1L << 30;

struct State {
  jpeg_decompress_struct Info;
  ErrorManager Error;
  bool Created;
  std::vector<uint8_t> CmykRow;
  TDecodedJpeg Result;
};

void CmykToBgr(const uint8_t* cmyk, int32_t width, bool inverted, uint8_t* bgr) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // Stored inverted (the common Adobe case): each value is already 255 - ink.
    bgr[3 * x] = static_cast<uint8_t>(y * k / 255);
    bgr[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
    bgr[3 * x + 2] = static_cast<uint8_t>(c * k / 255);
  }
}

void Decode(State& state, const uint8_t* data, size_t size, const TPictureSizeHint& hint) {
  jpeg_decompress_struct& info = state.Info;
  jpeg_create_decompress(&info);
  state.Created = true;
  info.mem->max_memory_to_use = MaxJpegMemory;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);

  state.Result.Width = static_cast<int32_t>(info.image_width);
  state.Result.Height = static_cast<int32_t>(info.image_height);
  info.scale_num = 1;
  // The smallest of libjpeg's fast reductions that still covers the hinted size.
  info.scale_denom = static_cast<unsigned>(ReductionFor(info.image_width, info.image_height, hint));
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&info);
  platform::CheckPictureSize(info.output_width, info.output_height);

  // A progressive file is read whole here, so a damaged one fails before the output is made.
  jpeg_start_decompress(&info);
  state.Result.Pixels = platform::PixelBuffer::Make(static_cast<int32_t>(info.output_width),
                                                    static_cast<int32_t>(info.output_height),
                                                    platform::PixelFormat::Bgr24);
  if (cmyk) state.CmykRow.resize(static_cast<size_t>(info.output_width) * 4);
  while (info.output_scanline < info.output_height) {
    const int32_t y = static_cast<int32_t>(info.output_scanline);
    JSAMPROW row = cmyk ? state.CmykRow.data() : state.Result.Pixels.Row(y);
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk)
      CmykToBgr(state.CmykRow.data(), state.Result.Pixels.Width, info.saw_Adobe_marker,
                state.Result.Pixels.Row(y));
  }
  // Trailing data after the last row is not read: the picture is complete at this point.
}

}  // namespace

TDecodedJpeg DecodeJpeg(const uint8_t* data, size_t size, const TPictureSizeHint& hint) {
  // Everything touched after setjmp lives on the heap, so the jump back leaves it intact.
  auto state = std::make_unique<State>();
  state->Info.err = jpeg_std_error(&state->Error.Base);
  state->Error.Base.error_exit = ErrorExit;
  state->Error.Base.emit_message = EmitMessage;
  state->Error.Base.output_message = OutputMessage;
  if (setjmp(state->Error.Jump) != 0) {
    if (state->Created) jpeg_destroy_decompress(&state->Info);
    throw platform::EPictureError(Format("JPEG error #%d", state->Error.Code));
  }
  try {
    Decode(*state, data, size, hint);
  } catch (...) {
    jpeg_destroy_decompress(&state->Info);
    throw;
  }
  jpeg_destroy_decompress(&state->Info);
  return std::move(state->Result);
}
