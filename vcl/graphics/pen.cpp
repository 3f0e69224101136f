/*
 * Publishes the pen's color, style and width as named properties and reports edits: a setter
 * stores its value and calls Changed only when that differs from the current one.
 */
#include "vcl/graphics/pen.h"

VUV_REGISTER_CLASS(TPen) {
  c.Property(u"Color", &TPen::GetColor, &TPen::SetColor);
  c.Enum(u"Style",
         {u"psSolid", u"psDash", u"psDot", u"psDashDot", u"psDashDotDot", u"psClear", u"psInsideFrame",
          u"psUserStyle", u"psAlternate"},
         u"TPenStyle", &TPen::GetStyle, &TPen::SetStyle);
  c.Property(u"Width", &TPen::GetWidth, &TPen::SetWidth);
}

void TPen::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TPen*>(Source);
  if (!source) {
    inherited::Assign(Source);
    return;
  }
  // The fields are copied directly, not through the setters, so one assignment gives one Changed
  // call instead of up to three.
  if (FColor == source->FColor && FStyle == source->FStyle && FWidth == source->FWidth) return;
  FColor = source->FColor;
  FStyle = source->FStyle;
  FWidth = source->FWidth;
  Changed();
}

void TPen::SetColor(TColor value) {
  if (FColor == value) return;
  FColor = value;
  Changed();
}

void TPen::SetStyle(TPenStyle value) {
  if (FStyle == value) return;
  FStyle = value;
  Changed();
}

void TPen::SetWidth(int value) {
  if (FWidth == value) return;
  FWidth = value;
  Changed();
}
