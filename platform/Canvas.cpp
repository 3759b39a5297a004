/*
 * Holds one process-wide drawing factory in a function-local static; MakeCanvas asks it for a
 * canvas and raises when none is installed.
 */
#include "platform/Canvas.h"

#include "platform/Exception.h"

namespace platform {
namespace {

CanvasFactory& Installed() {
  static CanvasFactory factory;
  return factory;
}

}  // namespace

void InstallCanvasFactory(CanvasFactory factory) { Installed() = std::move(factory); }

std::unique_ptr<Canvas> MakeCanvas(const PixelView& target) {
  if (!Installed()) throw Exception("No drawing layer is installed");
  return Installed()(target);
}

}  // namespace platform
