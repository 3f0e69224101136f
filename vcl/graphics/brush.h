#pragma once
// TBrush: how a canvas fills areas (rectangles, text backgrounds).

#include "vcl/graphics/color.h"
#include "vcl/graphics/graphics_object.h"

enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
using enum TBrushStyle;

class TBrush : public TGraphicsObject {
  VUV_CLASS(TBrush, TGraphicsObject)

 public:
  void Assign(TPersistent* Source) override;

  TColor GetColor() const { return FColor; }
  // Choosing a color for a clear brush makes it solid again, as the platform does.
  void SetColor(TColor value);
  TBrushStyle GetStyle() const { return FStyle; }
  void SetStyle(TBrushStyle value);

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};
