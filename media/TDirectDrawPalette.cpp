/*
 * A palette registers on its display object when constructed, before any platform palette exists.
 * CreatePalette may be called again and replaces the previous palette. Once detached, every
 * operation fails softly or raises "not made".
 */
#include "media/TDirectDrawPalette.h"

#include "media/TDirectDraw.h"

TDirectDrawPalette::TDirectDrawPalette(TDirectDraw& owner) : Owner(&owner) {
  owner.PaletteList.push_back(this);
}

TDirectDrawPalette::~TDirectDrawPalette() {
  if (Owner != nullptr) TDirectDraw::Remove(Owner->PaletteList, this);
}

bool TDirectDrawPalette::CreatePalette(uint32_t caps,
                                       const std::vector<platform::PaletteEntry>& entries) {
  // Dropped first, so a failed call leaves no palette rather than the previous one.
  Palette.reset();
  if (Owner == nullptr) {
    // The owner is gone: reported as invalid parameters without calling the platform.
    SetLastResult(platform::DDERR_INVALIDPARAMS);
    return false;
  }
  const platform::HRESULT created = Owner->IDraw().CreatePalette(caps, entries, Palette);
  SetLastResult(created);
  // On any failure code, discards whatever the platform may have handed back.
  if (created != platform::DD_OK) Palette.reset();
  return Palette != nullptr;
}

bool TDirectDrawPalette::SetEntries(uint32_t start,
                                    const std::vector<platform::PaletteEntry>& entries) {
  // Without a palette nothing is called and no result is recorded.
  if (Palette == nullptr) return false;
  const platform::HRESULT result = Palette->SetEntries(start, entries);
  SetLastResult(result);
  return result == platform::DD_OK;
}

platform::Palette2D& TDirectDrawPalette::IPalette() {
  if (Palette == nullptr) throw EDirectDrawPaletteError(Format(SNotMade, "IDirectDrawPalette"));
  return *Palette;
}

void TDirectDrawPalette::Detach() {
  Palette.reset();
  Owner = nullptr;
}
