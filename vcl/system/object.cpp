/*
 * Builds and registers the class record of TObject on the first StaticClass call, and supplies the
 * default assignment of TPersistent. Assign hands the work to the source's AssignTo, which raises
 * EConvertError unless the source's class overrides it.
 */
#include "vcl/system/object.h"

const TClassInfo& TObject::StaticClass() {
  static const TClassInfo* info = [] {
    auto* i = new TClassInfo(u"TObject", nullptr);
    RegisterClass(i);
    return i;
  }();
  return *info;
}

VUV_REGISTER_CLASS(TPersistent) {}

void TPersistent::Assign(TPersistent* source) {
  if (source == nullptr) throw EConvertError(u"Cannot assign a nil to a " + ClassName());
  source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const {
  const String from = ClassName();
  const String to = dest ? dest->ClassName() : String(u"nil");
  throw EConvertError(u"Cannot assign a " + from + u" to a " + to);
}

VUV_REGISTER_CLASS(TInterfacedObject) {}
