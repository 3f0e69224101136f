#pragma once
// OleVariant: a VARIANT that owns its value, so callers never pair
// VariantInit with VariantClear by hand. Copies are deep (VariantCopy),
// moves steal, and the readers convert by the platform's rules
// (VariantChangeType), raising EOleVariantError when a value does not convert.

#include <concepts>
#include <stdexcept>

#include "runtime/com/automation.h"

class EOleVariantError : public std::runtime_error {
 public:
  EOleVariantError(HRESULT code, VARTYPE from, VARTYPE to);
  HRESULT Code() const { return code_; }

 private:
  HRESULT code_;
};

class OleVariant {
 public:
  OleVariant() noexcept { VariantInit(&v_); }
  OleVariant(const OleVariant& other);
  OleVariant(OleVariant&& other) noexcept;
  OleVariant& operator=(const OleVariant& other);
  OleVariant& operator=(OleVariant&& other) noexcept;
  ~OleVariant() { VariantClear(&v_); }

  // A copy of `value`; a VT_BYREF variant gives the value it points to.
  explicit OleVariant(const VARIANT& value);
  OleVariant(bool value);
  OleVariant(std::int32_t value);
  OleVariant(std::int64_t value);
  // Other integer types: the narrowest of VT_I4, VT_UI4, VT_I8, VT_UI8 that
  // keeps their range.
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, std::int32_t> && !std::same_as<T, std::int64_t>)
  OleVariant(T value) : OleVariant() {
    if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) {
      v_.vt = VT_I4;
      v_.lVal = static_cast<LONG>(value);
    } else if constexpr (sizeof(T) == 4) {
      v_.vt = VT_UI4;
      v_.ulVal = static_cast<ULONG>(value);
    } else if constexpr (std::is_signed_v<T>) {
      v_.vt = VT_I8;
      v_.llVal = static_cast<LONGLONG>(value);
    } else {
      v_.vt = VT_UI8;
      v_.ullVal = static_cast<ULONGLONG>(value);
    }
  }
  OleVariant(double value);
  OleVariant(const String& value);
  OleVariant(const char16_t* value);
  // Interfaces are held with a reference of their own; null gives an empty
  // reference of that type.
  OleVariant(IDispatch* value);
  OleVariant(IUnknown* value);

  static OleVariant Null();
  // Takes over the value of *value, leaving it VT_EMPTY.
  static OleVariant Attach(VARIANT* value);
  // Hands the value over to the caller, who must clear it; this becomes empty.
  VARIANT Detach();
  // Puts a copy into *dest (cleared first), as an out parameter is filled.
  HRESULT CopyTo(VARIANT* dest) const;
  // Clears the value and gives its address to a callee that fills it.
  VARIANT* Receive();

  const VARIANT& Get() const { return v_; }
  // For calls that take an [in] VARIANT* (DISPPARAMS, Invoke).
  VARIANT* Ptr() { return &v_; }
  VARTYPE Type() const { return v_.vt; }
  bool IsEmpty() const { return v_.vt == VT_EMPTY; }
  bool IsNull() const { return v_.vt == VT_NULL; }
  void Clear() { VariantClear(&v_); }

  // Readers; they raise EOleVariantError when the value does not convert.
  // ToString writes Booleans as "True"/"False".
  bool ToBool() const;
  std::int32_t ToInt32() const;
  std::int64_t ToInt64() const;
  double ToDouble() const;
  String ToString() const;
  // Null for an empty variant or a null reference.
  ComPtr<IDispatch> ToDispatch() const;
  ComPtr<IUnknown> ToUnknown() const;

  // The value converted to type vt into *out; the error code when it does
  // not convert (then *out is unchanged).
  HRESULT ChangeType(VARTYPE vt, OleVariant* out, USHORT flags = 0) const;

 private:
  // Converted value or EOleVariantError.
  OleVariant Converted(VARTYPE vt, USHORT flags = 0) const;

  VARIANT v_;
};
