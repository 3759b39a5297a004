#pragma once
#include <cstdarg>
#include <stdexcept>
#include <string>

// Root of the program's error hierarchy. Errors carry the exact user-visible message.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// printf-style formatting for error messages ("%s cannot be made").
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
