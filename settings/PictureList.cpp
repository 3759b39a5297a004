/*
 * Splits a stored picture list text into items and joins items back into such a text.
 * ReadPictureList walks the text with one cursor, taking either a quoted item, in which doubled
 * quotes become one, or a bare run up to a blank or semicolon, and then steps over blanks and at
 * most one semicolon. CharLength keeps multi-byte characters whole on both paths. WritePictureList
 * quotes only those items that hold a blank, a quote or a semicolon.
 */
#include "settings/PictureList.h"

#include "platform/SysUtils.h"

using platform::IsBlank;

namespace {

constexpr char kDelimiter = ';';
constexpr char kQuote = '"';

// Length of the character at i: a well-formed UTF-8 sequence moves as a whole; a stray byte
// is a character of its own, so a malformed sequence never swallows a delimiter after it.
size_t CharLength(std::string_view s, size_t i) {
  // A lead byte from 0xC2 to 0xF4 asks for one to three continuation bytes; any other byte is
  // taken alone.
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  // A sequence cut short by the end of the text, or one with a byte outside 0x80 to 0xBF, counts
  // as one byte. A following semicolon therefore still separates items.
  if (i + length > s.size()) return 1;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

std::vector<std::string> ReadPictureList(std::string_view text) {
  // The text ends at its first NUL, as a stored text does.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> items;
  size_t p = 0;
  const size_t end = text.size();
  auto skipBlanks = [&] {
    while (p < end && IsBlank(text[p])) ++p;
  };

  skipBlanks();
  while (p < end) {
    std::string item;
    if (text[p] == kQuote) {
      ++p;
      while (p < end) {
        if (text[p] == kQuote) {
          // Inside quotes, a doubled quote adds one quote, so "a""b" reads as a"b. A quote with no
          // closing partner takes the rest of the text.
          if (p + 1 < end && text[p + 1] == kQuote) {
            item += kQuote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        const size_t length = CharLength(text, p);
        item.append(text.substr(p, length));
        p += length;
      }
    } else {
      const size_t start = p;
      while (p < end && !IsBlank(text[p]) && text[p] != kDelimiter)
        p += CharLength(text, p);
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (p < end && text[p] == kDelimiter) {
      // Only a semicolon that is the last byte adds an empty item: "a;" gives a and an empty item,
      // while "a; " gives only a.
      if (p + 1 == end) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  return items;
}

std::string WritePictureList(const std::vector<std::string>& items) {
  // An empty text would read back as an empty list, so a single empty item is written as two
  // quotes.
  if (items.size() == 1 && items[0].empty()) return std::string(2, kQuote);
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += kDelimiter;
    const std::string& item = items[i];
    bool quote = false;
    for (char c : item) {
      if (IsBlank(c) || c == kQuote || c == kDelimiter) quote = true;
    }
    if (!quote) {
      text += item;
      continue;
    }
    text += kQuote;
    for (char c : item) {
      if (c == kQuote) text += kQuote;
      text += c;
    }
    text += kQuote;
  }
  return text;
}
