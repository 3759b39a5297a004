/*
 * Reads and writes RIFF WAVE files through a view over a stream the caller owns. The base class
 * keeps the view position over the sample bytes and turns Read and Write into ReadWave and
 * WriteWave at that offset. TWaveStream maps offset 0 to the start of the "data" chunk body.
 * Opening for reading walks the chunks from the view's start, keeping the format bytes and the
 * data chunk's place and size. Opening for writing needs a format set beforehand, lays out the
 * headers with zero sizes, and Close patches both sizes from the stream's end; each Open resets
 * the position to 0.
 */
#include "media/TWaveStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/ByteOrder.h"

namespace {

using platform::ReadU32;

void PutU32(uint8_t* p, uint32_t v) {
  // The value is stored little-endian: byte i holds bits 8i to 8i+7, so 0x12345678 is written as
  // 78 56 34 12.
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

int64_t TCustomWaveStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // While reading, count is cut to what remains of the data. With Size 100 and position 90, a
  // request for 50 reads 10; at or past 100 it reads nothing.
  if (ClampReads()) count = std::min(count, std::max<int64_t>(Size() - ViewPosition, 0));
  const int64_t read = count > 0 ? ReadWave(ViewPosition, buffer, count) : 0;
  // The position moves by the bytes actually moved, so a short transfer leaves it just after the
  // last byte.
  ViewPosition += read;
  return read;
}

int64_t TCustomWaveStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t written = WriteWave(ViewPosition, buffer, count);
  ViewPosition += written;
  return written;
}

void TCustomWaveStream::ReadBuffer(void* buffer, int64_t count) {
  // A request of 0 or fewer bytes never raises.
  if (count > 0 && Read(buffer, count) != count) throw EReadError();
}

void TCustomWaveStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError();
}

TWaveStream::TWaveStream(std::istream& stream) : Input(&stream) {
  // tellg gives -1 on failure, and Open then raises because StartInput is negative.
  StartInput = int64_t(stream.tellg());
}

TWaveStream::TWaveStream(std::ostream& stream) : Output(&stream) {
  StartOutput = int64_t(stream.tellp());
}

TWaveStream::TWaveStream(std::iostream& stream) : Input(&stream), Output(&stream) {
  StartInput = int64_t(stream.tellg());
  StartOutput = int64_t(stream.tellp());
}

TWaveStream::~TWaveStream() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; callers who care call Close themselves.
  }
}

void TWaveStream::Open(TWaveStreamMode mode) {
  if (mode == TWaveStreamMode::Write)
    OpenWriteMode();
  else
    OpenReadMode();
}

void TWaveStream::Close() {
  if (!IsOpen) return;
  // IsOpen is cleared before the sizes are written, so if CloseWriteMode raises, the view still
  // counts as closed and a second Close (the destructor's too) does nothing.
  const bool writing = !ReadMode;
  IsOpen = false;
  if (writing) CloseWriteMode();
}

int64_t TWaveStream::Size() const {
  if (!IsOpen) return 0;
  if (ReadMode) return DataSize;
  // When writing, Size counts everything from the data start to the stream's end, including bytes
  // past the view's position.
  return std::max<int64_t>(OutputEnd() - DataPos, 0);
}

int64_t TWaveStream::InputEnd() const {
  // The flags are cleared first because seeks fail on a stream in a failed state; the caller's
  // position is put back afterwards.
  Input->clear();
  const auto here = Input->tellg();
  Input->seekg(0, std::ios::end);
  const auto end = Input->tellg();
  Input->seekg(here);
  return int64_t(end);
}

int64_t TWaveStream::OutputEnd() const {
  Output->clear();
  const auto here = Output->tellp();
  Output->seekp(0, std::ios::end);
  const auto end = Output->tellp();
  Output->seekp(here);
  return int64_t(end);
}

void TWaveStream::ReadExactly(void* buffer, int64_t count) {
  Input->clear();
  Input->read(static_cast<char*>(buffer), count);
  const bool complete = Input->gcount() == count;
  // The flags are cleared after the read as well, so a short read leaves the stream ready for the
  // next seek before the error is raised.
  Input->clear();
  if (!complete) throw EReadError();
}

void TWaveStream::WriteExactly(const void* buffer, int64_t count) {
  Output->write(static_cast<const char*>(buffer), count);
  if (!*Output) {
    Output->clear();
    throw EWriteError();
  }
}

void TWaveStream::SkipInput(int64_t count) {
  // A size that runs past the end stops at the end, where the chunk walk then finishes.
  const int64_t here = int64_t(Input->tellg());
  const int64_t end = InputEnd();
  Input->seekg(std::min(here + count, end));
}

void TWaveStream::OpenReadMode() {
  if (IsOpen) throw EWaveStreamError("Stream is already open");
  IsOpen = true;
  ReadMode = true;
  FormatBuffer.clear();
  DataPos = 0;
  DataSize = 0;
  if (Input == nullptr || StartInput < 0) throw EReadError();
  Input->clear();
  // Reading always starts where the view was made, so reopening reads the same wave again.
  Input->seekg(StartInput);
  uint8_t header[12];
  ReadExactly(header, 12);
  // Only the two identifiers are checked; the RIFF size in bytes 4 to 7 is not used.
  if (!IsId(header, "RIFF") || !IsId(header + 8, "WAVE")) throw EWaveStreamError("Wave is invalid");

  for (;;) {
    uint8_t chunk[8] = {};
    Input->clear();
    // A short read at the end leaves the zero-filled header, whose identifier reads as 0 and ends
    // the walk.
    Input->read(reinterpret_cast<char*>(chunk), 8);
    Input->clear();
    if (ReadU32(chunk) == 0) break;
    // Sizes are unsigned 32-bit values held in 64 bits, so the sums below cannot wrap.
    const int64_t bodySize = ReadU32(chunk + 4);
    if (IsId(chunk, "fmt ")) {
      // A lying size must not make us allocate what the stream cannot hold.
      if (bodySize > InputEnd() - int64_t(Input->tellg())) throw EReadError();
      FormatBuffer.assign(size_t(bodySize), 0);
      ReadExactly(FormatBuffer.data(), bodySize);
    } else if (IsId(chunk, "data")) {
      // The data body is only located, not read; if several data chunks appear, the last one wins.
      DataSize = bodySize;
      DataPos = int64_t(Input->tellg());
      SkipInput(bodySize);
    } else {
      SkipInput(bodySize);
    }
    // Files written to the RIFF rule pad an odd body with a zero byte; a chunk identifier
    // never starts with one, so a zero here is the pad and files without pads still read.
    if (bodySize % 2 == 1 && Input->peek() == 0) Input->get();
    Input->clear();
  }
  SetPosition(0);
}

void TWaveStream::OpenWriteMode() {
  if (IsOpen) throw EWaveStreamError("Stream is already open");
  // A format must have been set with SetFormat before a wave can be written.
  if (FormatBuffer.empty()) throw EWaveStreamError("Format is invalid");
  if (Output == nullptr || StartOutput < 0) throw EWriteError();
  IsOpen = true;
  ReadMode = false;
  Output->clear();
  Output->seekp(StartOutput);

  uint8_t riff[12];
  std::memcpy(riff, "RIFF", 4);
  PutU32(riff + 4, 0);  // filled in when the view closes
  std::memcpy(riff + 8, "WAVE", 4);
  WriteExactly(riff, 12);

  uint8_t fmt[8];
  std::memcpy(fmt, "fmt ", 4);
  PutU32(fmt + 4, uint32_t(FormatBuffer.size()));
  WriteExactly(fmt, 8);
  WriteExactly(FormatBuffer.data(), int64_t(FormatBuffer.size()));

  // The data chunk's identifier starts at the current position, so its size field lies 4 bytes
  // further on.
  HeaderPos = int64_t(Output->tellp()) + 4;
  uint8_t data[8];
  std::memcpy(data, "data", 4);
  PutU32(data + 4, 0);
  WriteExactly(data, 8);
  // Sample offset 0 of the view is the first byte after the data header.
  DataPos = int64_t(Output->tellp());
  SetPosition(0);
}

void TWaveStream::CloseWriteMode() {
  const int64_t end = OutputEnd();
  // The RIFF size counts everything after its own 8-byte header. A 16-byte format and 100 sample
  // bytes give end minus start of 12+8+16+8+100 = 144, so the RIFF size is 136.
  const int64_t riffSize = end - StartOutput - 8;
  const int64_t dataSize = end - DataPos;
  // Only the RIFF size is checked against 32 bits; the data size is always the smaller of the two.
  if (riffSize > int64_t(std::numeric_limits<uint32_t>::max())) throw EWriteError();
  uint8_t field[4];
  PutU32(field, uint32_t(riffSize));
  Output->seekp(StartOutput + 4);
  WriteExactly(field, 4);
  PutU32(field, uint32_t(dataSize));
  Output->seekp(HeaderPos);
  WriteExactly(field, 4);
  Output->seekp(0, std::ios::end);
}

int64_t TWaveStream::ReadWave(int64_t position, void* buffer, int64_t count) {
  if (!IsOpen) throw EWaveStreamError("Stream not opened");
  if (Input == nullptr) return 0;
  Input->clear();
  // Positions are relative to the data start; Read does the clamping, not this method.
  Input->seekg(DataPos + position);
  Input->read(static_cast<char*>(buffer), count);
  const int64_t read = Input->gcount();
  Input->clear();
  return read;
}

int64_t TWaveStream::WriteWave(int64_t position, const void* buffer, int64_t count) {
  if (!IsOpen) throw EWaveStreamError("Stream not opened");
  if (Output == nullptr) return 0;
  // A view opened for reading lets writes only overwrite existing samples: with Size 100, a write
  // of 30 bytes at 80 puts 20.
  if (ReadMode) count = std::min(count, std::max<int64_t>(DataSize - position, 0));
  Output->clear();
  Output->seekp(DataPos + position);
  Output->write(static_cast<const char*>(buffer), count);
  if (!*Output) {
    Output->clear();
    // A failed write reports 0 bytes, which WriteBuffer turns into EWriteError.
    return 0;
  }
  return count;
}
