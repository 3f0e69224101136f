/*
 * Publishes the brush's colour and style, and has the setters call Changed only when a value
 * really differs, so setting an equal one stays silent.
 */
#include "vcl/graphics/brush.h"

VUV_REGISTER_CLASS(TBrush) {
  c.Property(u"Color", &TBrush::GetColor, &TBrush::SetColor);
  c.Enum(u"Style",
         {u"bsSolid", u"bsClear", u"bsHorizontal", u"bsVertical", u"bsFDiagonal", u"bsBDiagonal", u"bsCross",
          u"bsDiagCross"},
         u"TBrushStyle", &TBrush::GetStyle, &TBrush::SetStyle);
}

void TBrush::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TBrush*>(Source);
  if (!source) {
    inherited::Assign(Source);
    return;
  }
  if (FColor == source->FColor && FStyle == source->FStyle) return;
  FColor = source->FColor;
  FStyle = source->FStyle;
  Changed();
}

void TBrush::SetColor(TColor value) {
  const TBrushStyle style = FStyle == bsClear ? bsSolid : FStyle;
  // The style is compared too: giving a clear brush the colour it already has still turns it solid
  // and counts as a change.
  if (FColor == value && FStyle == style) return;
  FColor = value;
  FStyle = style;
  Changed();
}

void TBrush::SetStyle(TBrushStyle value) {
  if (FStyle == value) return;
  FStyle = value;
  Changed();
}
