#pragma once
// Little builders of RIFF WAVE bytes for the wave tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wavebytes {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

inline uint32_t U32At(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

// A chunk: identifier, body, and optionally a size field that does not match the body.
struct Chunk {
  std::string Id;
  Bytes Body;
  std::optional<uint32_t> SizeField;
  bool Pad = false;  // a zero byte after the body
};

// The 16-byte PCM format record.
inline Bytes Pcm(uint32_t rate, uint16_t bits, uint16_t channels = 1) {
  const uint16_t align = uint16_t(channels * bits / 8);
  Bytes f;
  f.push_back(1);
  f.push_back(0);
  f.push_back(uint8_t(channels));
  f.push_back(uint8_t(channels >> 8));
  PutU32(f, rate);
  PutU32(f, rate * align);
  f.push_back(uint8_t(align));
  f.push_back(uint8_t(align >> 8));
  f.push_back(uint8_t(bits));
  f.push_back(uint8_t(bits >> 8));
  return f;
}

inline Bytes Riff(const std::vector<Chunk>& chunks, std::optional<uint32_t> riffSize = std::nullopt,
                  const std::string& riffId = "RIFF", const std::string& waveId = "WAVE") {
  Bytes out(riffId.begin(), riffId.end());
  PutU32(out, 0);
  out.insert(out.end(), waveId.begin(), waveId.end());
  for (const Chunk& c : chunks) {
    out.insert(out.end(), c.Id.begin(), c.Id.end());
    PutU32(out, c.SizeField.value_or(uint32_t(c.Body.size())));
    out.insert(out.end(), c.Body.begin(), c.Body.end());
    if (c.Pad) out.push_back(0);
  }
  const uint32_t size = riffSize.value_or(uint32_t(out.size() - 8));
  for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = uint8_t(size >> (8 * i));
  return out;
}

inline std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace wavebytes
