#include "loader/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PixelBuffer.h"
#ifdef _WIN32
#include "platform/win32/Win32Text.h"
#endif

namespace {

[[noreturn]] void CannotOpen(const std::string& path, int error) {
  throw platform::EPictureError(
      Format("Cannot open file \"%s\". %s", path.c_str(), std::strerror(error)));
}

// Opens for reading, not inherited by child processes. Paths are UTF-8; Windows takes
// them as UTF-16, and reads files as bytes only when told to.
int OpenForReading(const std::string& path) {
#ifdef _WIN32
  return ::_wopen(platform::WideFromUtf8(path).c_str(), O_RDONLY | O_BINARY | O_NOINHERIT);
#else
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

class FileHandle {
 public:
  explicit FileHandle(int fd) : Fd(fd) {}
  ~FileHandle() {
    if (Fd >= 0) ::close(Fd);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int Fd;
};

}  // namespace

std::vector<uint8_t> ReadPictureFile(const std::string& path) {
  FileHandle file(OpenForReading(path));
  if (file.Fd < 0) CannotOpen(path, errno);
  struct stat info {};
  if (::fstat(file.Fd, &info) != 0) CannotOpen(path, errno);
  if (S_ISDIR(info.st_mode)) CannotOpen(path, EISDIR);
  if (info.st_size > MaxPictureFileBytes)
    throw platform::EPictureError(Format("Picture file is too large (%s)", path.c_str()));

  std::vector<uint8_t> bytes;
  // Read in pieces until the end: the size from fstat is only a first guess (pipes, files
  // that grow), and the limit holds whatever the file turns out to be.
  bytes.reserve(static_cast<size_t>(info.st_size > 0 ? info.st_size : 0));
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.Fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      CannotOpen(path, errno);
    }
    if (got == 0) break;
    if (static_cast<int64_t>(bytes.size()) + got > MaxPictureFileBytes)
      throw platform::EPictureError(Format("Picture file is too large (%s)", path.c_str()));
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}
