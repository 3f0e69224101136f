#pragma once
// Reads a stored design (the text form of a form file) into an existing
// component: property assignments through the published properties, nested
// properties of owned objects ("Font.Name"), sets ("[fsBold]"), colour and
// charset identifiers, and event handlers bound to the root's published
// methods by name. Nested child objects are not supported.
//
//   object Form1: TForm1
//     Caption = 'Form1'
//     ClientHeight = 430
//     Font.Style = []
//     OnCreate = FormCreate
//   end
//
// Raises EReadError, naming the line, for text it cannot read.

#include "vcl/classes/component.h"

void ReadComponentDesign(TComponent& root, const String& design);
