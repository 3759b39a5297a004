/*
 * Finds the first row whose name equals the given one, or nothing when none does.
 */
#include "dialog/ControlTable.h"

const TControlDescription* FindControl(std::span<const TControlDescription> table,
                                       std::string_view name) {
  for (const TControlDescription& row : table)
    if (name == row.Name) return &row;
  return nullptr;
}
