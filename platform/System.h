#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The kernel services the host needs beyond windows: which platform family this is,
// libraries loaded by name at run time, the system directory, the system-wide
// "a screen saver is running" switch, and reading a small value of the current user's
// store. Installable, so that tests can play another platform with fake libraries.
namespace platform {

// Platform families as the kernel reports them.
enum : uint32_t {
  VER_PLATFORM_WIN32s = 0,
  VER_PLATFORM_WIN32_WINDOWS = 1,  // the 9x family: keeps a screen-saver password itself
  VER_PLATFORM_WIN32_NT = 2,
  VER_PLATFORM_POSIX = 0x100,      // this platform
};

// SystemParametersInfo actions.
enum : uint32_t { SPI_SCREENSAVERRUNNING = 97 };

using LibraryHandle = void*;

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  virtual uint32_t PlatformId() = 0;
  // The system directory, without a trailing separator unless it is a root.
  virtual std::string SystemDirectory() = 0;
  // Null when the library cannot be loaded.
  virtual LibraryHandle LoadLibrary(const std::string& name) = 0;
  virtual void* GetProcAddress(LibraryHandle library, const std::string& name) = 0;
  virtual bool FreeLibrary(LibraryHandle library) = 0;
  virtual bool SystemParametersInfo(uint32_t action, uint32_t param, void* pvParam,
                                    uint32_t winIni) = 0;
  // Opens keyPath of the current user, reads up to 4 bytes of the value into out (zeros
  // beyond the stored bytes) and closes the key. False when the key cannot be opened or the
  // value cannot be read into 4 bytes.
  virtual bool ReadUserValue4(const std::string& keyPath, const std::string& valueName,
                              uint8_t out[4]) = 0;
};

// The services of this machine, one implementation per platform (posix/, win32/): never the
// 9x family; libraries through the system's loader. On Linux the screen-saver-running switch
// is kept in the process; on Windows it is the system's own, and kept here as well.
class HostSystemServices : public SystemServices {
 public:
  uint32_t PlatformId() override;
  std::string SystemDirectory() override;
  LibraryHandle LoadLibrary(const std::string& name) override;
  void* GetProcAddress(LibraryHandle library, const std::string& name) override;
  bool FreeLibrary(LibraryHandle library) override;
  bool SystemParametersInfo(uint32_t action, uint32_t param, void* pvParam,
                            uint32_t winIni) override;
  bool ReadUserValue4(const std::string& keyPath, const std::string& valueName,
                      uint8_t out[4]) override;
  bool ScreenSaverRunning() const { return SaverRunning; }

 private:
  bool SaverRunning = false;
};

SystemServices& System();
// Installs other services (null: this machine's again); returns the ones installed before.
std::unique_ptr<SystemServices> InstallSystemServices(std::unique_ptr<SystemServices> services);

}  // namespace platform
