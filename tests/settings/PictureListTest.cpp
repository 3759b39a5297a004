/*
 * Checks the picture-list text format in both directions. One table gives texts and the lists
 * ReadPictureList must return for them. A second table gives lists and the text WritePictureList
 * must produce, and each of those texts is also read back. A seeded random round trip then runs
 * over 5000 lists. Every table row carries a name, which gtest uses as the test-name suffix and,
 * through PrintTo, as the printed form, so a failing row is reported by that name rather than by
 * its bytes.
 */
#include <gtest/gtest.h>

#include <random>

#include "settings/PictureList.h"

namespace {

using List = std::vector<std::string>;

// One row of the read table; name goes unchanged into the test name through the name generator
// below, so it must stay a valid gtest name of letters and digits.
struct ReadCase {
  const char* name;
  std::string text;
  List expected;
};

// Without this overload gtest would dump the struct's raw bytes in failure messages.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class PictureListRead : public testing::TestWithParam<ReadCase> {};

// Whole vectors are compared, so a lost or extra empty item fails just as a wrong item does.
TEST_P(PictureListRead, Reads) { EXPECT_EQ(ReadPictureList(GetParam().text), GetParam().expected); }

// The rows pin the edge cases down. "a;" reads as {"a",""}, yet "a; " reads as {"a"}, so blanks
// after a trailing semicolon cancel its empty item. An empty text gives no items, which leaves two
// quotes as the way to read one empty item. EndsAtNul builds its text with an explicit length of 6
// so the NUL really sits inside it; a plain literal would end there and never test the cut.
INSTANTIATE_TEST_SUITE_P(
    Texts, PictureListRead,
    testing::Values(
        ReadCase{"Empty", "", {}},
        ReadCase{"OnlyBlanks", " \t \r\n ", {}},
        ReadCase{"One", "C:\\a.jpg", {"C:\\a.jpg"}},
        ReadCase{"QuotedSecond", "C:\\a.jpg;\"D:\\My Pics\\b.jpg\"", {"C:\\a.jpg", "D:\\My Pics\\b.jpg"}},
        ReadCase{"UnquotedBlankSplits", "C:\\a.jpg;D:\\My Pics\\b.jpg", {"C:\\a.jpg", "D:\\My", "Pics\\b.jpg"}},
        ReadCase{"BlanksSeparateLikeSemicolons", "a b;c", {"a", "b", "c"}},
        ReadCase{"TwoQuotesIsOneEmptyItem", "\"\"", {""}},
        ReadCase{"DoubledQuoteInside", "\"say \"\"hi\"\"\";x", {"say \"hi\"", "x"}},
        ReadCase{"TrailingSemicolonAddsEmptyItem", "a;", {"a", ""}},
        ReadCase{"TrailingSemicolonThenBlankAddsNothing", "a; ", {"a"}},
        ReadCase{"LoneSemicolon", ";", {"", ""}},
        ReadCase{"LeadingSemicolon", ";a", {"", "a"}},
        ReadCase{"DoubleSemicolon", "a;;b", {"a", "", "b"}},
        ReadCase{"BlanksAroundSemicolon", "  a  ;  b  ", {"a", "b"}},
        ReadCase{"ControlCharactersAreBlanks", "a\x01\x1f" "b", {"a", "b"}},
        ReadCase{"UnterminatedQuoteTakesTheRest", "\"a;b c", {"a;b c"}},
        ReadCase{"QuoteThenText", "\"a\"b", {"a", "b"}},
        ReadCase{"QuoteInsideUnquotedItem", "a\"b;c", {"a\"b", "c"}},
        ReadCase{"EndsAtNul", std::string("a;b\0;c", 6), {"a", "b"}},
        ReadCase{"MultiByteCharacters", "\xC3\x85sa.jpg;\"\xE6\xB9\x96 \xF0\x9F\x8F\x9E.png\"",
                 {"\xC3\x85sa.jpg", "\xE6\xB9\x96 \xF0\x9F\x8F\x9E.png"}},
        ReadCase{"StrayLeadByteDoesNotSwallowTheDelimiter", "a\xC3;b\xE6\xB9;c", {"a\xC3", "b\xE6\xB9", "c"}},
        ReadCase{"StrayLeadByteBeforeQuote", "\"a\xC3\";b", {"a\xC3", "b"}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// One row of the write table; expected must also read back as items, since the same row checks
// both directions.
struct WriteCase {
  const char* name;
  List items;
  std::string expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class PictureListWrite : public testing::TestWithParam<WriteCase> {};

// The expected text is read back, not the writer's output, so the read check stays meaningful even
// when the write check fails.
TEST_P(PictureListWrite, WritesAndReadsBack) {
  const WriteCase& c = GetParam();
  EXPECT_EQ(WritePictureList(c.items), c.expected);
  EXPECT_EQ(ReadPictureList(c.expected), c.items);
}

// In these rows an item is quoted when it holds a blank, semicolon, quote or control character, or
// when it is a lone empty item. An empty item among others is written as nothing between
// semicolons, so {"",""} becomes ";" and {"a","","b",""} becomes "a;;b;".
INSTANTIATE_TEST_SUITE_P(
    Lists, PictureListWrite,
    testing::Values(
        WriteCase{"Empty", {}, ""},
        WriteCase{"OneEmptyItem", {""}, "\"\""},
        WriteCase{"Plain", {"C:\\a.jpg", "b.png"}, "C:\\a.jpg;b.png"},
        WriteCase{"BlankQuoted", {"C:\\a.jpg", "D:\\My Pics\\b.jpg"}, "C:\\a.jpg;\"D:\\My Pics\\b.jpg\""},
        WriteCase{"SemicolonQuoted", {"a;b"}, "\"a;b\""},
        WriteCase{"QuoteDoubled", {"say \"hi\""}, "\"say \"\"hi\"\"\""},
        WriteCase{"ControlCharacterQuoted", {"a\tb", "c\x01"}, "\"a\tb\";\"c\x01\""},
        WriteCase{"OnlyBlank", {" "}, "\" \""},
        WriteCase{"EmptyItemsAmongOthers", {"a", "", "b", ""}, "a;;b;"},
        WriteCase{"TwoEmptyItems", {"", ""}, ";"},
        WriteCase{"MultiByteUnquoted", {"\xC3\x85sa.jpg"}, "\xC3\x85sa.jpg"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Every list the writer produces reads back as the same list: lists drawn from the
// characters that matter to the format (NUL aside, which ends a stored text).
TEST(PictureList, EveryWrittenListReadsBack) {
  // Whole pieces are joined into items, so multi-byte pieces land right beside quotes, blanks and
  // semicolons.
  const std::vector<std::string> pieces = {"a", "Z", " ", ";", "\"", "\t", "\x01", "\x1f", "\\",
                                           "\xC3\xA9", "\xE6\xB9\x96", "\xF0\x9F\x8F\x9E", "\xC3", "\x7f"};
  // The fixed seed draws the same 5000 lists on every run, so a failure repeats.
  std::mt19937 random(20240607);
  for (int round = 0; round < 5000; ++round) {
    // Up to four items of up to four pieces each. Empty lists and empty items are both drawn,
    // which covers the cases where the writer must quote an empty item.
    List items(random() % 5);
    for (std::string& item : items) {
      const size_t length = random() % 5;
      for (size_t k = 0; k < length; ++k) item += pieces[random() % pieces.size()];
    }
    const std::string text = WritePictureList(items);
    // ASSERT stops at the first mismatch; the brackets make leading and trailing blanks of the
    // written text visible.
    ASSERT_EQ(ReadPictureList(text), items) << "text: [" << text << "]";
  }
}

}  // namespace
