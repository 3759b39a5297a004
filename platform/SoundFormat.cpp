/*
 * Converts a sound format between its 16-byte packed form and the SoundFormat fields, and judges
 * whether it is plain PCM that the player accepts. Bytes writes each field at the same offset that
 * Parse reads it from, so parsing what Bytes produced gives the same fields back.
 */
#include "platform/SoundDevice.h"

#include "platform/ByteOrder.h"

namespace platform {

namespace {

// Appends v low byte first: 0x1234 gives 0x34, then 0x12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
// Appends the four bytes of v, lowest first.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(v >> shift));
}

}  // namespace

bool SoundFormat::Parse(const uint8_t* bytes, size_t size, SoundFormat& format) {
  // Fewer than 16 bytes fail and leave format untouched; bytes past the 16th are ignored.
  if (bytes == nullptr || size < 16) return false;
  format.FormatTag = ReadU16(bytes);
  format.Channels = ReadU16(bytes + 2);
  format.SamplesPerSec = ReadU32(bytes + 4);
  format.AvgBytesPerSec = ReadU32(bytes + 8);
  format.BlockAlign = ReadU16(bytes + 12);
  format.BitsPerSample = ReadU16(bytes + 14);
  return true;
}

std::vector<uint8_t> SoundFormat::Bytes() const {
  std::vector<uint8_t> out;
  out.reserve(16);
  PutU16(out, FormatTag);
  PutU16(out, Channels);
  PutU32(out, SamplesPerSec);
  PutU32(out, AvgBytesPerSec);
  PutU16(out, BlockAlign);
  PutU16(out, BitsPerSample);
  return out;
}

bool SoundFormat::IsPlayablePcm() const {
  // BlockAlign must be exactly one frame: stereo 16-bit gives 2 * 16 / 8 = 4, and mono 8-bit gives
  // 1.
  return FormatTag == WAVE_FORMAT_PCM && (Channels == 1 || Channels == 2) &&
         (BitsPerSample == 8 || BitsPerSample == 16) &&
         BlockAlign == Channels * BitsPerSample / 8 && SamplesPerSec >= DSBFREQUENCY_MIN &&
         SamplesPerSec <= DSBFREQUENCY_MAX;
}

}  // namespace platform
