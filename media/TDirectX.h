#pragma once
#include <cstdint>

#include "platform/Device2D.h"
#include "platform/Exception.h"

// Errors of the display layer. Each carries the exact message for the user.
class EDirectXError : public Exception {
 public:
  using Exception::Exception;
};
class EDirectDrawError : public EDirectXError {
 public:
  using EDirectXError::EDirectXError;
};
class EDirectDrawClipperError : public EDirectXError {
 public:
  using EDirectXError::EDirectXError;
};
class EDirectDrawPaletteError : public EDirectXError {
 public:
  using EDirectXError::EDirectXError;
};
class EDirectDrawSurfaceError : public EDirectXError {
 public:
  using EDirectXError::EDirectXError;
};
class EDXDrawError : public EDirectXError {
 public:
  using EDirectXError::EDirectXError;
};

// The one family of creation-failure messages; %s is the object's name.
inline constexpr const char* SCannotMade = "%s cannot be made";
inline constexpr const char* SCannotInitialized = "%s cannot be initialized";
inline constexpr const char* SNotMade = "%s not made";

// Base of the wrapper objects: the result of the last platform call made through the object.
// Failures are recorded, not raised, unless an operation says otherwise.
class TDirectX {
 public:
  virtual ~TDirectX() = default;
  platform::HRESULT LastResult() const { return Result; }

 protected:
  void SetLastResult(platform::HRESULT result) {
    Result = result;
    if (result != platform::DD_OK) Check();
  }
  // Called for every recorded failure; nothing here raises, a subclass may.
  virtual void Check() {}

 private:
  platform::HRESULT Result = platform::DD_OK;
};
