/*
 * Builds the chooser's filter entries by walking the format list from its end, so that the newest
 * format comes first.
 */
#include "dialog/PictureFilter.h"

#include "loader/TPicture.h"

std::vector<TFilterEntry> PictureFilter() {
  const std::vector<TPictureFormat>& formats = PictureFormats();
  std::vector<TFilterEntry> entries;
  std::string all;
  for (auto it = formats.rbegin(); it != formats.rend(); ++it) {
    const std::string pattern = "*." + it->Extension;
    all += (all.empty() ? "" : ";") + pattern;
    entries.push_back({it->Description + " (" + pattern + ")", pattern});
  }
  // The combined entry goes in front only once every pattern is known: a list of bmp then jpg
  // gives "All (*.jpg;*.bmp)".
  entries.insert(entries.begin(), TFilterEntry{"All (" + all + ")", all});
  return entries;
}
