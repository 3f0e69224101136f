#pragma once
// TPen: how a canvas draws lines and outlines.

#include "vcl/graphics/color.h"
#include "vcl/graphics/graphics_object.h"

// Dashed styles are drawn solid: nothing in this system draws dashes yet.
enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
using enum TPenStyle;

class TPen : public TGraphicsObject {
  VUV_CLASS(TPen, TGraphicsObject)

 public:
  void Assign(TPersistent* Source) override;

  TColor GetColor() const { return FColor; }
  void SetColor(TColor value);
  TPenStyle GetStyle() const { return FStyle; }
  void SetStyle(TPenStyle value);
  // Line width in pixels; values below 1 are drawn as 1, as the platform does.
  int GetWidth() const { return FWidth; }
  void SetWidth(int value);

 private:
  TColor FColor = clBlack;
  TPenStyle FStyle = psSolid;
  int FWidth = 1;
};
