/*
 * Lets command-line options override loaded settings: each argument is reduced to its bare name,
 * switch names set the bird sound, and value options consume the next argument, which is checked
 * before it is stored. A bad value is reported on stderr and leaves the stored setting as it was;
 * unknown names are ignored.
 */
#include "host/HostOptions.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/SysUtils.h"
#include "settings/Settings.h"

using platform::ParamCount;
using platform::ParamStr;

namespace {

// The ranges of the dialog's track bars, so that a host offers what the dialog offers.
struct NumberOption {
  const char* Name;
  int32_t Min;
  int32_t Max;
  // A pointer to member, so one ApplyNumber serves every numeric field.
  int32_t TSettings::*Field;
};
constexpr NumberOption kNumbers[] = {
    {"wave-size", 1, 500, &TSettings::WaveSize},
    {"frame-count", 5, 50, &TSettings::FrameCount},
    {"wave-start-y", 0, 100, &TSettings::WaveStartY},
};

struct BackgroundName {
  const char* Name;
  TBackType BackType;
};
constexpr BackgroundName kBackgrounds[] = {
    {"default", TBackType::Default}, {"desktop", TBackType::Desktop}, {"pictures", TBackType::UserPictures}};

// "--name" or "-name" without its dashes; empty for anything else.
std::string OptionName(const std::string& argument) {
  // rfind at position 0 is a prefix test: "--wave-size" gives "wave-size", "-x" gives "x", "wave"
  // gives "".
  if (argument.rfind("--", 0) == 0) return argument.substr(2);
  if (argument.rfind("-", 0) == 0) return argument.substr(1);
  return {};
}

void Reject(const std::string& option, const std::string& problem) {
  std::fprintf(stderr, "lumenmere: --%s: %s; the stored setting is kept\n", option.c_str(),
               problem.c_str());
}

void ApplyNumber(const NumberOption& option, int index) {
  if (index > ParamCount()) {
    Reject(option.Name, "a value is missing");
    return;
  }
  const std::string text = ParamStr(index);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must parse: "12a" stops early and "+5" does not parse at all, so both are
  // rejected.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    Reject(option.Name, "'" + text + "' is not a number");
  } else if (value < option.Min || value > option.Max) {
    // For example, frame-count 60 is reported as outside 5 .. 50.
    Reject(option.Name, "'" + text + "' is outside " + std::to_string(option.Min) + " .. " +
                            std::to_string(option.Max));
  } else {
    Settings.*option.Field = value;
  }
}

void ApplyBackground(int index) {
  // A missing value becomes empty text, which matches no name and is reported as ''.
  const std::string text = index <= ParamCount() ? ParamStr(index) : std::string();
  for (const BackgroundName& background : kBackgrounds) {
    if (text == background.Name) {
      Settings.BackType = background.BackType;
      return;
    }
  }
  Reject("background", "'" + text + "' is none of default, desktop, pictures");
}

}  // namespace

void ApplyHostOptions() {
  // The ++i calls skip the value just consumed, even a rejected one, so it is never read as an
  // option; when an option repeats, the last valid value wins.
  for (int i = 1; i <= ParamCount(); ++i) {
    const std::string name = OptionName(ParamStr(i));
    if (name == "bird-sound") {
      Settings.SndBird = true;
    } else if (name == "no-bird-sound") {
      Settings.SndBird = false;
    } else if (name == "background") {
      ApplyBackground(++i);
    } else {
      for (const NumberOption& option : kNumbers) {
        if (name == option.Name) ApplyNumber(option, ++i);
      }
    }
  }
}
