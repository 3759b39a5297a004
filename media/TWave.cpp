/*
 * Holds a clip as its raw format record and sample bytes. Reading and writing go through
 * TWaveStream. Stored data is the written stream preceded by a 4-byte length, lowest byte first.
 */
#include "media/TWave.h"

#include <sstream>

#include "media/TWaveStream.h"

void TWave::Assign(const TWave* other) {
  if (other == this) return;
  if (other == nullptr) {
    Clear();
    return;
  }
  FormatRecord = other->FormatRecord;
  Samples = other->Samples;
}

void TWave::Clear() {
  FormatRecord.clear();
  FormatRecord.shrink_to_fit();
  Samples.clear();
  Samples.shrink_to_fit();
}

// Example: 44100 Hz, 16 bits and 2 channels give a BlockAlign of 4 and 176400 bytes per second.
void TWave::SetPCMFormat(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels) {
  platform::SoundFormat format;
  format.FormatTag = platform::WAVE_FORMAT_PCM;
  format.Channels = channels;
  format.SamplesPerSec = samplesPerSec;
  format.BlockAlign = uint16_t(channels * bitsPerSample / 8);
  format.AvgBytesPerSec = samplesPerSec * format.BlockAlign;
  format.BitsPerSample = bitsPerSample;
  FormatRecord = format.Bytes();
}

bool TWave::ParsedFormat(platform::SoundFormat& format) const {
  return platform::SoundFormat::Parse(FormatRecord.data(), FormatRecord.size(), format);
}

void TWave::LoadFromStream(std::istream& stream) {
  Clear();
  TWaveStream view(stream);
  view.Open(TWaveStreamMode::Read);
  FormatRecord = view.Format();
  const int64_t size = view.Size();
  if (size > 0) {
    // The data size comes from the file: check it against what the stream holds before
    // making room for it.
    stream.clear();
    const auto here = stream.tellg();
    stream.seekg(0, std::ios::end);
    const int64_t end = int64_t(stream.tellg());
    stream.seekg(here);
    // A data size larger than the bytes after the data position raises EReadError before any
    // memory is reserved.
    if (end < 0 || size > end - view.DataPosition()) throw EReadError();
    Samples.resize(size_t(size));
    view.ReadBuffer(Samples.data(), size);
  }
}

void TWave::SaveToStream(std::ostream& stream) const {
  // An empty clip writes nothing, so StoredData gives only four zero length bytes, which
  // LoadFromStoredData reads back as empty.
  if (FormatRecord.empty() || Samples.empty()) return;
  TWaveStream view(stream);
  view.SetFormat(FormatRecord);
  view.Open(TWaveStreamMode::Write);
  view.WriteBuffer(Samples.data(), int64_t(Samples.size()));
  view.Close();
}

void TWave::LoadFromStoredData(const std::vector<uint8_t>& value) {
  // Example: length bytes 10 00 00 00 (hex) give 16, so exactly 20 bytes or more are needed; 16
  // bytes are then read as the stream.
  if (value.size() < 4) throw EReadError();
  const uint64_t length = uint64_t(value[0]) | (uint64_t(value[1]) << 8) |
                          (uint64_t(value[2]) << 16) | (uint64_t(value[3]) << 24);
  if (length > value.size() - 4) throw EReadError();
  // An empty clip is stored with no bytes at all; it reads back as empty.
  if (length == 0) {
    Clear();
    return;
  }
  std::istringstream stream(std::string(reinterpret_cast<const char*>(value.data()) + 4, size_t(length)));
  LoadFromStream(stream);
}

std::vector<uint8_t> TWave::StoredData() const {
  std::ostringstream stream;
  SaveToStream(stream);
  const std::string riff = stream.str();
  std::vector<uint8_t> value(4 + riff.size());
  // Writes the length lowest byte first, the same order LoadFromStoredData reads.
  for (int i = 0; i < 4; ++i) value[size_t(i)] = uint8_t(uint64_t(riff.size()) >> (8 * i));
  std::copy(riff.begin(), riff.end(), value.begin() + 4);
  return value;
}
