/*
 * A clipper registers on its display object once the platform clipper is made. It unregisters on
 * destruction unless its owner already detached it, and it records each platform result.
 */
#include "media/TDirectDrawClipper.h"

#include "media/TDirectDraw.h"

TDirectDrawClipper::TDirectDrawClipper(TDirectDraw& owner) : Owner(&owner) {
  const platform::HRESULT created = owner.IDraw().CreateClipper(Clipper);
  SetLastResult(created);
  // Registered only after success, so a failed constructor leaves no entry in the owner's list.
  if (created != platform::DD_OK) throw EDirectDrawClipperError(Format(SCannotMade, "Clipper"));
  owner.ClipperList.push_back(this);
}

TDirectDrawClipper::~TDirectDrawClipper() {
  if (Owner != nullptr) TDirectDraw::Remove(Owner->ClipperList, this);
}

platform::Clipper2D& TDirectDrawClipper::IDDClipper() {
  if (Clipper == nullptr) throw EDirectDrawClipperError(Format(SNotMade, "IDirectDrawClipper"));
  return *Clipper;
}

void TDirectDrawClipper::SetHandle(platform::WindowId window) {
  // IDDClipper raises once the clipper is detached, so binding a window then raises rather than
  // recording a result.
  SetLastResult(IDDClipper().SetHWnd(window));
}

void TDirectDrawClipper::Detach() {
  Clipper.reset();
  Owner = nullptr;
}
