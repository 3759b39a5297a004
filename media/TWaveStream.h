#pragma once
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "platform/Exception.h"

class EWaveStreamError : public Exception {
 public:
  using Exception::Exception;
};

// A read that got fewer bytes than it needed.
class EReadError : public Exception {
 public:
  EReadError() : Exception("Stream read error") {}
};

// A write that could not put all its bytes.
class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
};

// A stream of samples: a position over the sample bytes, with the clip's format beside it.
class TCustomWaveStream {
 public:
  virtual ~TCustomWaveStream() = default;

  virtual const std::vector<uint8_t>& Format() const = 0;
  virtual void SetFormat(const std::vector<uint8_t>& format) = 0;
  virtual int64_t Size() const = 0;

  int64_t Position() const { return ViewPosition; }
  void SetPosition(int64_t position) { ViewPosition = position < 0 ? 0 : position; }
  // Reads at most count bytes (never beyond Size while reading); returns the bytes read.
  int64_t Read(void* buffer, int64_t count);
  int64_t Write(const void* buffer, int64_t count);
  // Like Read and Write, raising EReadError / EWriteError when not every byte moved.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);

 protected:
  virtual bool ClampReads() const = 0;
  virtual int64_t ReadWave(int64_t position, void* buffer, int64_t count) = 0;
  virtual int64_t WriteWave(int64_t position, const void* buffer, int64_t count) = 0;

 private:
  int64_t ViewPosition = 0;
};

// A sample stream that owns a copy of its format record.
class TCustomWaveStream2 : public TCustomWaveStream {
 public:
  const std::vector<uint8_t>& Format() const override { return FormatBuffer; }
  void SetFormat(const std::vector<uint8_t>& format) override { FormatBuffer = format; }

 protected:
  std::vector<uint8_t> FormatBuffer;
};

enum class TWaveStreamMode { Read, Write };

// A RIFF WAVE view over another stream (not owned), starting at that stream's position when
// the view is made. Reading finds the "fmt " and "data" chunks; writing lays out the header,
// and closing the view fills in the sizes.
class TWaveStream : public TCustomWaveStream2 {
 public:
  explicit TWaveStream(std::istream& stream);
  explicit TWaveStream(std::ostream& stream);
  explicit TWaveStream(std::iostream& stream);
  ~TWaveStream() override;  // closes; errors while closing are dropped (call Close to see them)
  TWaveStream(const TWaveStream&) = delete;
  TWaveStream& operator=(const TWaveStream&) = delete;

  void Open(TWaveStreamMode mode);
  // Ends the view; a writing view fills in the RIFF and "data" sizes and leaves the stream
  // at its end.
  void Close();
  bool Opened() const { return IsOpen; }
  bool Reading() const { return ReadMode; }

  // 0 when not opened; the "data" size when reading; the bytes after the "data" header when
  // writing.
  int64_t Size() const override;
  int64_t DataPosition() const { return DataPos; }

 protected:
  bool ClampReads() const override { return IsOpen && ReadMode; }
  int64_t ReadWave(int64_t position, void* buffer, int64_t count) override;
  int64_t WriteWave(int64_t position, const void* buffer, int64_t count) override;

 private:
  void OpenReadMode();
  void OpenWriteMode();
  void CloseWriteMode();
  int64_t InputEnd() const;
  int64_t OutputEnd() const;
  void ReadExactly(void* buffer, int64_t count);
  void WriteExactly(const void* buffer, int64_t count);
  void SkipInput(int64_t count);

  std::istream* Input = nullptr;
  std::ostream* Output = nullptr;
  int64_t StartInput = -1;
  int64_t StartOutput = -1;
  bool IsOpen = false;
  bool ReadMode = false;
  int64_t DataPos = 0;
  int64_t DataSize = 0;
  int64_t HeaderPos = 0;  // writing: where the "data" size goes
};
