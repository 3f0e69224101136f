/*
 * Supplies the file handling and change tracking that concrete graphics share, built on their own
 * stream methods.
 */
#include "vcl/graphics/graphic.h"

#include "vcl/classes/handle_stream.h"
#include "vcl/classes/memory_stream.h"

VUV_REGISTER_CLASS(TGraphic) {}

void TGraphic::LoadFromFile(const String& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const String& FileName) const {
  // Encoding to memory first means a failing SaveToStream throws before fmCreate touches the file.
  TMemoryStream encoded;
  SaveToStream(&encoded);
  TFileStream stream(FileName, fmCreate);
  encoded.SaveToStream(&stream);
}

void TGraphic::SetModified(bool Value) {
  if (Value) {
    // Setting the flag also raises OnChange; clearing it is silent.
    Changed(this);
  } else {
    FModified = false;
  }
}

void TGraphic::Changed(TObject*) {
  FModified = true;
  if (Assigned(OnChange)) OnChange(this);
}

namespace vcl::graphics {

void RequireStream(const TStream* Stream) {
  if (!Stream) throw EInvalidOperation(u"No stream given for the graphic");
}

}  // namespace vcl::graphics
