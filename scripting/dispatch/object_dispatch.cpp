/*
 * Exposes one object to script through IDispatch, using run-time property information instead of a
 * fixed interface. GetIDsOfNames looks a name up as a property first, then as a child component,
 * and records the hit in a table whose position gives the identifier. Invoke turns that identifier
 * back into its entry and reads or writes, converting between Variant and OleVariant on the way.
 * Objects go out as further dispatchers, which this one keeps and frees in its destructor, so
 * script must not use them after it is gone.
 */
#include "scripting/dispatch/object_dispatch.h"

#include <cstdint>
#include <limits>

#include "vcl/classes/component.h"
#include "vcl/system/exception.h"

VUV_REGISTER_CLASS(TVuvObjectDispatch) {}

namespace {

// The automation form of a property's value: integers as VT_I4 where they
// fit (enumerations, sets, ordinary integers), else VT_I8.
OleVariant ToAutomation(const Variant& value) {
  switch (value.VarType()) {
    case TVarType::varEmpty: return OleVariant();
    case TVarType::varBoolean: return OleVariant(value.AsBoolean());
    case TVarType::varInt64: {
      const std::int64_t number = value.AsInt64();
      // Both limits are inclusive: 2147483647 still leaves as a 32-bit value, 2147483648 takes the
      // 64-bit path below.
      if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max()) {
        return OleVariant(static_cast<std::int32_t>(number));
      }
      return OleVariant(number);
    }
    case TVarType::varDouble: return OleVariant(value.AsDouble());
    case TVarType::varString: return OleVariant(value.AsString());
    // Invoke sends class properties through HandOut instead; an object that does arrive here ends
    // in the exception below.
    case TVarType::varObject: break;
  }
  throw EVariantTypeCastError(u"A value of type (" + VarTypeName(value.VarType()) +
                              u") cannot be handed to script");
}

// The run-time form of a value script wrote; the property write converts it
// further to the property's type.
Variant FromAutomation(const VARIANT& source) {
  // A failed conversion is rethrown as the same exception type that an unsupported variant type
  // raises below, so the caller meets one kind of error for both.
  try {
    const OleVariant value(source);
    switch (value.Type()) {
      case VT_EMPTY:
      case VT_NULL: return Variant();
      case VT_BOOL: return Variant(value.ToBool());
      case VT_I1:
      case VT_UI1:
      case VT_I2:
      case VT_UI2:
      case VT_I4:
      case VT_UI4:
      case VT_I8:
      case VT_UI8:
      case VT_INT:
      case VT_UINT: return Variant(static_cast<long long>(value.ToInt64()));
      case VT_R4:
      case VT_R8:
      case VT_CY:
      case VT_DATE: return Variant(value.ToDouble());
      case VT_BSTR: return Variant(value.ToString());
      // Object references such as VT_DISPATCH end up here, so script cannot assign an object to a
      // property.
      default: break;
    }
  } catch (const EOleVariantError& e) {
    throw EVariantTypeCastError(runtime::FromUtf8(e.what()));
  }
  throw EVariantTypeCastError(u"A script value of variant type " + runtime::IntToStr(source.vt) +
                              u" cannot be written to a property");
}

// Whether a call carries exactly the one named argument of a property write.
bool IsPropertyPut(const DISPPARAMS* params) {
  // The pointers are tested before the first named identifier is read, since a caller may pass
  // counts without arrays.
  return params && params->cArgs >= 1 && params->cNamedArgs == 1 && params->rgvarg &&
         params->rgdispidNamedArgs && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
}

}  // namespace

TVuvObjectDispatch::TVuvObjectDispatch(TObject* AInstance, bool Owned) : FInstance(AInstance), FOwned(Owned) {}

TVuvObjectDispatch::~TVuvObjectDispatch() {
  // The handed-out dispatchers do not own their objects; free them before
  // the object they may point into goes.
  for (TVuvObjectDispatch* dispatch : FHandedOut) dispatch->Free();
  FHandedOut.clear();
  if (FOwned && FInstance) FreeAndNil(FInstance);
}

HRESULT TVuvObjectDispatch::QueryInterface(const GUID& iid, void** object) {
  if (!object) return E_POINTER;
  if (runtime::InterfaceMatches<IDispatch>(iid)) {
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Nothing is counted: the creator frees the dispatcher explicitly.
ULONG TVuvObjectDispatch::AddRef() { return static_cast<ULONG>(-1); }
ULONG TVuvObjectDispatch::Release() { return static_cast<ULONG>(-1); }

// The wrapper does not own AObject, so freeing the wrapper leaves the object alone. HandOut
// depends on this: the objects it passes out belong to someone else.
TVuvObjectDispatch* TVuvObjectDispatch::WrapObject(TObject* AObject) { return new TVuvObjectDispatch(AObject, false); }

const TMethodInfo* TVuvObjectDispatch::FindMethodInfo(std::u16string_view, TObject*&) { return nullptr; }

// A property is returned directly. A component is reported through ACompIndex while the return
// value stays null, so the caller has to test both before it treats the name as unknown. A
// property hides a component of the same name.
const TPropInfo* TVuvObjectDispatch::FindPropInfo(std::u16string_view AName, TObject*& AInstance, int& ACompIndex) {
  ACompIndex = -1;
  if (!FInstance) {
    AInstance = nullptr;
    return nullptr;
  }
  const TPropInfo* prop = GetPropInfo(*FInstance, AName);
  if (!prop) {
    if (auto* owner = dynamic_cast<TComponent*>(FInstance)) {
      if (TComponent* component = owner->FindComponent(AName)) {
        AInstance = FInstance;
        ACompIndex = component->ComponentIndex();
      }
      return nullptr;
    }
  }
  AInstance = prop ? FInstance : nullptr;
  return prop;
}

// Gives a member its identifier. A member already in the table gets its old identifier back, so
// asking for the same name again does not grow the table. Entries are not removed, which keeps
// identifiers valid for the dispatcher's lifetime. The third entry, at index 2, gets FirstDispID +
// 2, and Invoke subtracts FirstDispID to find it again.
DISPID TVuvObjectDispatch::RegisterDispatchInfo(TDispatchKind AKind, std::intptr_t AValue, TObject* AInstance) {
  // The instance is not compared: every entry belongs to this dispatcher's
  // object.
  for (int i = FDispatchInfoCount - 1; i >= 0; --i) {
    const TDispatchInfo& entry = FDispatchInfos[static_cast<std::size_t>(i)];
    if (entry.Kind != AKind) continue;
    // The kind decides which field holds the key: the information pointer for methods and
    // properties, the component index otherwise.
    const bool same = AKind == dkMethod     ? reinterpret_cast<std::intptr_t>(entry.MethodInfo) == AValue
                      : AKind == dkProperty ? reinterpret_cast<std::intptr_t>(entry.PropInfo) == AValue
                                            : entry.Index == AValue;
    if (same) return FirstDispID + i;
  }
  // The vector grows in blocks and may be longer than the number of entries in use;
  // FDispatchInfoCount alone tells which slots are filled.
  if (static_cast<std::size_t>(FDispatchInfoCount) == FDispatchInfos.size()) {
    FDispatchInfos.resize(FDispatchInfos.size() + DispatchInfoGrowth);
  }
  TDispatchInfo& entry = FDispatchInfos[static_cast<std::size_t>(FDispatchInfoCount)];
  entry.Instance = AInstance;
  entry.Kind = AKind;
  switch (AKind) {
    case dkMethod: entry.MethodInfo = reinterpret_cast<const TMethodInfo*>(AValue); break;
    case dkProperty: entry.PropInfo = reinterpret_cast<const TPropInfo*>(AValue); break;
    case dkSubComponent: entry.Index = AValue; break;
  }
  return FirstDispID + FDispatchInfoCount++;
}

HRESULT TVuvObjectDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* dispIds) {
  if (!names || !dispIds || count == 0) return E_INVALIDARG;
  const std::u16string_view name = names[0] ? std::u16string_view(names[0]) : std::u16string_view();
  TObject* instance = nullptr;
  FindMethodInfo(name, instance);
  // Only names[0] is looked up. Any further names keep DISPID_UNKNOWN.
  for (UINT i = 0; i < count; ++i) dispIds[i] = DISPID_UNKNOWN;
  int compIndex = -1;
  if (const TPropInfo* prop = FindPropInfo(name, instance, compIndex)) {
    dispIds[0] = RegisterDispatchInfo(dkProperty, reinterpret_cast<std::intptr_t>(prop), instance);
  } else if (compIndex >= 0) {
    dispIds[0] = RegisterDispatchInfo(dkSubComponent, compIndex, instance);
  } else {
    return DISP_E_UNKNOWNNAME;
  }
  return S_OK;
}

HRESULT TVuvObjectDispatch::Invoke(DISPID dispId, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excepInfo, UINT*) {
  // Widened: subtracting from an identifier near the lower limit must not overflow.
  const std::int64_t position = std::int64_t{dispId} - FirstDispID;
  // Checked against the count, not the vector's size, because the spare slots behind it describe
  // no member.
  if (position < 0 || position >= FDispatchInfoCount) return DISP_E_MEMBERNOTFOUND;
  const TDispatchInfo& entry = FDispatchInfos[static_cast<std::size_t>(position)];
  // Property accessors and conversions may throw, and no exception may cross the IDispatch
  // boundary. Failures become DISP_E_EXCEPTION, with details in excepInfo.
  try {
    OleVariant value;
    if (entry.Kind == dkProperty && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) {
      if (!IsPropertyPut(params)) return DISP_E_MEMBERNOTFOUND;
      // DISPPARAMS stores arguments last first, so the value being assigned is at index 0.
      SetPropValue(*entry.Instance, *entry.PropInfo, FromAutomation(params->rgvarg[0]));
      return S_OK;
    }
    if (entry.Kind == dkProperty) {
      // Any other call reads, also one made as a method call.
      if (params && params->cArgs > 0) return DISP_E_BADPARAMCOUNT;
      if (entry.PropInfo->Kind == TTypeKind::tkClass) {
        value = HandOut(GetPropValue(*entry.Instance, *entry.PropInfo).AsObject());
      } else {
        value = ToAutomation(GetPropValue(*entry.Instance, *entry.PropInfo));
      }
    } else if (entry.Kind == dkSubComponent) {
      // The cast holds because FindPropInfo reports a component index only for an instance that is
      // a TComponent.
      auto& owner = dynamic_cast<TComponent&>(*entry.Instance);
      value = HandOut(owner.Components(static_cast<int>(entry.Index)));
    } else {
      return DISP_E_MEMBERNOTFOUND;
    }
    // Without a place for the result it is read (failures still count) and
    // dropped.
    if (result) {
      // Frees what the caller's variant held, so it must be initialised before the call. Detach
      // then passes ownership on, and the local value no longer frees the contents.
      VariantClear(result);
      *result = value.Detach();
    }
    return S_OK;
  } catch (const Exception& e) {
    runtime::FillExcepInfo(excepInfo, E_FAIL, ClassName(), e.Message());
  } catch (...) {
    runtime::FillExcepInfo(excepInfo, E_FAIL, ClassName(), u"");
  }
  return DISP_E_EXCEPTION;
}

// With no type information on offer, callers have to bind by name through GetIDsOfNames.
HRESULT TVuvObjectDispatch::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

HRESULT TVuvObjectDispatch::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

OleVariant TVuvObjectDispatch::HandOut(TObject* AObject) {
  // A dispatcher over nothing would fail on every use; script sees null, as
  // for any reference that holds no object.
  if (!AObject) return OleVariant::Null();
  // Room is made first so that push_back cannot throw once the dispatcher exists, which would leak
  // it.
  FHandedOut.reserve(FHandedOut.size() + 1);
  // Each call makes a new dispatcher, even for an object handed out before, with its own
  // identifier table.
  TVuvObjectDispatch* dispatch = WrapObject(AObject);
  FHandedOut.push_back(dispatch);
  // Reference counting has no effect on the dispatcher; FHandedOut alone decides how long it
  // lives.
  return OleVariant(static_cast<IDispatch*>(dispatch));
}
