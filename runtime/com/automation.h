#pragma once
// COM automation as the platform defines it: BSTR strings, VARIANTs with their
// copy, clear and conversion rules, and the IDispatch late-binding interface.
// The layouts match the platform's on a 64-bit target, so these values may be
// handed across the engine boundary as they are.

#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"

using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using FLOAT = float;
using DOUBLE = double;
using SCODE = LONG;
using LCID = DWORD;
using DISPID = LONG;
using PVOID = void*;

// ---------------------------------------------------------------------------
// BSTR: UTF-16 characters preceded by their length in bytes (a 4-byte prefix)
// and followed by a zero character. The pointer addresses the first
// character, so a BSTR reads as a zero-terminated string too; its length
// comes from the prefix and may include zero characters.

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

// A new BSTR with the text up to its terminator; null for a null source or
// when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `length` characters copied from `text`, or zeroed when `text`
// is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// A new BSTR of `bytes` bytes copied from `data` (zeroed when null); an odd
// byte count leaves half a character, as on the platform.
BSTR SysAllocStringByteLen(const char* data, UINT bytes);
// Characters (not bytes) of the string; 0 for null.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
// Frees a BSTR; null is ignored.
void SysFreeString(BSTR text);
// Replaces *target with a copy of `text` (the old string is freed). FALSE,
// *target unchanged, when memory runs out or target is null.
INT SysReAllocString(BSTR* target, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);

namespace runtime {
// A new BSTR holding `text` (zero characters inside included); null when
// memory runs out.
BSTR AllocBstr(std::u16string_view text);
// The text of a BSTR, all SysStringLen characters of it; empty for null.
String BstrToString(BSTR text);
}  // namespace runtime

// ---------------------------------------------------------------------------
// Variant types.

using VARTYPE = std::uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_CY = 6;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Currency: a 64-bit integer scaled by 10 000 (four decimal places).
struct CY {
  LONGLONG int64;
};
// Days since 30 December 1899; the fraction is the time of day.
using DATE = double;

struct IDispatch;

// The record form is not supported; its members only keep the platform's size.
struct VARIANT_RECORD {
  PVOID pvRecord;
  PVOID pRecInfo;
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    // VT_BYREF forms.
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    PVOID byref;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
    VARIANT_RECORD brecVal;
  };
};
using VARIANTARG = VARIANT;
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*), "VARIANT must keep the platform's layout");

// Sets the variant to VT_EMPTY without freeing anything it held.
void VariantInit(VARIANT* v);
// Frees what the variant owns (a BSTR, an interface reference; nothing for a
// VT_BYREF variant) and makes it VT_EMPTY. DISP_E_BADVARTYPE, the variant
// unchanged, for a type this runtime does not know; E_INVALIDARG for null.
HRESULT VariantClear(VARIANT* v);
// Clears `dest` and makes it a deep copy of `source`: a new BSTR, an added
// reference for an interface, the same pointer for a VT_BYREF variant.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
// As VariantCopy, but a VT_BYREF source gives the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source);

// VariantChangeType flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Converts `source` (by reference or by value) to type `vt` into `dest`;
// `dest` may be `source`. On failure `dest` is left as it was.
//
// Covered, with the platform's results: the integer types, VT_R4, VT_R8, VT_CY,
// VT_DATE (as its day number), VT_BOOL, VT_BSTR, VT_EMPTY, VT_NULL, and between
// VT_UNKNOWN and VT_DISPATCH by a query. Numbers round half to even and give
// DISP_E_OVERFLOW outside the target's range; same-width signed and unsigned
// integers are reinterpreted; a Boolean converts as the integer -1 or 0, and
// to text as "-1"/"0" unless VARIANT_ALPHABOOL or VARIANT_LOCALBOOL asks for
// "True"/"False". Text converts to a number as the invariant locale writes one
// ("1,234.5e1", "&HFF"), and to a Boolean from "True"/"False" or a number. A
// dispatch object converts through its default (DISPID_VALUE) property unless
// VARIANT_NOVALUEPROP is given. VT_NULL converts only to VT_NULL; anything
// else (VT_ERROR, dates to or from text) gives DISP_E_TYPEMISMATCH, and an
// unknown type DISP_E_BADVARTYPE.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* source, LCID lcid, USHORT flags,
                            VARTYPE vt);

// ---------------------------------------------------------------------------
// Late binding.

inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;

inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;

// Arguments of a call, in reverse order (the last argument first); named
// arguments come first and carry their identities in rgdispidNamedArgs.
struct DISPPARAMS {
  VARIANTARG* rgvarg = nullptr;
  DISPID* rgdispidNamedArgs = nullptr;
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

// What a call that answered DISP_E_EXCEPTION reports; the caller frees the
// strings (see runtime::ClearExcepInfo).
struct EXCEPINFO {
  WORD wCode = 0;
  WORD wReserved = 0;
  BSTR bstrSource = nullptr;
  BSTR bstrDescription = nullptr;
  BSTR bstrHelpFile = nullptr;
  DWORD dwHelpContext = 0;
  PVOID pvReserved = nullptr;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*) = nullptr;
  SCODE scode = 0;
};

// Type information is not provided by this runtime; the interface exists so
// that IDispatch has its platform shape. GetTypeInfo answers E_NOTIMPL or
// hands out null.
struct ITypeInfo : IUnknown {
  static constexpr GUID IID = "{00020401-0000-0000-C000-000000000046}"_guid;
  using Inherited = IUnknown;
};

struct IDispatch : IUnknown {
  static constexpr GUID IID = "{00020400-0000-0000-C000-000000000046}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) = 0;
  // `riid` is reserved (GUID_NULL). Fills dispIds[i] for each name, with
  // DISPID_UNKNOWN and DISP_E_UNKNOWNNAME for a name it does not know.
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                DISPID* dispIds) = 0;
  virtual HRESULT Invoke(DISPID dispId, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) = 0;
};

namespace runtime {
// Frees the strings of an exception record and zeroes it.
void ClearExcepInfo(EXCEPINFO* info);
// Fills an exception record (freeing what it held) for DISP_E_EXCEPTION.
void FillExcepInfo(EXCEPINFO* info, SCODE scode, std::u16string_view source,
                   std::u16string_view description);
}  // namespace runtime
