/*
 * Builds, copies, converts and frees length-prefixed strings and tagged VARIANT values that own
 * what they point to. A conversion first resolves its source into an owned by-value copy, then
 * Coerce picks a route by the source and target types. Numeric sources and parsed text go through
 * Number, an exact intermediate form that the Store functions range-check into the target. Results
 * are built in a local variant, and the destination is cleared only once they are complete, so a
 * failure leaves it intact and source and destination may be the same. Ownership follows the type
 * tag, so every routine that overwrites a variant must clear it first.
 */
#include "runtime/com/automation.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/com/bstr_block.h"
#include "runtime/com/task_memory.h"

// ---------------------------------------------------------------------------
// BSTR


BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(runtime::WStrLen(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The byte count is worked out in size_t, so a large character count does not wrap at 32 bits.
  return runtime::bstr::Alloc(text, static_cast<std::size_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* data, UINT bytes) { return runtime::bstr::Alloc(data, bytes); }

// The stored length is in bytes, and the division drops an odd trailing byte: 5 bytes give 2
// characters.
UINT SysStringLen(BSTR text) { return text ? runtime::bstr::Bytes(text) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR text) { return text ? runtime::bstr::Bytes(text) : 0; }

void SysFreeString(BSTR text) {
  runtime::bstr::Free(text);
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  // The new text may lie inside the old string: copy before freeing.
  BSTR copy = nullptr;
  // A null text skips the allocation, so the old string is freed, the target becomes null and the
  // call still succeeds.
  if (text && !(copy = SysAllocString(text))) return FALSE;
  SysFreeString(*target);
  *target = copy;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target) return FALSE;
  // Allocated before the old string is released, because text may point into it and because a
  // failure must leave the target as it was.
  BSTR copy = SysAllocStringLen(text, length);
  if (!copy) return FALSE;
  // Without a source the old characters are kept, as far as they reach.
  if (!text && *target) {
    // The new block starts zeroed when there is no source. With "abcde" in the target, length 3
    // keeps "abc", while length 8 keeps all five characters followed by three zeros.
    std::memcpy(copy, *target, std::min(length, SysStringLen(*target)) * sizeof(OLECHAR));
  }
  SysFreeString(*target);
  *target = copy;
  return TRUE;
}

namespace runtime {

BSTR AllocBstr(std::u16string_view text) {
  // An empty view may carry a null data pointer, so the literal stands in to give Alloc a real
  // source.
  return runtime::bstr::Alloc(text.empty() ? u"" : text.data(), text.size() * sizeof(OLECHAR));
}

String BstrToString(BSTR text) { return text ? String(text, SysStringLen(text)) : String(); }

}  // namespace runtime

// ---------------------------------------------------------------------------
// Variants

namespace {

// Compares the whole tag, so a type with VT_BYREF set does not match. VariantClear and VariantCopy
// rely on this to leave borrowed pointers uncounted.
bool IsInterface(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

// The scalar and reference types this runtime stores in a VARIANT.
bool IsKnownBaseType(VARTYPE base) {
  switch (base) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8:
    case VT_CY: case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR:
    case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1: case VT_UI2:
    case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Whether a variant may hold type `vt`: a known type by value, or a known
// type other than empty and null (or a nested VARIANT) by reference.
bool IsValidType(VARTYPE vt) {
  // By reference, 0x4003 strips to VT_I4 and passes, while 0x4000 and 0x4001 fail because empty
  // and null have no storage to point to. A VARIANT is accepted only in this form. Array tags such
  // as 0x2003 match no case in either branch and are refused.
  if (vt & VT_BYREF) {
    const VARTYPE base = vt & ~VT_BYREF;
    return base == VT_VARIANT || (base > VT_NULL && IsKnownBaseType(base));
  }
  return IsKnownBaseType(vt);
}

// Bytes a by-reference scalar points to.
std::size_t ScalarSize(VARTYPE base) {
  // Valid only for plain scalars: VariantCopyInd deals with strings, interfaces and nested
  // variants before it asks, so the default of 8 is never used for them.
  switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    default: return 8;  // VT_I8, VT_UI8, VT_R8, VT_DATE, VT_CY
  }
}

VARIANT EmptyVariant() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

}  // namespace

void VariantInit(VARIANT* v) {
  if (!v) return;
  // Zeroes the whole union as well as the tag, so a narrow value stored later leaves no stale
  // bytes beside it.
  std::memset(v, 0, sizeof(VARIANT));
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // An unknown tag says nothing about ownership, so the variant is refused rather than emptied,
  // which could lose a resource.
  if (!IsValidType(v->vt)) return DISP_E_BADVARTYPE;
  // Both ownership tests compare the exact tag. A by-reference variant matches neither and is
  // simply reset, leaving the caller's storage alone.
  if (v->vt == VT_BSTR) {
    SysFreeString(v->bstrVal);
  } else if (IsInterface(v->vt) && v->punkVal) {
    v->punkVal->Release();
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
  if (!dest || !source) return E_INVALIDARG;
  if (!IsValidType(source->vt)) return DISP_E_BADVARTYPE;
  // Copying onto itself must stop here: clearing the destination could release the last reference
  // to an object before the AddRef below.
  if (dest == source) return S_OK;
  VARIANT copy = *source;
  if (source->vt == VT_BSTR && source->bstrVal) {
    // Copies by byte length, so embedded zero characters and an odd final byte survive.
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(source->bstrVal),
                                         SysStringByteLen(source->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  }
  // The string copy already exists at this point, so running out of memory cannot cost the
  // destination its old value. If the destination's own type is unknown, the new string has to be
  // freed here.
  if (const HRESULT hr = VariantClear(dest); FAILED(hr)) {
    if (copy.vt == VT_BSTR) SysFreeString(copy.bstrVal);
    return hr;
  }
  // The reference is added only after the last step that can fail, so the error path above has
  // nothing to release.
  if (IsInterface(copy.vt) && copy.punkVal) copy.punkVal->AddRef();
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source) {
  if (!dest || !source) return E_INVALIDARG;
  if (!(source->vt & VT_BYREF)) return VariantCopy(dest, source);
  // A by-reference source with an unknown type or a null pointer is an argument error here, unlike
  // the bad-type code VariantCopy gives for a by-value source.
  if (!IsValidType(source->vt) || !source->byref) return E_INVALIDARG;

  const VARTYPE base = source->vt & ~VT_BYREF;
  // The value is assembled apart from the destination, which stays untouched until every step that
  // can fail is over.
  VARIANT value = EmptyVariant();
  if (base == VT_VARIANT) {
    // One level only, as on the platform.
    if (source->pvarVal->vt == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;
    // The inner variant may hold a value or a reference to a scalar, string or interface, and the
    // recursion resolves both. It goes no deeper, because a reference to yet another VARIANT was
    // refused just above.
    if (const HRESULT hr = VariantCopyInd(&value, source->pvarVal); FAILED(hr)) return hr;
  } else if (base == VT_BSTR) {
    BSTR text = *source->pbstrVal;
    if (text) {
      value.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
      if (!value.bstrVal) return E_OUTOFMEMORY;
    }
    value.vt = VT_BSTR;
  } else if (IsInterface(base)) {
    // One pointer member serves both interface types, since IDispatch derives from IUnknown. The
    // result is a second owner, hence the added reference.
    value.punkVal = *source->ppunkVal;
    if (value.punkVal) value.punkVal->AddRef();
    value.vt = base;
  } else {
    // Copies just the bytes the type has into the start of the zeroed union. A VT_BOOL reference,
    // for example, reads 2 bytes and not the 8 of llVal, which would run past the caller's
    // variable.
    std::memcpy(&value.llVal, source->byref, ScalarSize(base));
    value.vt = base;
  }

  // A by-reference variant owns nothing, so an in-place copy need not clear.
  if (dest != source) {
    if (const HRESULT hr = VariantClear(dest); FAILED(hr)) {
      VariantClear(&value);
      return hr;
    }
  }
  *dest = value;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Type conversion

namespace {

// A numeric source value, kept exact as far as its type allows.
struct Number {
  // The kind says which one field is meaningful; the factories below leave the others zero.
  // Currency shares the field of Signed, so 1.5 is held as 15000 and must not be read as a plain
  // integer.
  enum class Kind { Signed, Unsigned, Real, Currency } kind = Kind::Signed;
  std::int64_t i = 0;  // Signed, and Currency (scaled by 10 000)
  std::uint64_t u = 0;
  double d = 0;

  static Number Signed(std::int64_t v) { return {Kind::Signed, v, 0, 0}; }
  static Number Unsigned(std::uint64_t v) { return {Kind::Unsigned, 0, v, 0}; }
  static Number Real(double v) { return {Kind::Real, 0, 0, v}; }
  static Number Currency(std::int64_t v) { return {Kind::Currency, v, 0, 0}; }

  bool IsZero() const {
    switch (kind) {
      case Kind::Unsigned: return u == 0;
      case Kind::Real: return d == 0;
      default: return i == 0;
    }
  }
  // Integers beyond 2^53 may be rounded here, so integer targets read the integer fields directly
  // instead.
  double AsDouble() const {
    switch (kind) {
      case Kind::Signed: return static_cast<double>(i);
      case Kind::Unsigned: return static_cast<double>(u);
      case Kind::Currency: return static_cast<double>(i) / 10000.0;
      case Kind::Real: break;
    }
    return d;
  }
};

constexpr std::int64_t kCurrencyScale = 10000;

// VT_INT and VT_UINT are treated as their 32-bit twins, so the switches need no cases for them.
// Coerce writes the requested tag back into the result.
VARTYPE Canonical(VARTYPE vt) {
  if (vt == VT_INT) return VT_I4;
  if (vt == VT_UINT) return VT_UI4;
  return vt;
}

bool IsNumericType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
      return true;
    default:
      return false;
  }
}

bool IsIntegerType(VARTYPE vt) { return IsNumericType(vt) && vt != VT_R4 && vt != VT_R8 && vt != VT_CY && vt != VT_DATE; }

// Signed and unsigned integers of one width convert by reinterpretation.
bool SameWidthCounterparts(VARTYPE a, VARTYPE b) {
  auto partner = [](VARTYPE vt) -> VARTYPE {
    switch (vt) {
      case VT_I1: return VT_UI1;
      case VT_UI1: return VT_I1;
      case VT_I2: return VT_UI2;
      case VT_UI2: return VT_I2;
      case VT_I4: return VT_UI4;
      case VT_UI4: return VT_I4;
      case VT_I8: return VT_UI8;
      case VT_UI8: return VT_I8;
      default: return VT_EMPTY;
    }
  };
  // Types without a partner map to VT_EMPTY, so the second test keeps a pair such as VT_R8 and
  // VT_EMPTY from counting as a match.
  return partner(a) == b && b != VT_EMPTY;
}

// Numeric value of a by-value variant of numeric, Boolean or empty type.
Number NumberOf(const VARIANT& v) {
  switch (Canonical(v.vt)) {
    // Plain char may be unsigned on some targets; the cast makes byte 0xFF read as -1 everywhere.
    case VT_I1: return Number::Signed(static_cast<signed char>(v.cVal));
    case VT_UI1: return Number::Unsigned(v.bVal);
    case VT_I2: return Number::Signed(v.iVal);
    case VT_UI2: return Number::Unsigned(v.uiVal);
    case VT_I4: return Number::Signed(v.lVal);
    case VT_UI4: return Number::Unsigned(v.ulVal);
    case VT_I8: return Number::Signed(v.llVal);
    case VT_UI8: return Number::Unsigned(v.ullVal);
    case VT_R4: return Number::Real(v.fltVal);
    case VT_R8: return Number::Real(v.dblVal);
    case VT_DATE: return Number::Real(v.date);
    case VT_CY: return Number::Currency(v.cyVal.int64);
    // Any nonzero Boolean becomes -1, whatever bits it holds.
    case VT_BOOL: return Number::Signed(v.boolVal ? -1 : 0);
    default: return Number::Signed(0);  // VT_EMPTY
  }
}

// Banker's rounding, as automation rounds.
double RoundHalfEven(double value) {
  // With floor the fraction lies in [0, 1) for negative values too, and an exact half goes to the
  // even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3, which is odd, so it gives -2.
  // NaN and infinities come through unchanged for the callers' range checks to reject.
  const double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5) return whole + 1;
  if (fraction < 0.5) return whole;
  return std::fmod(whole, 2.0) == 0 ? whole : whole + 1;
}

std::int64_t RoundCurrency(std::int64_t scaled) {
  // Division truncates toward zero and the remainder keeps the sign, so each direction has its own
  // test. 25000 (2.5) gives whole 2, rest 5000 and stays 2; 35000 gives 4; -35000 gives whole -3,
  // rest -5000 and ends at -4.
  std::int64_t whole = scaled / kCurrencyScale;
  const std::int64_t rest = scaled % kCurrencyScale;
  const bool odd = whole % 2 != 0;
  if (rest > kCurrencyScale / 2 || (rest == kCurrencyScale / 2 && odd)) ++whole;
  if (rest < -kCurrencyScale / 2 || (rest == -kCurrencyScale / 2 && odd)) --whole;
  return whole;
}

template <class T>
HRESULT ToInteger(const Number& n, T* out) {
  using Limits = std::numeric_limits<T>;
  switch (n.kind) {
    case Number::Kind::Currency:
      // Rounds away the four decimals in integer arithmetic, then reuses the Signed range check.
      return ToInteger(Number::Signed(RoundCurrency(n.i)), out);
    case Number::Kind::Signed:
      if constexpr (Limits::is_signed) {
        if (n.i < Limits::min() || n.i > Limits::max()) return DISP_E_OVERFLOW;
      } else {
        // Negatives are rejected first, so the cast to unsigned cannot turn one into a large
        // positive value.
        if (n.i < 0 || static_cast<std::uint64_t>(n.i) > Limits::max()) return DISP_E_OVERFLOW;
      }
      *out = static_cast<T>(n.i);
      return S_OK;
    case Number::Kind::Unsigned:
      if (n.u > static_cast<std::uint64_t>(Limits::max())) return DISP_E_OVERFLOW;
      *out = static_cast<T>(n.u);
      return S_OK;
    case Number::Kind::Real: {
      const double rounded = RoundHalfEven(n.d);
      // max + 1 is exact in a double for every width (2^63 and 2^64 included).
      const double low = static_cast<double>(Limits::min());
      // For 64-bit types the maximum already rounds up to the power of two and adding 1 changes
      // nothing, hence the strict upper comparison.
      const double highExclusive = static_cast<double>(Limits::max()) + 1.0;
      // Written as a negated range test so that NaN, which fails every comparison, is an overflow
      // too. The check follows rounding: for VT_UI1, 255.4 becomes 255 and fits, while 255.5
      // becomes 256 and does not.
      if (!(rounded >= low && rounded < highExclusive)) return DISP_E_OVERFLOW;
      *out = static_cast<T>(rounded);
      return S_OK;
    }
  }
  return DISP_E_OVERFLOW;
}

// Stores n into out as integer type vt; `wrap` reinterprets the bits instead
// of checking the range.
HRESULT StoreInteger(const Number& n, VARTYPE vt, bool wrap, VARIANT* out) {
  if (wrap) {
    // Coerce asks for wrapping only with Boolean or integer sources, so the value is in one of
    // these two fields. A signed value is sign-extended to 64 bits and then cut to the target
    // width: -1 gives 255 as VT_UI1 and 65535 as VT_UI2.
    const std::uint64_t bits = n.kind == Number::Kind::Unsigned ? n.u : static_cast<std::uint64_t>(n.i);
    switch (vt) {
      case VT_I1: out->cVal = static_cast<CHAR>(static_cast<signed char>(bits)); break;
      case VT_UI1: out->bVal = static_cast<BYTE>(bits); break;
      case VT_I2: out->iVal = static_cast<SHORT>(bits); break;
      case VT_UI2: out->uiVal = static_cast<USHORT>(bits); break;
      case VT_I4: out->lVal = static_cast<LONG>(bits); break;
      case VT_UI4: out->ulVal = static_cast<ULONG>(bits); break;
      case VT_I8: out->llVal = static_cast<LONGLONG>(bits); break;
      default: out->ullVal = bits; break;
    }
    return S_OK;
  }
  switch (vt) {
    case VT_I1: {
      // Goes through signed char because the limits of plain char depend on the target. The member
      // is written even on failure; Coerce resets the variant then.
      signed char c = 0;
      const HRESULT hr = ToInteger(n, &c);
      out->cVal = static_cast<CHAR>(c);
      return hr;
    }
    case VT_UI1: return ToInteger(n, &out->bVal);
    case VT_I2: return ToInteger(n, &out->iVal);
    case VT_UI2: return ToInteger(n, &out->uiVal);
    case VT_I4: return ToInteger(n, &out->lVal);
    case VT_UI4: return ToInteger(n, &out->ulVal);
    case VT_I8: return ToInteger(n, &out->llVal);
    default: return ToInteger(n, &out->ullVal);
  }
}

HRESULT ToCurrency(const Number& n, CY* out) {
  // The largest whole number that can still be multiplied by 10000 within 64 bits:
  // 922337203685477.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kCurrencyScale;
  switch (n.kind) {
    case Number::Kind::Currency:
      out->int64 = n.i;
      return S_OK;
    case Number::Kind::Signed:
      if (n.i > kLimit || n.i < -kLimit) return DISP_E_OVERFLOW;
      out->int64 = n.i * kCurrencyScale;
      return S_OK;
    case Number::Kind::Unsigned:
      if (n.u > static_cast<std::uint64_t>(kLimit)) return DISP_E_OVERFLOW;
      out->int64 = static_cast<std::int64_t>(n.u) * kCurrencyScale;
      return S_OK;
    case Number::Kind::Real: {
      // Rounds at the fourth decimal, halves to even: 0.03125 scales to 312.5 and is stored as
      // 312, which is 0.0312.
      const double scaled = RoundHalfEven(n.d * kCurrencyScale);
      // The bounds are -2^63 inclusive and 2^63 exclusive, both exact in a double; the negated
      // form also rejects NaN.
      if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return DISP_E_OVERFLOW;
      out->int64 = static_cast<std::int64_t>(scaled);
      return S_OK;
    }
  }
  return DISP_E_OVERFLOW;
}

// Day numbers of 1 January 100 and 31 December 9999.
constexpr double kDateMin = -657434.0;
constexpr double kDateMax = 2958465.0;

// Converts a number to numeric, Boolean type vt (already canonical).
HRESULT StoreNumber(const Number& n, VARTYPE vt, bool wrap, VARIANT* out) {
  if (IsIntegerType(vt)) return StoreInteger(n, vt, wrap, out);
  switch (vt) {
    case VT_R4: {
      const double value = n.AsDouble();
      // Only finite values can overflow; infinities and NaN carry over to the float as they are.
      if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(value);
      return S_OK;
    }
    case VT_R8:
      out->dblVal = n.AsDouble();
      return S_OK;
    case VT_DATE: {
      const double value = n.AsDouble();
      // The bounds are one day wider and exclusive, to admit a time of day on the first and last
      // dates. 2958465.75 passes and 2958466 does not; before day zero the fraction still counts
      // forward in time, so -657434.75 is 18:00 on the first day.
      if (!(value > kDateMin - 1.0 && value < kDateMax + 1.0)) return DISP_E_OVERFLOW;
      out->date = value;
      return S_OK;
    }
    case VT_CY:
      return ToCurrency(n, &out->cyVal);
    case VT_BOOL:
      // Tests the unrounded value, so 0.4 is true.
      out->boolVal = n.IsZero() ? VARIANT_FALSE : VARIANT_TRUE;
      return S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Reads a number written as the invariant locale writes one: an optional
// sign, digits with optional thousands separators, a decimal point and an
// exponent; or "&H" and hexadecimal digits.
HRESULT ParseNumber(std::u16string_view text, Number* out) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return DISP_E_TYPEMISMATCH;

  if (text.size() > 2 && text[0] == u'&' && (text[1] == u'H' || text[1] == u'h')) {
    std::uint64_t value = 0;
    for (char16_t c : text.substr(2)) {
      // The range test must come before the narrowing cast, or a character such as U+0141 would
      // shrink to 0x41 and pass for the digit A.
      const int digit = c < 128 ? runtime::detail::HexDigit(static_cast<char>(c)) : -1;
      if (digit < 0) return DISP_E_TYPEMISMATCH;
      // Checked before the multiplication: if the top four bits are already in use, another digit
      // would push them out. Sixteen F digits pass, a seventeenth overflows. Within range, "&HFF"
      // goes 0, 15, 255.
      if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) return DISP_E_OVERFLOW;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    *out = negative ? Number::Real(-static_cast<double>(value)) : Number::Unsigned(value);
    return S_OK;
  }

  // Gather the characters strtod-style parsing needs, checking the shape.
  std::string plain;
  // These flags enforce the order of the parts. Commas are dropped anywhere after the first digit
  // and before a point or exponent, without checking group sizes, so "1,234.5e1" becomes
  // "1234.5e1", or 12345. Blanks inside the text are refused.
  bool digits = false, point = false, exponent = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      plain += static_cast<char>(c);
      digits = true;
    } else if (c == u',' && digits && !point && !exponent) {
      // Thousands separator: ignored.
    } else if (c == u'.' && !point && !exponent) {
      plain += '.';
      point = true;
    } else if ((c == u'e' || c == u'E') && digits && !exponent) {
      plain += 'e';
      exponent = true;
      // The exponent's sign is consumed together with the letter, since the loop accepts no sign
      // by itself. The next test then rejects "1e" and "1e+", which lack exponent digits.
      if (i + 1 < text.size() && (text[i + 1] == u'+' || text[i + 1] == u'-')) plain += static_cast<char>(text[++i]);
      if (i + 1 >= text.size()) return DISP_E_TYPEMISMATCH;
    } else {
      return DISP_E_TYPEMISMATCH;
    }
  }
  // Catches a lone "."; both ".5" and "5." have a digit and go on.
  if (!digits) return DISP_E_TYPEMISMATCH;

  // Whole numbers stay in 64-bit integers, because a double would lose the last digits of a value
  // such as 9007199254740993.
  if (!point && !exponent) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error == std::errc() && end == plain.data() + plain.size()) {
      // Negative values fit Signed down to -2^63. For that one the magnitude is 2^63, and
      // subtracting from zero in unsigned arithmetic gives the right bits without signed overflow.
      // Larger magnitudes become real numbers.
      if (!negative) {
        *out = Number::Unsigned(value);
      } else if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        *out = Number::Signed(static_cast<std::int64_t>(0 - value));
      } else {
        *out = Number::Real(-static_cast<double>(value));
      }
      return S_OK;
    }
    // Too many digits for 64 bits: read as a real number below.
  }
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  if (error != std::errc() || end != plain.data() + plain.size()) return DISP_E_TYPEMISMATCH;
  *out = Number::Real(negative ? -value : value);
  return S_OK;
}

HRESULT BoolFromText(std::u16string_view text, VARIANT_BOOL* out) {
  const std::u16string_view word = Trim(text);
  if (runtime::SameText(word, u"True")) {
    *out = VARIANT_TRUE;
    return S_OK;
  }
  if (runtime::SameText(word, u"False")) {
    *out = VARIANT_FALSE;
    return S_OK;
  }
  Number n;
  // Every parse failure, an overflow included, is reported as a type mismatch, since no Boolean
  // range was exceeded.
  if (FAILED(ParseNumber(text, &n))) return DISP_E_TYPEMISMATCH;
  *out = n.IsZero() ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

std::string FormatReal(double value, int digits) {
  // General format drops trailing zeros and turns to an exponent for large or tiny values: 1e20 at
  // 15 digits comes out as "1e+20", then gets its capital E below. At the 7 or 15 digits asked
  // for, 64 characters are ample.
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  std::string text(buffer, error == std::errc() ? end : buffer);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

std::string FormatCurrency(std::int64_t scaled) {
  const bool negative = scaled < 0;
  // Negating in unsigned arithmetic also handles the lowest 64-bit value, which has no positive
  // signed counterpart.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  std::string text = std::to_string(magnitude / kCurrencyScale);
  // The fraction is padded to four places before its trailing zeros go: -12050 has fraction 2050
  // and prints "-1.205", while 10005 has fraction 5, padded to "0005", and prints "1.0005". Being
  // nonzero here, it always leaves a digit to stop the trimming.
  if (std::uint64_t fraction = magnitude % kCurrencyScale) {
    std::string decimals = std::to_string(fraction);
    decimals.insert(0, 4 - decimals.size(), '0');
    while (decimals.back() == '0') decimals.pop_back();
    text += '.' + decimals;
  }
  return negative ? '-' + text : text;
}

// Text of a numeric source of canonical type `from`.
std::string FormatNumber(const Number& n, VARTYPE from) {
  switch (n.kind) {
    case Number::Kind::Signed: return std::to_string(n.i);
    case Number::Kind::Unsigned: return std::to_string(n.u);
    case Number::Kind::Currency: return FormatCurrency(n.i);
    case Number::Kind::Real: break;
  }
  // A float holds about 7 reliable digits. Printed with 15, the float nearest 0.1 would show its
  // widening error as 0.100000001490116.
  return FormatReal(n.d, from == VT_R4 ? 7 : 15);
}

HRESULT StoreText(std::string_view ascii, VARIANT* out) {
  // Sets only the pointer; the caller writes the tag once this has succeeded.
  out->bstrVal = runtime::AllocBstr(runtime::FromUtf8(ascii));
  return out->bstrVal ? S_OK : E_OUTOFMEMORY;
}

// Converts a by-value variant into `out` (empty on entry) of type vt.
HRESULT Coerce(VARIANT* out, const VARIANT& in, LCID lcid, USHORT flags, VARTYPE vt) {
  const VARTYPE from = Canonical(in.vt);
  const VARTYPE to = Canonical(vt);

  if (from == to) {
    const HRESULT hr = VariantCopy(out, &in);
    // The copy carries the source's tag, so the requested one is restored, for example when VT_I4
    // is asked for as VT_INT.
    if (SUCCEEDED(hr)) out->vt = vt;
    return hr;
  }
  if (to == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (to == VT_EMPTY || to == VT_NULL) {
    // Any other source may be discarded into empty or null; an error value may not, nor may null
    // become empty.
    if (from == VT_ERROR || (to == VT_EMPTY && from == VT_NULL)) return DISP_E_TYPEMISMATCH;
    out->vt = vt;
    return S_OK;
  }
  if (to == VT_UNKNOWN || to == VT_DISPATCH) {
    // Only the other interface type converts, by a query.
    if (!IsInterface(from)) return DISP_E_TYPEMISMATCH;
    out->vt = vt;
    // A null interface pointer converts to a null pointer of the other type, with nothing to
    // query.
    if (!in.punkVal) return S_OK;
    const HRESULT hr = in.punkVal->QueryInterface(to == VT_UNKNOWN ? IUnknown::IID : IDispatch::IID,
                                                  reinterpret_cast<void**>(&out->punkVal));
    // The tag was set before the query, so it must be undone, or a later clear would treat the
    // variant as holding an interface.
    if (FAILED(hr)) VariantInit(out);
    return hr;
  }

  // Numeric, Boolean and text targets from here on.
  if (from == VT_DISPATCH) {
    if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
    if (!in.pdispVal) return DISP_E_BADVARTYPE;
    // The object's default property stands for it; that value may not be an
    // object again, so a property returning its own object cannot loop.
    DISPPARAMS none;
    VARIANT value = EmptyVariant();
    if (FAILED(in.pdispVal->Invoke(DISPID_VALUE, GUID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value,
                                   nullptr, nullptr))) {
      VariantClear(&value);
      return DISP_E_TYPEMISMATCH;
    }
    // The added flag makes a second object fail with a type mismatch. Going through the full
    // conversion also resolves a property value returned by reference.
    const HRESULT hr = VariantChangeTypeEx(out, &value, lcid, flags | VARIANT_NOVALUEPROP, vt);
    VariantClear(&value);
    return hr;
  }
  if (from == VT_NULL || from == VT_ERROR || from == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;

  if (to == VT_BSTR) {
    HRESULT hr = S_OK;
    if (from == VT_EMPTY) {
      hr = StoreText("", out);
    } else if (from == VT_DATE) {
      return DISP_E_TYPEMISMATCH;  // date formatting is not provided
    } else if (from == VT_BOOL && (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))) {
      hr = StoreText(in.boolVal ? "True" : "False", out);
    } else {
      hr = StoreText(FormatNumber(NumberOf(in), from), out);
    }
    if (SUCCEEDED(hr)) out->vt = vt;
    return hr;
  }

  HRESULT hr = S_OK;
  if (from == VT_BSTR) {
    // A null BSTR reads as empty text. The length comes from the prefix, so embedded zeros reach
    // the parser and are refused there.
    const std::u16string_view text(in.bstrVal ? in.bstrVal : u"", SysStringLen(in.bstrVal));
    if (to == VT_BOOL) {
      hr = BoolFromText(text, &out->boolVal);
    } else if (to == VT_DATE) {
      return DISP_E_TYPEMISMATCH;  // date parsing is not provided
    } else {
      Number n;
      hr = ParseNumber(text, &n);
      // Parsed text is range-checked and never wrapped: "65535" overflows VT_I2, although a VT_UI2
      // holding 65535 becomes -1.
      if (SUCCEEDED(hr)) hr = StoreNumber(n, to, false, out);
    }
  } else {
    // Wrapping affects integer targets only. True becomes 255 as VT_UI1 but -1.0 as VT_R8, and a
    // VT_I4 of -1 still overflows VT_UI2 because the widths differ.
    const bool wrap = from == VT_BOOL || SameWidthCounterparts(from, to);
    hr = StoreNumber(NumberOf(in), to, wrap, out);
  }
  if (SUCCEEDED(hr)) {
    out->vt = vt;
  } else {
    // A failed store may already have written part of the union, so the result is handed back
    // empty.
    VariantInit(out);
  }
  return hr;
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* source, LCID lcid, USHORT flags, VARTYPE vt) {
  if (!dest || !source) return E_INVALIDARG;
  // The target must be a plain known type; by-reference, array and VT_VARIANT targets are refused.
  if (!IsValidType(source->vt) || !IsKnownBaseType(vt)) return DISP_E_BADVARTYPE;

  VARIANT value = EmptyVariant();
  // Follows any reference and takes an owned copy, so Coerce sees only by-value types, and
  // clearing the destination later cannot disturb the input even when both are the same variant.
  if (const HRESULT hr = VariantCopyInd(&value, source); FAILED(hr)) return hr;
  VARIANT result = EmptyVariant();
  const HRESULT hr = Coerce(&result, value, lcid, flags, vt);
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  // The destination is touched only now, with the result complete. If its own type is unknown it
  // cannot be cleared, and the finished result is released instead.
  if (const HRESULT cleared = VariantClear(dest); FAILED(cleared)) {
    VariantClear(&result);
    return cleared;
  }
  *dest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt) {
  // The locale is only passed on to an object's Invoke; number and Boolean text is handled the
  // same way for every locale.
  return VariantChangeTypeEx(dest, source, LOCALE_USER_DEFAULT, flags, vt);
}

// ---------------------------------------------------------------------------
// Exception records

namespace runtime {

void ClearExcepInfo(EXCEPINFO* info) {
  if (!info) return;
  // The record must have been initialised, since its three string pointers are freed as they
  // stand. Resetting it afterwards makes a second call harmless.
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  *info = EXCEPINFO{};
}

void FillExcepInfo(EXCEPINFO* info, SCODE scode, std::u16string_view source,
                   std::u16string_view description) {
  if (!info) return;
  // The old strings are freed before the new ones are copied, so neither source nor description
  // may point into this record.
  ClearExcepInfo(info);
  // If memory runs out the string is left null, and the rest of the record, the code included, is
  // still filled in.
  info->bstrSource = AllocBstr(source);
  info->bstrDescription = AllocBstr(description);
  info->scode = scode;
}

}  // namespace runtime
