// What the picture chooser hands to GetOpenFileName and reads back from it.
#include "dialog/win32/Win32PictureChooser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;  // L"..."s keeps the nulls inside

TEST(Win32PictureChooserTest, FilterIsLabelAndPatternPairsEndedByTwoNulls) {
  const std::vector<TFilterEntry> entries = {{"All (*.jpg;*.png)", "*.jpg;*.png"},
                                             {"Bitmaps (*.bmp)", "*.bmp"}};
  const std::wstring expected = L"All (*.jpg;*.png)\0*.jpg;*.png\0Bitmaps (*.bmp)\0*.bmp\0\0"s;
  EXPECT_EQ(TWin32PictureChooser::FilterText(entries), expected);
  // The first entry of the real filter offers every format of the list.
  const std::wstring real = TWin32PictureChooser::FilterText(PictureFilter());
  EXPECT_EQ(real.substr(0, real.find(L'\0')),
            L"All (*.jpg;*.jpeg;*.png;*.dib;*.bmp;*.ico;*.emf;*.wmf)");
}

TEST(Win32PictureChooserTest, ChosenFilesAreFullPathsInTheChoosersOrder) {
  struct Row {
    std::wstring Buffer;  // as GetOpenFileName fills it, both closing nulls included
    std::vector<std::string> Files;
  };
  const std::vector<Row> rows = {
      {L"C:\\pics\\lake.jpg\0\0"s, {"C:\\pics\\lake.jpg"}},
      {L"C:\\pics\0c.png\0a.png\0\0"s, {"C:\\pics\\c.png", "C:\\pics\\a.png"}},
      // A drive's root already ends in a backslash.
      {L"C:\\\0b.bmp\0a.bmp\0\0"s, {"C:\\b.bmp", "C:\\a.bmp"}},
      // Names are UTF-16 in the buffer and UTF-8 in the list.
      {L"C:\\\u6E56\0\u6C34.png\0x.png\0\0"s,
       {"C:\\\xE6\xB9\x96\\\xE6\xB0\xB4.png", "C:\\\xE6\xB9\x96\\x.png"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Files.front());
    EXPECT_EQ(TWin32PictureChooser::ChosenFiles(row.Buffer.c_str()), row.Files);
  }
}

}  // namespace
