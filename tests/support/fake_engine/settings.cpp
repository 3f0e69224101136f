/*
 * Implements the getter and setter pairs of the two value holders, mostly through macros that
 * expand to one pair for each property. A call passes through Run, which logs it, may fail it as
 * the test asked, and only then runs the lambda that touches the field. Getters copy the field out
 * through Out or OutText. Setters that check their argument do so before assigning, so a refused
 * value leaves the old one in place. FAKE_IF holds the interface part of the logged name, so it is
 * redefined wherever the properties of another interface begin.
 */
#include "tests/support/fake_engine/settings.h"

#include <cmath>

namespace fake_engine {
namespace {

// BOOL is an int, so a host may pass any nonzero value for true. Storing 5 as it came would make
// the getter hand back 5, which does not equal TRUE; here 5 becomes 1 and 0 stays 0.
BOOL Normalized(BOOL value) { return value ? TRUE : FALSE; }

}  // namespace

// Adjacent string literals are joined, so the name becomes
// "ICoreWebView2Settings::get_IsScriptEnabled" and so on. That full text is both what the call log
// holds and what TakeFailure is asked for, so a changed spelling would stop matching the failures
// a test sets up.
#define FAKE_IF "ICoreWebView2Settings::"
HRESULT Settings::get_AreDevToolsEnabled(BOOL* value) {
  // A null slot gives E_POINTER from inside the body, so even that call is logged.
  return Run(FAKE_IF "get_AreDevToolsEnabled", [&] { return Out(value, devToolsEnabled); });
}
HRESULT Settings::put_AreDevToolsEnabled(BOOL value) {
  // A failure asked for in the completion finds no completion here, so Run returns it after the
  // body has run: the put fails, yet the field already has its new value. A failure at once
  // returns before the body and leaves the field alone.
  return Run(FAKE_IF "put_AreDevToolsEnabled", [&] { devToolsEnabled = Normalized(value); return S_OK; },
             Bool{value});
}
HRESULT Settings::get_IsScriptEnabled(BOOL* value) {
  return Run(FAKE_IF "get_IsScriptEnabled", [&] { return Out(value, scriptEnabled); });
}
HRESULT Settings::put_IsScriptEnabled(BOOL value) {
  return Run(FAKE_IF "put_IsScriptEnabled", [&] { scriptEnabled = Normalized(value); return S_OK; }, Bool{value});
}
HRESULT Settings::get_AreDefaultContextMenusEnabled(BOOL* value) {
  return Run(FAKE_IF "get_AreDefaultContextMenusEnabled", [&] { return Out(value, defaultContextMenusEnabled); });
}
HRESULT Settings::put_AreDefaultContextMenusEnabled(BOOL value) {
  return Run(FAKE_IF "put_AreDefaultContextMenusEnabled",
             [&] { defaultContextMenusEnabled = Normalized(value); return S_OK; }, Bool{value});
}
HRESULT Settings::get_AreDefaultScriptDialogsEnabled(BOOL* value) {
  return Run(FAKE_IF "get_AreDefaultScriptDialogsEnabled", [&] { return Out(value, defaultScriptDialogsEnabled); });
}
HRESULT Settings::put_AreDefaultScriptDialogsEnabled(BOOL value) {
  return Run(FAKE_IF "put_AreDefaultScriptDialogsEnabled",
             [&] { defaultScriptDialogsEnabled = Normalized(value); return S_OK; }, Bool{value});
}
#undef FAKE_IF
HRESULT Settings::get_UserAgent(LPWSTR* value) {
  // The text is kept as UTF-8 and turned into a fresh task-memory copy on each call, which the
  // caller has to free.
  return Run("ICoreWebView2Settings2::get_UserAgent", [&] { return OutText(value, userAgent); });
}
HRESULT Settings::put_UserAgent(LPCWSTR value) {
  return Run("ICoreWebView2Settings2::put_UserAgent", [&] {
    // Only null is refused; an empty string is stored like any other. The refused call is still
    // logged, with "null" as its argument.
    if (!value) return E_INVALIDARG;
    userAgent = runtime::ToUtf8(runtime::FromWStr(value));
    return S_OK;
  }, value);
}

#define FAKE_IF "ICoreWebView2PrintSettings::"
// The valid argument is an expression pasted into the setter, so it must use the parameter's name,
// value. The isfinite test is needed beside it: infinity would pass a check such as value > 0. A
// put that fails either test returns E_INVALIDARG before the field is assigned.
#define FAKE_LENGTH(Name, field, valid)                                                 \
  HRESULT PrintSettings::get_##Name(double* value) {                                   \
    return Run(FAKE_IF "get_" #Name, [&] { return Out(value, field); });              \
  }                                                                                     \
  HRESULT PrintSettings::put_##Name(double value) {                                    \
    return Run(FAKE_IF "put_" #Name, [&] {                                             \
      if (!std::isfinite(value) || !(valid)) return E_INVALIDARG;                      \
      field = value;                                                                    \
      return S_OK;                                                                      \
    }, value);                                                                          \
  }
// Both ends of the scale range are allowed: 0.1 and 2.0 are stored, 0.05 and 2.5 are refused. A
// page side must be above zero while a margin may be zero. Each number is checked by itself, so
// the order of the puts does not matter.
FAKE_LENGTH(ScaleFactor, scaleFactor, value >= 0.1 && value <= 2.0)
FAKE_LENGTH(PageWidth, pageWidth, value > 0)
FAKE_LENGTH(PageHeight, pageHeight, value > 0)
FAKE_LENGTH(MarginTop, marginTop, value >= 0)
FAKE_LENGTH(MarginLeft, marginLeft, value >= 0)
FAKE_LENGTH(MarginBottom, marginBottom, value >= 0)
FAKE_LENGTH(MarginRight, marginRight, value >= 0)
#undef FAKE_LENGTH

#define FAKE_FLAG(Name, field)                                                            \
  HRESULT PrintSettings::get_##Name(BOOL* value) {                                       \
    return Run(FAKE_IF "get_" #Name, [&] { return Out(value, field); });                \
  }                                                                                       \
  HRESULT PrintSettings::put_##Name(BOOL value) {                                        \
    return Run(FAKE_IF "put_" #Name, [&] { field = Normalized(value); return S_OK; }, Bool{value}); \
  }
FAKE_FLAG(ShouldPrintBackgrounds, printBackgrounds)
FAKE_FLAG(ShouldPrintSelectionOnly, printSelectionOnly)
FAKE_FLAG(ShouldPrintHeaderAndFooter, printHeaderAndFooter)
#undef FAKE_FLAG

#define FAKE_TEXT(Name, field)                                                 \
  HRESULT PrintSettings::get_##Name(LPWSTR* value) {                          \
    return Run(FAKE_IF "get_" #Name, [&] { return OutText(value, field); });  \
  }                                                                            \
  HRESULT PrintSettings::put_##Name(LPCWSTR value) {                          \
    return Run(FAKE_IF "put_" #Name, [&] {                                    \
      if (!value) return E_INVALIDARG;                                         \
      field = runtime::ToUtf8(runtime::FromWStr(value));                       \
      return S_OK;                                                             \
    }, value);                                                                 \
  }
FAKE_TEXT(HeaderTitle, headerTitle)
FAKE_TEXT(FooterUri, footerUri)
#undef FAKE_IF

// ICoreWebView2PrintSettings2: range checks as the engine's; page ranges
// are taken as given.
#define FAKE_IF "ICoreWebView2PrintSettings2::"
FAKE_TEXT(PageRanges, pageRanges)
FAKE_TEXT(PrinterName, printerName)
#undef FAKE_TEXT
#define FAKE_VALUE(Name, Type, field, valid)                                  \
  HRESULT PrintSettings::get_##Name(Type* value) {                           \
    return Run(FAKE_IF "get_" #Name, [&] { return Out(value, field); });     \
  }                                                                           \
  HRESULT PrintSettings::put_##Name(Type value) {                            \
    return Run(FAKE_IF "put_" #Name, [&] {                                   \
      if (!(valid)) return E_INVALIDARG;                                      \
      field = value;                                                          \
      return S_OK;                                                            \
    }, value);                                                                \
  }
FAKE_VALUE(PagesPerSide, std::int32_t, pagesPerSide,
           value == 1 || value == 2 || value == 4 || value == 6 || value == 9 || value == 16)
FAKE_VALUE(Copies, std::int32_t, copies, value >= 1 && value <= 999)
FAKE_VALUE(Collation, COREWEBVIEW2_PRINT_COLLATION, collation, value >= 0 && value <= 2)
FAKE_VALUE(ColorMode, COREWEBVIEW2_PRINT_COLOR_MODE, colorMode, value >= 0 && value <= 2)
FAKE_VALUE(Duplex, COREWEBVIEW2_PRINT_DUPLEX, duplex, value >= 0 && value <= 3)
FAKE_VALUE(MediaSize, COREWEBVIEW2_PRINT_MEDIA_SIZE, mediaSize, value >= 0 && value <= 1)
#undef FAKE_VALUE
#undef FAKE_IF
#define FAKE_IF "ICoreWebView2PrintSettings::"

HRESULT PrintSettings::get_Orientation(COREWEBVIEW2_PRINT_ORIENTATION* value) {
  return Run(FAKE_IF "get_Orientation", [&] { return Out(value, orientation); });
}
HRESULT PrintSettings::put_Orientation(COREWEBVIEW2_PRINT_ORIENTATION value) {
  return Run(FAKE_IF "put_Orientation", [&] {
    // A caller can cast any integer to the enumeration, so the two known values are compared by
    // name and the rest refused. The log shows the argument as its decimal number either way.
    if (value != COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT && value != COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE) {
      return E_INVALIDARG;
    }
    orientation = value;
    return S_OK;
  }, value);
}
#undef FAKE_IF

}  // namespace fake_engine
