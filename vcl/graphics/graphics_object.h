#pragma once
// TGraphicsObject: the base of the canvas tools (font, pen, brush). Every
// change of a tool raises OnChange, so that a canvas or a control using the
// tool can repaint.

#include "vcl/classes/events.h"
#include "vcl/system/object.h"

class TGraphicsObject : public TPersistent {
  VUV_CLASS(TGraphicsObject, TPersistent)

 public:
  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
};
