#pragma once
#include <string>
#include <string_view>
#include <vector>

// The text format of the stored picture list: items separated by semicolons, an item holding
// a blank, a control character, a quote or a semicolon enclosed in double quotes (inner
// quotes doubled). Texts are UTF-8; the reader never splits a multi-byte character.

// Reads a stored list. Blanks separate unquoted items as semicolons do, a semicolon at the
// very end adds an empty item, and a text of blanks gives an empty list.
std::vector<std::string> ReadPictureList(std::string_view text);

// Writes a list so that ReadPictureList gives it back.
std::string WritePictureList(const std::vector<std::string>& items);
