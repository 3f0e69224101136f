#pragma once
// The UI pack's base control: design-time queries, paint scaling, and the
// after-resize and scale-change hooks its descendants build on.

#include "vcl/controls/win_control.h"
#include "vcl/graphics/mul_div.h"

class TVuvCustomControl : public TCustomControl {
  VUV_CLASS(TVuvCustomControl, TCustomControl)

 public:
  explicit TVuvCustomControl(TComponent* AOwner);

  // IsDesigning (in a form designer) comes from TComponent.
  // Designing, owned, and the owner is neither being read nor loaded.
  bool IsDesignTime() const;

  // The display's scale factor for painting (1 at 96 dots per inch).
  double GetPaintScaleFactor() const { return FPaintScaleFactor; }
  // v times the paint scale factor rounded to hundredths, by an integer
  // multiply-divide by 100 (rounding half away from zero).
  int ScalePaintValue(int v) const;
  double ScalePaintValue(double v) const;

  // The pack's version text and the address of the component's documentation.
  virtual String GetVersion() const;
  virtual String GetDocumentationAddress() const;

 protected:
  void Resize() override;
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
  void CreateWnd() override;
  // After every change of size.
  virtual void UpdateControlAfterResize() {}
  // After the display's scale factor changed.
  virtual void ChangeScale(double ANewScaleFactor, double AOldScaleFactor);
  // Painting at run time and in the designer.
  void Paint() override;
  virtual void PaintControl() {}
  virtual void PaintDesignTime() { PaintControl(); }

 private:
  void UpdatePaintScaleFactor();
  double FPaintScaleFactor = 1.0;
};

