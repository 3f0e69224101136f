/*
 * Fixes the scalar widths, status codes and small geometry structs that the other runtime headers
 * build on. Two kinds of code live here: HRESULTs, whose sign tells success from failure, and
 * plain Win32 error numbers, which HRESULT_FROM_WIN32 turns into HRESULTs. LONG and ULONG stay 32
 * bits wide even where the C++ long has 64, and WCHAR is a 16-bit unit where wchar_t may be wider.
 */
#pragma once
// Basic scalar types and status codes of the platform API, with the widths the
// engine contract and automation expect.

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using SIZE_T = std::size_t;
using HRESULT = std::int32_t;

// Opaque handles. A window handle is a small number handed out by the window
// manager; module and global-memory handles are pointers to runtime records.
using HWND = std::uintptr_t;
using HMODULE = void*;
using HGLOBAL = void*;
using FARPROC = void (*)();

// BOOL is an integer, so a nonzero value other than 1 tests as true yet does not equal TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Only the sign counts: S_FALSE (1) is a success just like S_OK, so code that must tell them apart
// has to compare the value.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Takes the code unsigned because failure codes have the top bit set and do not fit a positive
// int32. The cast keeps the bits, so 0x80004005 becomes a negative number and FAILED holds.
constexpr HRESULT MakeHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
// These differ from the general codes of similar name: STG_E_INVALIDPARAMETER is 0x80030057 but
// E_INVALIDARG is 0x80070057, so a comparison with one misses the other.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009);
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = MakeHResult(0x80030057);

// Automation dispatch status codes.
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);

// Win32 error codes carried in an HRESULT (FACILITY_WIN32).
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  // Zero must stay S_OK, or success would become a failure code. Otherwise the low 16 bits are
  // kept under facility 7 and the failure bit: 5 gives 0x80070005, which equals E_ACCESSDENIED.
  return error == 0 ? S_OK : MakeHResult((error & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}
// Plain positive numbers: returned unconverted as an HRESULT, any of them would pass SUCCEEDED.
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
// The object can no longer do what was asked (a closed web view, a gone browser).
inline constexpr DWORD ERROR_INVALID_STATE = 5023;

struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  // The right and bottom edges lie outside the rectangle: left 10 and right 30 give a width of 20.
  // Swapped edges give a negative result.
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  friend bool operator==(const RECT&, const RECT&) = default;
};
