#pragma once
#include <span>
#include <string_view>

// A form's controls as its description (UMerrowpara.ui) has them, for front ends that build
// the form themselves. Made at build time by GenerateControlTable.cmake.
struct TControlProperty {
  const char* Name;
  const char* Value;  // as written in the description: "500", "true", "Qt::Vertical"
};

struct TControlDescription {
  const char* Name;
  const char* Class;   // the description's class: "QRadioButton", "TTrackBar", ...
  const char* Parent;  // the named control it sits in; "" for the form itself
  int Left, Top, Width, Height;
  bool HasGeometry;  // false: the control fills its parent or is not a window
  const char* Caption;
  std::span<const TControlProperty> Properties;

  // The property's value, or nothing when it is not described.
  const char* Property(std::string_view name) const {
    for (const TControlProperty& property : Properties)
      if (name == property.Name) return property.Value;
    return nullptr;
  }
};

// The settings dialog's form and its controls, parents before children.
extern const std::span<const TControlDescription> MerrowParaControls;
// The description's row for a control, or nothing.
const TControlDescription* FindControl(std::span<const TControlDescription> table,
                                       std::string_view name);
