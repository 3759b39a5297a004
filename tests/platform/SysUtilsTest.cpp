/*
 * Tests the text and command-line helpers: StrToInt and the message of its EConvertError, case
 * comparison and folding limited to ASCII letters, the blank-text test, and ParamCount and
 * ParamStr after the global command line has been set.
 */
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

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
      // The message quotes the input exactly, the empty string included.
      EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
    }
  }
}

TEST(TextRulesTest, NamesCompareWithoutTheCaseOfAsciiLettersOnly) {
  struct Row {
    std::string_view A, B;
    bool Same;
  };
  const Row rows[] = {
      {"HKEY_CURRENT_USER", "hkey_current_user", true},
      {"JPG", "jpg", true},
      {"", "", true},
      {"jpg", "jpeg", false},
      {"jpg", "jp", false},
      {"a[", "A{", false},           // '[' and '{' differ by the case bit but are no letters
      {"\xC3\x84", "\xC3\xA4", false},  // bytes beyond ASCII compare as they are
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SameText(row.A, row.B), row.Same) << row.A << " / " << row.B;
    // FoldCase must agree with SameText, so folded strings can serve as keys for comparisons that
    // ignore case.
    EXPECT_EQ(FoldCase(row.A) == FoldCase(row.B), row.Same) << row.A << " / " << row.B;
  }
  EXPECT_EQ(FoldCase("WindowsScreenSaverClass\nPreview"), "windowsscreensaverclass\npreview");
}

TEST(TextRulesTest, BlankTextHoldsOnlyTheSpaceAndCodesBelowIt) {
  using namespace std::string_view_literals;
  // Blank means every byte is at most 0x20; DEL and bytes above 0x7F count as text.
  const std::pair<std::string_view, bool> rows[] = {
      {""sv, true},
      {" \t\r\n"sv, true},
      {"\0"sv, true},  // a NUL is a control character like the others
      {"\x01\x1F "sv, true},
      {" a "sv, false},
      {"\x7F"sv, false},
      {"\xC2\xA0"sv, false},  // a no-break space in UTF-8 is text
  };
  for (const auto& [text, blank] : rows) {
    EXPECT_EQ(BlankText(text), blank) << testing::PrintToString(std::string(text));
  }
}

TEST(CommandLineTest, ParamStrReadsPastTheEndAsEmpty) {
  const char* argv[] = {"lumenmere", "/p", "4242"};
  SetCommandLine(3, argv);
  // The program name is entry 0 and is not counted.
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(0), "lumenmere");
  EXPECT_EQ(ParamStr(2), "4242");
  EXPECT_EQ(ParamStr(3), "");
  // Any index outside the arguments, negative ones included, gives an empty string rather than an
  // error.
  EXPECT_EQ(ParamStr(-1), "");
  SetCommandLine({"lumenmere"});
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(1), "");
}

}  // namespace
