/*
 * Manages the lifetime of a VARIANT and converts its value. Except when moving, construction
 * starts from an empty variant and then fills it. The destructor clears what is held, so a
 * transfer of ownership must leave its source empty. The typed readers go through Converted, which
 * calls ChangeType and turns failure into an exception, with std::bad_alloc for exhausted memory.
 */
#include "runtime/com/ole_variant.h"

#include <new>
#include <string>
#include <utility>

namespace {

std::string HexCode(HRESULT code) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) {
    // The highest digit comes first: for 0x80004005, shift 28 gives the 8.
    text += digits[(static_cast<std::uint32_t>(code) >> shift) & 0xF];
  }
  return text;
}

void ThrowIfOutOfMemory(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
}

}  // namespace

EOleVariantError::EOleVariantError(HRESULT code, VARTYPE from, VARTYPE to)
    : std::runtime_error("variant of type " + std::to_string(from) + " does not convert to type " +
                         std::to_string(to) + " (" + HexCode(code) + ")"),
      code_(code) {}

OleVariant::OleVariant(const OleVariant& other) : OleVariant() {
  ThrowIfOutOfMemory(VariantCopy(&v_, &other.v_));
}

// The bits are taken over as they are; resetting the source without clearing it leaves one owner
// for the string or reference.
OleVariant::OleVariant(OleVariant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

OleVariant& OleVariant::operator=(const OleVariant& other) {
  if (this != &other) {
    // The copy is made before the old value is touched, so a throw here leaves this object
    // unchanged.
    OleVariant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

OleVariant& OleVariant::operator=(OleVariant&& other) noexcept {
  // Without this test, a self-move would clear the value it is about to take.
  if (this != &other) {
    VariantClear(&v_);
    v_ = other.v_;
    VariantInit(&other.v_);
  }
  return *this;
}

OleVariant::OleVariant(const VARIANT& value) : OleVariant() {
  const HRESULT hr = VariantCopyInd(&v_, &value);
  ThrowIfOutOfMemory(hr);
  // The target type is reported without the reference flag: a VT_BYREF VT_I4 (16387) reads as type
  // 16387 to type 3.
  if (FAILED(hr)) throw EOleVariantError(hr, value.vt, value.vt & ~VT_BYREF);
}

OleVariant::OleVariant(bool value) : OleVariant() {
  v_.vt = VT_BOOL;
  v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

OleVariant::OleVariant(std::int32_t value) : OleVariant() {
  v_.vt = VT_I4;
  v_.lVal = value;
}

OleVariant::OleVariant(std::int64_t value) : OleVariant() {
  v_.vt = VT_I8;
  v_.llVal = value;
}

OleVariant::OleVariant(double value) : OleVariant() {
  v_.vt = VT_R8;
  v_.dblVal = value;
}

OleVariant::OleVariant(const String& value) : OleVariant() {
  v_.bstrVal = runtime::AllocBstr(value);
  if (!v_.bstrVal) throw std::bad_alloc();
  // The type is set only once the string exists; if allocation throws, the destructor still sees
  // an empty variant.
  v_.vt = VT_BSTR;
}

OleVariant::OleVariant(const char16_t* value) : OleVariant(runtime::FromWStr(value)) {}

OleVariant::OleVariant(IDispatch* value) : OleVariant() {
  v_.vt = VT_DISPATCH;
  v_.pdispVal = value;
  // This reference is the one VariantClear later releases.
  if (value) value->AddRef();
}

OleVariant::OleVariant(IUnknown* value) : OleVariant() {
  v_.vt = VT_UNKNOWN;
  v_.punkVal = value;
  if (value) value->AddRef();
}

OleVariant OleVariant::Null() {
  OleVariant result;
  result.v_.vt = VT_NULL;
  return result;
}

OleVariant OleVariant::Attach(VARIANT* value) {
  OleVariant result;
  if (value) {
    result.v_ = *value;
    VariantInit(value);
  }
  return result;
}

VARIANT OleVariant::Detach() {
  VARIANT out = v_;
  VariantInit(&v_);
  return out;
}

HRESULT OleVariant::CopyTo(VARIANT* dest) const { return VariantCopy(dest, &v_); }

VARIANT* OleVariant::Receive() {
  // The old value is released first, since a callee that simply overwrites the variant would leak
  // it.
  VariantClear(&v_);
  return &v_;
}

HRESULT OleVariant::ChangeType(VARTYPE vt, OleVariant* out, USHORT flags) const {
  if (!out) return E_INVALIDARG;
  OleVariant result;
  const HRESULT hr = VariantChangeType(&result.v_, &v_, flags, vt);
  // Converting into a temporary keeps *out intact on failure and lets out point at this object.
  if (SUCCEEDED(hr)) *out = std::move(result);
  return hr;
}

OleVariant OleVariant::Converted(VARTYPE vt, USHORT flags) const {
  OleVariant result;
  const HRESULT hr = ChangeType(vt, &result, flags);
  ThrowIfOutOfMemory(hr);
  if (FAILED(hr)) throw EOleVariantError(hr, v_.vt, vt);
  return result;
}

bool OleVariant::ToBool() const { return Converted(VT_BOOL).v_.boolVal != VARIANT_FALSE; }

std::int32_t OleVariant::ToInt32() const { return Converted(VT_I4).v_.lVal; }

std::int64_t OleVariant::ToInt64() const { return Converted(VT_I8).v_.llVal; }

double OleVariant::ToDouble() const { return Converted(VT_R8).v_.dblVal; }

String OleVariant::ToString() const {
  // The temporary variant owning the BSTR lives until the full expression ends, after BstrToString
  // has returned.
  return runtime::BstrToString(Converted(VT_BSTR, VARIANT_ALPHABOOL).v_.bstrVal);
}

ComPtr<IDispatch> OleVariant::ToDispatch() const {
  if (IsEmpty()) return nullptr;
  return Converted(VT_DISPATCH).v_.pdispVal;
}

ComPtr<IUnknown> OleVariant::ToUnknown() const {
  if (IsEmpty()) return nullptr;
  return Converted(VT_UNKNOWN).v_.punkVal;
}
