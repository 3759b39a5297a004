/*
 * Stands in for the platform's system services in tests. A test sets the public fields to choose
 * the platform family, which libraries and entry points exist, the desktop password value and the
 * verifier's answer. It then installs the fake and afterwards reads Log, which records every call
 * in order. Creating a fake makes it the one the static password entry points report to.
 * Destroying it clears that only while it is still current.
 */
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/ScreenSaver.h"
#include "platform/System.h"

// Kernel services of a chosen platform family, with password libraries that write down
// every call. The libraries' entry points are plain functions, so they report to the one
// fake that is current.
class FakeSystem final : public platform::SystemServices {
 public:
  uint32_t Platform = platform::VER_PLATFORM_POSIX;
  std::string SystemDir = "C:\\WINDOWS\\SYSTEM";
  std::optional<uint32_t> UsePassword;  // none: the desktop key cannot be opened
  std::set<std::string> Libraries{"PASSWORD.CPL", "C:\\WINDOWS\\SYSTEM\\MPR.DLL"};
  std::set<std::string> Entries{"VerifyScreenSavePwd", "PwdChangePasswordA"};
  int32_t VerifyResult = 1;
  // Runs inside the verifier, as its own dialog's message loop would.
  std::function<void(uintptr_t window)> DuringVerify;
  std::vector<std::string> Log;
  bool SaverRunning = false;

  FakeSystem() { Current() = this; }
  ~FakeSystem() override {
    if (Current() == this) Current() = nullptr;
  }
  static FakeSystem*& Current() {
    static FakeSystem* current = nullptr;
    return current;
  }

  uint32_t PlatformId() override { return Platform; }
  std::string SystemDirectory() override { return SystemDir; }
  platform::LibraryHandle LoadLibrary(const std::string& name) override {
    Log.push_back("load " + name);
    if (!Libraries.count(name)) return nullptr;
    Loaded.push_back(name);
    // A handle is the address of the stored name, so FreeLibrary can log which library it frees.
    return &Loaded.back();
  }
  void* GetProcAddress(platform::LibraryHandle, const std::string& name) override {
    Log.push_back("entry " + name);
    if (!Entries.count(name)) return nullptr;
    if (name == "VerifyScreenSavePwd") return reinterpret_cast<void*>(&Verify);
    if (name == "PwdChangePasswordA") return reinterpret_cast<void*>(&Change);
    return nullptr;
  }
  bool FreeLibrary(platform::LibraryHandle library) override {
    Log.push_back("free " + *static_cast<std::string*>(library));
    return true;
  }
  bool SystemParametersInfo(uint32_t action, uint32_t param, void* pvParam, uint32_t winIni) override {
    char text[64];
    // For example, action 97 with param 0, a pointer and winIni 0 logs "spi 97 00000000 ptr 0".
    std::snprintf(text, sizeof text, "spi %u %08x %s %u", action, param, pvParam ? "ptr" : "null", winIni);
    Log.push_back(text);
    // Answers with the previous running state before recording the new one, so param 1 followed by
    // param 0 reads back 1 on the second call.
    if (pvParam) *static_cast<uint32_t*>(pvParam) = SaverRunning ? 1 : 0;
    SaverRunning = param != 0;
    return true;
  }
  bool ReadUserValue4(const std::string& key, const std::string& value, uint8_t out[4]) override {
    Log.push_back("read " + key + "\\" + value);
    if (!UsePassword) return false;
    // Written low byte first: a value of 1 gives 01 00 00 00.
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(*UsePassword >> (8 * i));
    return true;
  }

 private:
  // Static so its address can serve as a library entry point; it reaches the test only through
  // Current(), so a fake must be alive when it is called.
  static int32_t Verify(uintptr_t window) {
    FakeSystem* self = Current();
    self->Log.push_back("verify " + std::to_string(window));
    if (self->DuringVerify) self->DuringVerify(window);
    return self->VerifyResult;
  }
  static uint32_t Change(const char* key, uintptr_t window, uint32_t r1, uint32_t r2) {
    Current()->Log.push_back("change " + std::string(key) + " " + std::to_string(window) + " " +
                             std::to_string(r1) + " " + std::to_string(r2));
    return 0;
  }

  std::deque<std::string> Loaded;  // stable addresses: they are the library handles
};
