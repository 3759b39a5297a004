#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>

using namespace platform;

namespace {

TEST(StrToIntTest, AcceptsSignedDecimalsInRangeAndNamesTheTextOtherwise) {
  const std::pair<std::string, std::optional<int32_t>> cases[] = {
      {"4242", 4242},
      {"-17", -17},
      {"+8", 8},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"12a", std::nullopt},
      {"0x1A", std::nullopt},
      {" 12", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    if (value) {
      EXPECT_EQ(StrToInt(text), *value) << text;
      continue;
    }
    try {
      StrToInt(text);
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const EConvertError& error) {
      EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
    }
  }
}

TEST(CommandLineTest, ParamStrReadsPastTheEndAsEmpty) {
  const char* argv[] = {"lumenmere", "/p", "4242"};
  SetCommandLine(3, argv);
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(0), "lumenmere");
  EXPECT_EQ(ParamStr(2), "4242");
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(-1), "");
  SetCommandLine({"lumenmere"});
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(1), "");
}

}  // namespace
