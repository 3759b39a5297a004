/*
 * Tests HostSystemServices on the running machine: the platform id, the system directory, loading
 * libraries and looking up their entries by name, the screen-saver-running switch, and reading a
 * small value under the current user from the installed registry store. Two tests replace
 * process-wide state, installing a MemoryRegistry or substitute services, and end by installing
 * null to go back to the defaults.
 */
#include "platform/System.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/Registry.h"

using namespace platform;

namespace {

// Windows is the NT family: it keeps screen-saver passwords itself.
#ifdef _WIN32
constexpr uint32_t kThisPlatform = VER_PLATFORM_WIN32_NT;
#else
constexpr uint32_t kThisPlatform = VER_PLATFORM_POSIX;
#endif

TEST(HostSystemServicesTest, ThisPlatformIsNotThe9xFamily) {
  HostSystemServices system;
  EXPECT_EQ(system.PlatformId(), kThisPlatform);
  EXPECT_FALSE(system.SystemDirectory().empty());
}

// A library of the system that offers cos().
#ifdef _WIN32
constexpr const char* kMathsLibrary = "msvcrt.dll";
#else
constexpr const char* kMathsLibrary = "libm.so.6";
#endif

TEST(HostSystemServicesTest, LibrariesAreLoadedByNameAndEntriesFoundByName) {
  HostSystemServices system;
  LibraryHandle maths = system.LoadLibrary(kMathsLibrary);
  // A real system library has to load, and cos(0) returning 1 confirms that the looked-up address
  // is the actual function.
  ASSERT_NE(maths, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(system.GetProcAddress(maths, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(system.GetProcAddress(maths, "VerifyScreenSavePwd"), nullptr);
  EXPECT_TRUE(system.FreeLibrary(maths));
  // A missing library or entry, or a null handle, gives null rather than an error.
  EXPECT_EQ(system.LoadLibrary("PASSWORD.CPL"), nullptr);
  EXPECT_EQ(system.GetProcAddress(nullptr, "cos"), nullptr);
}

#ifdef _WIN32
// The system's own switch: the call goes through (whether the system reports the previous
// state is its own affair), and the services remember what they set.
TEST(HostSystemServicesTest, TheSaverRunningSwitchIsTheSystems) {
  HostSystemServices system;
  uint32_t previous = 0;
  EXPECT_TRUE(system.SystemParametersInfo(SPI_SCREENSAVERRUNNING, 1, &previous, 0));
  EXPECT_TRUE(system.ScreenSaverRunning());
  EXPECT_TRUE(system.SystemParametersInfo(SPI_SCREENSAVERRUNNING, 0, &previous, 0));
  EXPECT_FALSE(system.ScreenSaverRunning());
}
#else
TEST(HostSystemServicesTest, TheSaverRunningSwitchReportsItsPreviousState) {
  HostSystemServices system;
  uint32_t previous = 7;
  // Off Windows the services keep this flag themselves: any nonzero uiParam turns it on, and the
  // previous state is written back as 0 or 1.
  EXPECT_TRUE(system.SystemParametersInfo(SPI_SCREENSAVERRUNNING, 0xFFFFFFFFu, &previous, 0));
  EXPECT_EQ(previous, 0u);
  EXPECT_TRUE(system.ScreenSaverRunning());
  EXPECT_TRUE(system.SystemParametersInfo(SPI_SCREENSAVERRUNNING, 0, &previous, 0));
  EXPECT_EQ(previous, 1u);
  EXPECT_FALSE(system.ScreenSaverRunning());
  // Any other action is refused with false.
  EXPECT_FALSE(system.SystemParametersInfo(96, 1, &previous, 0));  // nothing else is offered
}
#endif

TEST(HostSystemServicesTest, ReadsUpToFourBytesOfAValueOfTheCurrentUser) {
  struct Case {
    const char* Name;
    const char* Values;  // the desktop key's lines, or null for no key
    std::optional<uint32_t> Read;
  };
  const Case cases[] = {
      {"no desktop key", nullptr, std::nullopt},
      {"no value", "\"Other\"=dword:00000001\n", std::nullopt},
      {"set", "\"ScreenSaveUsePassword\"=dword:00000001\n", 1u},
      {"cleared", "\"ScreenSaveUsePassword\"=dword:00000000\n", 0u},
      {"two bytes", "\"ScreenSaveUsePassword\"=hex:01,02\n", 0x0201u},
      {"too long for 4 bytes", "\"ScreenSaveUsePassword\"=hex(b):01,00,00,00,00,00,00,00\n", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    if (c.Values) text += std::string("[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n") + c.Values;
    // Each case installs a fresh store parsed from its text, so no case sees another's values.
    InstallRegistry(MemoryRegistry::FromText(text));
    HostSystemServices system;
    // The 9s are not checked; out is compared only after a successful read.
    uint8_t out[4] = {9, 9, 9, 9};
    const bool read = system.ReadUserValue4("Control Panel\\Desktop", "ScreenSaveUsePassword", out);
    EXPECT_EQ(read, c.Read.has_value()) << c.Name;
    if (read && c.Read) {
      // The bytes are combined little-endian, so "hex:01,02" reads as 0x0201; eight bytes of data
      // are too many and the read fails.
      EXPECT_EQ(uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24,
                *c.Read) << c.Name;
    }
  }
  InstallRegistry(nullptr);
}

TEST(SystemServicesTest, InstalledServicesReplaceThisMachinesAndGoBack) {
  // Overrides only PlatformId, so the check shows that System() now returns the installed object.
  class Nineties : public HostSystemServices {
   public:
    uint32_t PlatformId() override { return VER_PLATFORM_WIN32_WINDOWS; }
  };
  auto previous = InstallSystemServices(std::make_unique<Nineties>());
  EXPECT_EQ(System().PlatformId(), uint32_t(VER_PLATFORM_WIN32_WINDOWS));
  // Installing null brings back the services of this machine.
  InstallSystemServices(nullptr);
  EXPECT_EQ(System().PlatformId(), kThisPlatform);
}

}  // namespace
