#pragma once
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "platform/SoundDevice.h"

// One clip in memory: the bytes of its "fmt " chunk (the format record) and of its "data"
// chunk (the samples). An empty clip has neither.
class TWave {
 public:
  TWave() = default;
  TWave(const TWave& other) = default;
  TWave& operator=(const TWave& other) = default;

  // Copies format and data; none empties the clip.
  void Assign(const TWave* other);
  void Clear();
  bool Empty() const { return FormatRecord.empty() && Samples.empty(); }

  const std::vector<uint8_t>& Format() const { return FormatRecord; }
  size_t FormatSize() const { return FormatRecord.size(); }
  const std::vector<uint8_t>& Data() const { return Samples; }
  size_t Size() const { return Samples.size(); }
  void SetFormat(std::vector<uint8_t> format) { FormatRecord = std::move(format); }
  void SetPCMFormat(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels);
  void SetData(std::vector<uint8_t> data) { Samples = std::move(data); }
  // The format's fields; false when the record is shorter than 16 bytes.
  bool ParsedFormat(platform::SoundFormat& format) const;

  // Replaces the clip by the RIFF WAVE at the stream's current position.
  void LoadFromStream(std::istream& stream);
  // Writes the clip as a RIFF WAVE; writes nothing when format or data is empty.
  void SaveToStream(std::ostream& stream) const;

  // The stored form of the clip inside a form description (its "WAVE" binary property): a
  // 4-byte little-endian length, then that many bytes of RIFF WAVE.
  void LoadFromStoredData(const std::vector<uint8_t>& value);
  std::vector<uint8_t> StoredData() const;

 private:
  std::vector<uint8_t> FormatRecord;
  std::vector<uint8_t> Samples;
};
