/*
 * Tests RegistryTree, the in-memory tree of keys and typed values that reads and writes the text
 * export format. Parse takes the whole text plus a path that error reports name, and raises
 * ERegistryFileError carrying that path and a line number. CreateKey and SetValue build trees
 * directly and return false on malformed input. HasKey, FindValue, ValueNames and KeyPaths query
 * the result, matching names regardless of letter case. ToText writes a tree back out, and the
 * round-trip tests compare the reparsed tree with operator==. Limits on key depth and path length
 * are checked both at the key line and on direct creation.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/Registry.h"

using namespace platform;

namespace {

// A full path including the root, unlike the relative key used with RegistryKey.
const std::string kKey = "HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere";

std::string File(const std::string& body) {
  return "Windows Registry Editor Version 5.00\n\n[" + kKey + "]\n" + body;
}

// A key path of the given number of levels below HKEY_CURRENT_USER.
std::string DeepPath(size_t levels) {
  std::string path = "HKEY_CURRENT_USER";
  for (size_t i = 0; i < levels; ++i) path += "\\a";
  return path;
}

RegValue Raw(uint32_t type, std::vector<uint8_t> bytes) { return RegValue::Bytes(type, std::move(bytes)); }

struct ParseCase {
  const char* name;
  std::string text;
  std::string valueName;
  std::optional<RegValue> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class RegistryParse : public testing::TestWithParam<ParseCase> {};

TEST_P(RegistryParse, ReadsValue) {
  const ParseCase& c = GetParam();
  // The file name given here appears only in error reports from these tests.
  const RegistryTree tree = RegistryTree::Parse(c.text, "test.reg");
  const RegValue* value = tree.FindValue(kKey, c.valueName);
  // A null expectation means the value must be absent after parsing, as in the deleted-value case.
  if (!c.expected) {
    EXPECT_EQ(value, nullptr);
    return;
  }
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Type, c.expected->Type);
  // AsText is streamed only to make a data mismatch readable.
  EXPECT_EQ(value->Data, c.expected->Data) << value->AsText();
}

// DWORDs take one to eight hex digits in any case ("FfFf" is 0xFFFF). In quoted text "\\" and "\""
// are unescaped and any other backslash pair is kept. hex(2) and hex(1) bytes are UTF-16LE
// converted to UTF-8, with a lone surrogate replaced and an inner NUL kept. QWORD, multi-string
// and over-long DWORD data stay raw. A trailing backslash continues onto the next line, skipping
// that line's leading blanks. Later definitions win, "-" deletes, and key sections merge
// regardless of case. Under REGEDIT4, text and hex(2) bytes are single-byte characters rather than
// UTF-16.
INSTANTIATE_TEST_SUITE_P(
    Forms, RegistryParse,
    testing::Values(
        ParseCase{"Dword", File("\"FrameCount\"=dword:0000000c\n"), "FrameCount", RegValue::Dword(12)},
        ParseCase{"DwordUpperCaseShort", File("\"a\"=DWORD:FfFf\n"), "a", RegValue::Dword(0xFFFF)},
        ParseCase{"DwordNegative", File("\"a\"=dword:ffffffff\n"), "a", RegValue::Dword(0xFFFFFFFF)},
        ParseCase{"QuotedWithEscapes", File(R"("BackPic"="C:\\a.jpg;\"D:\\My Pics\\b.jpg\"")" "\n"),
                  "BackPic", RegValue::Text(R"(C:\a.jpg;"D:\My Pics\b.jpg")")},
        ParseCase{"UnknownEscapeKeptAsIs", File(R"("a"="x\ny")" "\n"), "a", RegValue::Text(R"(x\ny)")},
        ParseCase{"EmptyText", File("\"a\"=\"\"\n"), "a", RegValue::Text("")},
        ParseCase{"Utf8Text", File("\"a\"=\"\xC3\x85sa \xE6\xB9\x96\"\n"), "a",
                  RegValue::Text("\xC3\x85sa \xE6\xB9\x96")},
        ParseCase{"DefaultValue", File("@=\"x\"\n"), "", RegValue::Text("x")},
        ParseCase{"BlanksAroundEquals", File("\"a\" =  dword:1\n"), "a", RegValue::Dword(1)},
        ParseCase{"CommentAfterValue", File("\"a\"=dword:2 ; two\n"), "a", RegValue::Dword(2)},
        ParseCase{"Binary", File("\"a\"=hex:01,ff,7\n"), "a", Raw(REG_BINARY, {1, 255, 7})},
        ParseCase{"EmptyBinary", File("\"a\"=hex:\n"), "a", Raw(REG_BINARY, {})},
        ParseCase{"ExpandableTextIsUtf16", File("\"a\"=hex(2):25,00,41,00,25,00,e9,00,00,00\n"), "a",
                  RegValue::Text("%A%\xC3\xA9", REG_EXPAND_SZ)},
        ParseCase{"SurrogatePair", File("\"a\"=hex(2):3c,d8,de,df,00,00\n"), "a",
                  RegValue::Text("\xF0\x9F\x8F\x9E", REG_EXPAND_SZ)},
        ParseCase{"LoneSurrogateReplaced", File("\"a\"=hex(1):3c,d8,41,00,00,00\n"), "a",
                  RegValue::Text("\xEF\xBF\xBD" "A", REG_SZ)},
        ParseCase{"TextWithInnerNul", File("\"a\"=hex(1):41,00,00,00,42,00,00,00\n"), "a",
                  RegValue::Text(std::string("A\0B", 3), REG_SZ)},
        ParseCase{"QwordKeptRaw", File("\"a\"=hex(b):01,02,03,04,05,06,07,08\n"), "a",
                  Raw(REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8})},
        ParseCase{"MultiTextKeptRaw", File("\"a\"=hex(7):41,00,00,00,00,00\n"), "a",
                  Raw(REG_MULTI_SZ, {0x41, 0, 0, 0, 0, 0})},
        ParseCase{"LongDwordKeptRaw", File("\"a\"=hex(4):01,00,00,00,00,00,00,00\n"), "a",
                  Raw(REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0})},
        ParseCase{"ContinuationLines", File("\"a\"=hex:01,02,\\\n  03,\\\n\t04\n"), "a",
                  Raw(REG_BINARY, {1, 2, 3, 4})},
        ParseCase{"CrLfLineEnds",
                  "Windows Registry Editor Version 5.00\r\n\r\n[" + kKey + "]\r\n\"a\"=hex:01,\\\r\n  02\r\n",
                  "a", Raw(REG_BINARY, {1, 2})},
        ParseCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF" + File("\"a\"=dword:5\n"), "a", RegValue::Dword(5)},
        ParseCase{"LastDefinitionWins", File("\"a\"=dword:1\n\"A\"=dword:2\n"), "a", RegValue::Dword(2)},
        ParseCase{"DeletedValue", File("\"a\"=dword:1\n\"a\"=-\n"), "a", std::nullopt},
        ParseCase{"KeysMergeWithoutRegardToCase",
                  File("\"a\"=dword:1\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvanta\\LUMENMERE]\n\"b\"=dword:2\n"),
                  "B", RegValue::Dword(2)},
        ParseCase{"CommentLines", File("; a comment\n  ;another\n\"a\"=dword:3\n"), "a", RegValue::Dword(3)},
        ParseCase{"OlderFormatSingleByte",
                  "REGEDIT4\n\n[" + kKey + "]\n\"a\"=\"caf\xE9\"\n", "a", RegValue::Text("caf\xC3\xA9")},
        ParseCase{"OlderFormatTextBytesAreNotUtf16",
                  "REGEDIT4\n\n[" + kKey + "]\n\"a\"=hex(2):41,42,00\n", "a",
                  RegValue::Text("AB", REG_EXPAND_SZ)}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A line of 0 means the error concerns the whole file, so the message is not expected to name a
// line.
struct BrokenCase {
  const char* name;
  std::string text;
  int line;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class RegistryBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(RegistryBroken, NamesFileAndLine) {
  const BrokenCase& c = GetParam();
  try {
    RegistryTree::Parse(c.text, "/home/u/.config/lumenmere/user.reg");
    // Reached only when Parse returns normally; an exception of any other type escapes the catch
    // and fails the test as well.
    FAIL() << "parsed a broken file";
  } catch (const ERegistryFileError& error) {
    EXPECT_EQ(error.Line(), c.line);
    EXPECT_EQ(error.Path(), "/home/u/.config/lumenmere/user.reg");
    const std::string message = error.what();
    // The message quotes the file path and, for line-based errors, carries "line N:".
    EXPECT_NE(message.find("\"/home/u/.config/lumenmere/user.reg\""), std::string::npos) << message;
    if (c.line > 0) EXPECT_NE(message.find("line " + std::to_string(c.line) + ":"), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RegistryBroken,
    testing::Values(
        BrokenCase{"NoHeader", "[" + kKey + "]\n\"a\"=dword:1\n", 1},
        BrokenCase{"WrongHeader", "Windows Registry Editor Version 9\n", 1},
        BrokenCase{"ValueBeforeKey", "Windows Registry Editor Version 5.00\n\n\"a\"=dword:1\n", 3},
        BrokenCase{"KeyWithoutBracket", File("\"a\"=dword:1\n[HKEY_CURRENT_USER\\x\n"), 5},
        BrokenCase{"TextAfterKey", File("[HKEY_CURRENT_USER\\x] y\n"), 4},
        BrokenCase{"UnknownRoot", File("[HKEY_NOWHERE\\x]\n"), 4},
        BrokenCase{"EmptyKeyPart", File("[HKEY_CURRENT_USER\\a\\\\b]\n"), 4},
        BrokenCase{"NineDigitDword", File("\"a\"=dword:123456789\n"), 4},
        BrokenCase{"EmptyDword", File("\"a\"=dword:\n"), 4},
        BrokenCase{"NotHexDword", File("\"a\"=dword:xyz\n"), 4},
        BrokenCase{"UnterminatedText", File("\"a\"=\"abc\n"), 4},
        BrokenCase{"UnterminatedName", File("\"a=\"abc\"\n"), 4},
        BrokenCase{"TextAfterValue", File("\"a\"=\"abc\" x\n"), 4},
        BrokenCase{"NoEquals", File("\"a\" dword:1\n"), 4},
        BrokenCase{"UnknownData", File("\"a\"=str:x\n"), 4},
        BrokenCase{"BadByte", File("\"b\"=dword:1\n\"a\"=hex:01,1g\n"), 5},
        BrokenCase{"EmptyByte", File("\"a\"=hex:01,,02\n"), 4},
        BrokenCase{"BadTypeNumber", File("\"a\"=hex(zz):01\n"), 4},
        BrokenCase{"ContinuedPastEnd", File("\"a\"=hex:01,\\"), 4},
        BrokenCase{"StrayLine", File("FrameCount=12\n"), 4},
        BrokenCase{"Utf16OddLength", std::string("\xFF\xFE" "W\0i", 5), 0},
        // Hostile nesting: refused on its line instead of exhausting the stack or the disk.
        BrokenCase{"TooDeep", File("[" + DeepPath(RegistryTree::MaxKeyDepth) + "]\n"), 4},
        BrokenCase{"FarTooDeep", File("[" + DeepPath(30000) + "]\n"), 4},
        BrokenCase{"DeletionTooDeep", File("[-" + DeepPath(30000) + "]\n"), 4},
        BrokenCase{"PathTooLong",
                   File("[HKEY_CURRENT_USER\\" + std::string(RegistryTree::MaxKeyPathLength, 'k') + "]\n"), 4}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST(RegistryTree, EmptyTextIsAnEmptyStore) {
  // Text with no lines, or only blank ones, needs no header and yields a tree without even a root
  // key.
  EXPECT_TRUE(RegistryTree::Parse("", "x").KeyPaths().empty());
  EXPECT_TRUE(RegistryTree::Parse("\n \r\n", "x").KeyPaths().empty());
}

TEST(RegistryTree, DeletedKeyIsRemovedWithItsChildrenAndItsValuesIgnored) {
  // The deletion header is spelled in a different case from the key it removes, and the value
  // after it belongs to no key and is dropped.
  const RegistryTree tree = RegistryTree::Parse(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\a\\b\\c]\n\"x\"=dword:1\n"
      "[-HKEY_CURRENT_USER\\A\\B]\n\"y\"=dword:2\n",
      "x");
  EXPECT_TRUE(tree.HasKey("HKEY_CURRENT_USER\\a"));
  EXPECT_FALSE(tree.HasKey("HKEY_CURRENT_USER\\a\\b"));
  EXPECT_FALSE(tree.HasKey("HKEY_CURRENT_USER\\a\\b\\c"));
  EXPECT_TRUE(tree.ValueNames("HKEY_CURRENT_USER\\a").empty());
}

TEST(RegistryTree, CreateKeyMakesParentsAndRefusesMalformedPaths) {
  RegistryTree tree;
  // The root name is stored in its canonical upper-case form, while the other parts keep their
  // spelling; every missing parent is created, and the root itself appears in KeyPaths.
  EXPECT_TRUE(tree.CreateKey("hkey_current_user\\software\\corvanta\\Lumenmere"));
  EXPECT_EQ(tree.KeyPaths(), (std::vector<std::string>{
                                 "HKEY_CURRENT_USER", "HKEY_CURRENT_USER\\software",
                                 "HKEY_CURRENT_USER\\software\\corvanta",
                                 "HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere"}));
  EXPECT_TRUE(tree.HasKey("HKEY_CURRENT_USER\\SOFTWARE\\CORVANTA\\lumenmere"));
  // Refused in turn: empty text, an unknown root, a trailing backslash, an empty part, a leading
  // backslash, and a newline inside a name.
  for (const char* bad : {"", "HKEY_NOWHERE\\a", "HKEY_CURRENT_USER\\", "HKEY_CURRENT_USER\\a\\\\b",
                          "\\HKEY_CURRENT_USER\\a", "HKEY_CURRENT_USER\\a\nb"}) {
    EXPECT_FALSE(tree.CreateKey(bad)) << bad;
  }
}

TEST(RegistryTree, SetValueKeepsPlaceAndSpellingAndNeedsTheKey) {
  RegistryTree tree;
  ASSERT_TRUE(tree.CreateKey(kKey));
  // Unlike CreateKey, SetValue does not create a missing key, and it refuses a name containing a
  // newline.
  EXPECT_FALSE(tree.SetValue(kKey + "\\missing", "a", RegValue::Dword(1)));
  EXPECT_FALSE(tree.SetValue(kKey, "two\nlines", RegValue::Dword(1)));
  ASSERT_TRUE(tree.SetValue(kKey, "WaveSize", RegValue::Dword(1)));
  ASSERT_TRUE(tree.SetValue(kKey, "FrameCount", RegValue::Dword(2)));
  // Rewriting under a different case replaces both the type and the data but keeps the first
  // spelling and the first position.
  ASSERT_TRUE(tree.SetValue(kKey, "WAVESIZE", RegValue::Text("x")));
  EXPECT_EQ(tree.ValueNames(kKey), (std::vector<std::string>{"WaveSize", "FrameCount"}));
  EXPECT_EQ(*tree.FindValue(kKey, "wavesize"), RegValue::Text("x"));
}

TEST(RegistryTree, WritesTheExportFormat) {
  RegistryTree tree;
  ASSERT_TRUE(tree.CreateKey(kKey));
  tree.SetValue(kKey, "FrameCount", RegValue::Dword(12));
  tree.SetValue(kKey, "BackPic", RegValue::Text("C:\\a.jpg;\"b c.jpg\""));
  tree.SetValue(kKey, "", RegValue::Text("default"));
  tree.SetValue(kKey, "Folder", RegValue::Text("%HOME%", REG_EXPAND_SZ));
  tree.SetValue(kKey, "Blob", Raw(REG_BINARY, {0xde, 0xad}));
  tree.SetValue(kKey, "Big", Raw(REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}));
  // The root key gets no section of its own; every other key gets one, followed by a blank line.
  // DWORDs are written as eight lowercase hex digits, the default value as "@", expandable text as
  // hex(2) UTF-16LE bytes ending in a NUL pair, binary data as "hex:", and other types as hex(n)
  // with n in hex (b for QWORD).
  EXPECT_EQ(tree.ToText(),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\software]\n\n"
            "[HKEY_CURRENT_USER\\software\\corvanta]\n\n"
            "[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
            "\"FrameCount\"=dword:0000000c\n"
            "\"BackPic\"=\"C:\\\\a.jpg;\\\"b c.jpg\\\"\"\n"
            "@=\"default\"\n"
            "\"Folder\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n"
            "\"Blob\"=hex:de,ad\n"
            "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n\n");
}

TEST(RegistryTree, LongValuesWrapWithinEightyColumns) {
  RegistryTree tree;
  ASSERT_TRUE(tree.CreateKey(kKey));
  // 300 bytes at three characters each ("ab,") come to about 900 characters, so the value must be
  // split over many continuation lines.
  tree.SetValue(kKey, "Blob", Raw(REG_BINARY, std::vector<uint8_t>(300, 0xab)));
  const std::string text = tree.ToText();
  std::istringstream lines(text);
  std::string line;
  int continued = 0;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    if (!line.empty() && line.back() == '\\') ++continued;
  }
  EXPECT_GT(continued, 3);
  // The wrapped text must parse back into an equal tree.
  EXPECT_EQ(RegistryTree::Parse(text, "x"), tree);
}

TEST(RegistryTree, EveryValueSurvivesWritingAndReading) {
  RegistryTree tree;
  const std::string other = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Other \xC3\x85ngen";
  ASSERT_TRUE(tree.CreateKey(kKey));
  ASSERT_TRUE(tree.CreateKey(kKey + "\\Empty child"));
  ASSERT_TRUE(tree.CreateKey(other));
  // Covers text that is not valid UTF-8, embedded NULs, CR and LF, escapes in value names, the
  // default value, empty data, a second root, and an arbitrary type number.
  const std::vector<std::pair<std::string, RegValue>> values = {
      {"Dword", RegValue::Dword(0x80000001)},
      {"Quotes \"and\" \\slashes\\", RegValue::Text("\"\\\\server\\share\\\"")},
      {"", RegValue::Text("default value")},
      {"Lines", RegValue::Text("one\r\ntwo\nthree")},
      {"Nul", RegValue::Text(std::string("a\0b", 3))},
      {"Expand", RegValue::Text("%USERPROFILE%\\\xF0\x9F\x8F\x9E \xE6\xB9\x96", REG_EXPAND_SZ)},
      {"NotUtf8", RegValue::Text("caf\xE9 \xFF")},
      {"NotUtf8 on lines", RegValue::Text("caf\xE9\nna\xEFve\r\n")},
      {"NotUtf8 with a NUL", RegValue::Text(std::string("\xFF\0\xC3", 3), REG_EXPAND_SZ)},
      {"Binary", Raw(REG_BINARY, std::vector<uint8_t>(100, 7))},
      {"EmptyBinary", Raw(REG_BINARY, {})},
      {"ShortDword", Raw(REG_DWORD, {1, 2})},
      {"Qword", Raw(REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8})},
      {"Multi", Raw(REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0})},
      {"None", Raw(REG_NONE, {})},
      {"BigEndian", Raw(REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1})},
      {"Odd type", Raw(0x12345, {9})},
  };
  for (const auto& [name, value] : values) ASSERT_TRUE(tree.SetValue(kKey, name, value)) << name;
  ASSERT_TRUE(tree.SetValue(other, "x", RegValue::Text("y")));
  const RegistryTree back = RegistryTree::Parse(tree.ToText(), "x");
  // Both texts are printed on failure so the diverging line can be seen.
  EXPECT_EQ(back, tree) << tree.ToText() << "\n---\n" << back.ToText();
}

TEST(RegistryTree, KeysAtTheDepthLimitAreKeptCopiedComparedAndWritten) {
  RegistryTree tree;
  // MaxKeyDepth - 1 levels is the deepest key that can exist; one more level is refused.
  const std::string deepest = DeepPath(RegistryTree::MaxKeyDepth - 1);
  ASSERT_TRUE(tree.CreateKey(deepest));
  ASSERT_TRUE(tree.SetValue(deepest, "x", RegValue::Dword(7)));
  EXPECT_FALSE(tree.CreateKey(deepest + "\\a"));
  const RegistryTree copy = tree;
  // Copying, comparing, writing and reparsing all have to work at the greatest depth; the last
  // check shows that equality also compares the data.
  EXPECT_EQ(copy, tree);
  const RegistryTree back = RegistryTree::Parse(tree.ToText(), "x");
  EXPECT_EQ(back, tree);
  EXPECT_EQ(*back.FindValue(deepest, "x"), RegValue::Dword(7));
  RegistryTree changed = copy;
  ASSERT_TRUE(changed.SetValue(deepest, "x", RegValue::Dword(8)));
  EXPECT_FALSE(changed == tree);
}

// Many siblings and many values under one key: found by name whatever their number and case,
// kept in their order, and deletions in between leave the rest as they were.
TEST(RegistryTree, ManySiblingsAndValuesKeepOrderAndAreFoundByName) {
  constexpr int kCount = 20000;
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  for (int i = 0; i < kCount; ++i) text += "[HKEY_CURRENT_USER\\k" + std::to_string(i) + "]\n";
  // The deletion is spelled "K5" to remove "k5" and nothing else.
  text += "[-HKEY_CURRENT_USER\\K5]\n[" + kKey + "]\n";
  for (int i = 0; i < kCount; ++i) text += "\"v" + std::to_string(i) + "\"=dword:1\n";
  // "V7"=- deletes v7 regardless of case, and v9 is redefined in place.
  text += "\"V7\"=-\n\"v9\"=dword:2\n";
  const RegistryTree tree = RegistryTree::Parse(text, "x");
  EXPECT_TRUE(tree.HasKey("HKEY_CURRENT_USER\\K19999"));
  EXPECT_FALSE(tree.HasKey("HKEY_CURRENT_USER\\k5"));
  EXPECT_EQ(tree.FindValue(kKey, "v7"), nullptr);
  EXPECT_EQ(*tree.FindValue(kKey, "V9"), RegValue::Dword(2));
  const std::vector<std::string> names = tree.ValueNames(kKey);
  // 20000 values minus the deleted v7 leave 19999, and the neighbours v6 and v8 sit next to each
  // other where v7 was.
  ASSERT_EQ(names.size(), size_t(kCount - 1));
  EXPECT_EQ(names[6], "v6");
  EXPECT_EQ(names[7], "v8");
  const std::vector<std::string> keys = tree.KeyPaths();
  // One root, the 19999 surviving k-keys, and three keys for the chain of kKey; keys[5] is k4
  // because index 0 holds the root.
  ASSERT_EQ(keys.size(), size_t(1 + (kCount - 1) + 3));
  EXPECT_EQ(keys[5], "HKEY_CURRENT_USER\\k4");
  EXPECT_EQ(keys[6], "HKEY_CURRENT_USER\\k6");
  EXPECT_EQ(RegistryTree::Parse(tree.ToText(), "x"), tree);
}

}  // namespace
