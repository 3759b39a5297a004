#pragma once
#include <memory>
#include <vector>

#include "media/TDirectX.h"
#include "platform/Device2D.h"

class TDirectDrawSurface;
class TDirectDrawPalette;
class TDirectDrawClipper;

// One display object. Every surface, palette and clipper made on it is registered here and
// destroyed with it: surfaces first, then palettes, then clippers, each list from its last
// entry backwards. A destroyed wrapper stays a valid object, empty and without an owner,
// so a reference kept by its maker fails softly instead of pointing at freed memory.
class TDirectDraw : public TDirectX {
 public:
  // DirectX7 asks for the version 7 and 4 interfaces, Earlier for version 4 only.
  enum class TMode { DirectX7, Earlier };
  // Creates the object on a display driver (null: the primary driver). Raises
  // EDirectDrawError when the object or the interfaces of the requested mode are missing.
  TDirectDraw(const platform::DisplayDriver* driver, TMode mode);
  ~TDirectDraw() override;
  TDirectDraw(const TDirectDraw&) = delete;
  TDirectDraw& operator=(const TDirectDraw&) = delete;

  // The platform interfaces; each raises "%s not made" when the object does not hold it.
  platform::Device2D& IDraw();
  platform::Device2D& IDraw4();
  platform::Device2D& IDraw7();
  bool HasIDraw7() const { return Device != nullptr && Device->HasInterface7(); }

  const platform::DeviceCaps& DriverCaps() const { return DriverCapsRecord; }
  const platform::DeviceCaps& HELCaps() const { return EmulationCapsRecord; }

  const std::vector<TDirectDrawSurface*>& Surfaces() const { return SurfaceList; }
  const std::vector<TDirectDrawPalette*>& Palettes() const { return PaletteList; }
  const std::vector<TDirectDrawClipper*>& Clippers() const { return ClipperList; }

  // Records a platform result on this object (for calls made on its interface by others).
  void Record(platform::HRESULT result) { SetLastResult(result); }

 private:
  friend class TDirectDrawSurface;
  friend class TDirectDrawPalette;
  friend class TDirectDrawClipper;
  template <typename T>
  static void Remove(std::vector<T*>& list, T* item);

  std::unique_ptr<platform::Device2D> Device;
  platform::DeviceCaps DriverCapsRecord;
  platform::DeviceCaps EmulationCapsRecord;
  std::vector<TDirectDrawSurface*> SurfaceList;
  std::vector<TDirectDrawPalette*> PaletteList;
  std::vector<TDirectDrawClipper*> ClipperList;
};
