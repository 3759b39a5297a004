#pragma once
#include <cstdlib>

// Sets an environment variable of the test process, or removes it (null value).
inline void SetTestEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");  // an empty value removes it
#else
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}
