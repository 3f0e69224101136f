/*
 * Passes a tool's change on to its OnChange handler, if assigned.
 */
#include "vcl/graphics/graphics_object.h"

VUV_REGISTER_CLASS(TGraphicsObject) {}

void TGraphicsObject::Changed() {
  if (Assigned(OnChange)) OnChange(this);
}
