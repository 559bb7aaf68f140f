#pragma once

#include "framebuffer/framebuffer.h"
#include "pixels/rect.h"

namespace zanli {

// The pixels a primitive may change: a surface and the rectangle of it left open (the clip,
// always inside the surface). A surface converts to a canvas open everywhere. Primitives clip
// each shape to it once per call, never per pixel.
struct Canvas {
  Canvas(Framebuffer& surface)  // implicit: drawing on a surface means drawing on all of it
      : fb(&surface), clip(surface_rect(surface)) {}
  Canvas(Framebuffer& surface, const Rect& open)
      : fb(&surface), clip(intersection(open, surface_rect(surface))) {}

  Framebuffer* fb;
  Rect clip;
};

}  // namespace zanli
