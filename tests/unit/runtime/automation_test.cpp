/*
 * Checks the runtime's BSTR, VARIANT and IDispatch functions and the OleVariant class built around
 * them, by comparing results with fixed expected values. Small builders make raw VARIANTs, Convert
 * and ConvertToText run them through VariantChangeType, and ValueObject serves as the COM object
 * whose references and calls can be counted. The tests run in a fixture that compares the count of
 * outstanding task memory before and after, so a test has to clear each string it creates even
 * when the value is of no more interest. Raw VARIANTs are owned by hand, while OleVariant and
 * ComPtr release their content themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/com/automation.h"
#include "runtime/com/ole_variant.h"
#include "runtime/com/task_memory.h"

namespace {

// A dispatch object with one property, "Value" (DISPID_VALUE), holding a
// variant; it counts the calls it gets.
class ValueObject : public runtime::ComObject<IDispatch> {
 public:
  explicit ValueObject(OleVariant value) : value_(std::move(value)) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return E_NOTIMPL;
  }
  // Looks up every name even after a miss, so the ids that are known are filled in although the
  // call as a whole fails. The comparison ignores case: "value" finds "Value".
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = runtime::SameText(names[i], u"Value") ? DISPID_VALUE : DISPID_UNKNOWN;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                 UINT*) override {
    // Counted before any check, so rejected calls count too. Tests use the number to show whether
    // a conversion read the value.
    ++invokes;
    if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
    if (flags & DISPATCH_PROPERTYPUT) {
      // A property put passes exactly one argument, and that argument must be named
      // DISPID_PROPERTYPUT. Other shapes are refused before the stored value is touched.
      if (params->cArgs != 1 || params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
        return DISP_E_BADPARAMCOUNT;
      }
      value_ = OleVariant(params->rgvarg[0]);
      return S_OK;
    }
    // A VT_NULL value makes reading fail on purpose. The details go into the exception record,
    // whose strings the caller then has to free, here with ClearExcepInfo.
    if (value_.IsNull()) {
      runtime::FillExcepInfo(info, E_FAIL, u"ValueObject", u"no value");
      return DISP_E_EXCEPTION;
    }
    // The caller may pass no result pointer; the read then succeeds without handing anything out.
    return result ? value_.CopyTo(result) : S_OK;
  }

  int invokes = 0;

 private:
  OleVariant value_;
};

// Numbers own no memory, so what this and the next two builders return can be passed on as a
// temporary and never cleared.
VARIANT MakeI4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT MakeR8(double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}

VARIANT MakeBool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1; storing a C++ bool directly would give 1.
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// The string is allocated here and belongs to the caller, who clears the VARIANT or passes it to
// ConvertToText, which does so.
VARIANT MakeText(std::u16string_view text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = runtime::AllocBstr(text);
  return v;
}

// Converts and reports the status; the result goes to *out (cleared by the caller).
HRESULT Convert(const VARIANT& source, VARTYPE vt, VARIANT* out, USHORT flags = 0) {
  // Initializing comes first because callers pass uninitialized locals, and VariantChangeType
  // replaces what the destination holds. It also forgets any earlier content without freeing it,
  // so a string in *out has to be cleared before the next Convert.
  VariantInit(out);
  return VariantChangeType(out, &source, flags, vt);
}

// Consumes its argument: the parameter is a bitwise copy sharing the caller's string, and clearing
// it frees that string. Pass a temporary, or do not clear the original again.
String ConvertToText(VARIANT source, USHORT flags = 0) {
  VARIANT out;
  EXPECT_EQ(Convert(source, VT_BSTR, &out, flags), S_OK);
  String text = runtime::BstrToString(out.bstrVal);
  VariantClear(&out);
  VariantClear(&source);
  return text;
}

class AutomationTest : public ::testing::Test {
 protected:
  // Records the count at the start and does not assume zero, since the process may already hold
  // task memory. A test that ends with more or fewer blocks fails in TearDown.
  void SetUp() override { outstanding_ = runtime::CoTaskMemOutstanding(); }
  // Every test gives back what it allocated, strings included.
  void TearDown() override { EXPECT_EQ(runtime::CoTaskMemOutstanding(), outstanding_); }

 private:
  long outstanding_ = 0;
};

// ---------------------------------------------------------------------------
// BSTR

TEST_F(AutomationTest, BstrHasByteLengthPrefixAndTerminator) {
  BSTR text = SysAllocString(u"Hello");
  ASSERT_NE(text, nullptr);
  std::uint32_t prefix = 0;
  // The four bytes before the text hold its length in bytes, not characters: "Hello" has 5
  // characters of 2 bytes, so 10. The terminator at index 5 is not counted.
  std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  EXPECT_EQ(SysStringLen(text), 5u);
  EXPECT_EQ(SysStringByteLen(text), 10u);
  EXPECT_EQ(text[5], u'\0');
  EXPECT_EQ(runtime::WStrLen(text), 5u);
  EXPECT_EQ(runtime::BstrToString(text), u"Hello");
  SysFreeString(text);
}

TEST_F(AutomationTest, BstrKeepsEmbeddedZerosAndAllowsNull) {
  const char16_t data[] = {u'a', 0, u'b'};
  BSTR text = SysAllocStringLen(data, 3);
  // The length comes from the prefix. Counting up to the first zero would give 1 and lose the "b".
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(runtime::BstrToString(text), String(data, 3));
  SysFreeString(text);

  BSTR zeroed = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(zeroed), 4u);
  // The loop includes index 4, the terminator after the four requested characters.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(zeroed[i], 0);
  SysFreeString(zeroed);

  // A null BSTR counts as an empty string when read and may be freed, yet allocating from an empty
  // text gives a real, non-null string that must be freed.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(runtime::BstrToString(nullptr), u"");
  SysFreeString(nullptr);

  BSTR empty = runtime::AllocBstr(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  SysFreeString(empty);
}

TEST_F(AutomationTest, BstrByteLengthMayBeOdd) {
  BSTR text = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(text), 3u);
  // 3 bytes hold one whole 2-byte character, so the character length rounds down to 1; only the
  // byte length shows the odd byte.
  EXPECT_EQ(SysStringLen(text), 1u);
  EXPECT_EQ(std::memcmp(text, "abc", 3), 0);
  EXPECT_EQ(reinterpret_cast<const char*>(text)[3], 0);
  SysFreeString(text);
}

TEST_F(AutomationTest, BstrReallocation) {
  BSTR text = SysAllocString(u"first");
  ASSERT_TRUE(SysReAllocString(&text, u"second one"));
  EXPECT_EQ(runtime::BstrToString(text), u"second one");
  // The new text may be part of the old.
  ASSERT_TRUE(SysReAllocString(&text, text + 7));
  // Offset 7 skips "second ", so the source lies inside the block being replaced. Freeing the old
  // text before copying would read released memory.
  EXPECT_EQ(runtime::BstrToString(text), u"one");
  // Without a source the characters that remain are kept.
  ASSERT_TRUE(SysReAllocStringLen(&text, nullptr, 2));
  EXPECT_EQ(runtime::BstrToString(text), u"on");
  ASSERT_TRUE(SysReAllocStringLen(&text, u"xyz", 3));
  EXPECT_EQ(runtime::BstrToString(text), u"xyz");
  // Without a place for the string there is nothing to reallocate, and the call reports failure.
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
  SysFreeString(text);
}

// ---------------------------------------------------------------------------
// VARIANT basics

TEST_F(AutomationTest, VariantHasThePlatformLayout) {
  // The type and its reserved words fill 8 bytes and the value 16 more. DISPPARAMS is two 8-byte
  // pointers and two 4-byte counts, also 24. Both sums assume 64-bit pointers.
  EXPECT_EQ(sizeof(VARIANT), 24u);
  EXPECT_EQ(offsetof(VARIANT, vt), 0u);
  EXPECT_EQ(offsetof(VARIANT, llVal), 8u);
  EXPECT_EQ(offsetof(VARIANT, bstrVal), 8u);
  EXPECT_EQ(sizeof(DISPPARAMS), 24u);
  EXPECT_EQ(VT_BYREF, 0x4000);
  EXPECT_EQ(VARIANT_TRUE, -1);
}

TEST_F(AutomationTest, ClearFreesStringsAndReleasesInterfaces) {
  VARIANT text = MakeText(u"text");
  EXPECT_EQ(VariantClear(&text), S_OK);
  EXPECT_EQ(text.vt, VT_EMPTY);

  ComPtr<ValueObject> object(new ValueObject(OleVariant()));
  VARIANT held;
  VariantInit(&held);
  held.vt = VT_DISPATCH;
  held.pdispVal = object.Get();
  // Storing the raw pointer takes no reference, so one is added by hand for VariantClear to
  // release. The count goes from 1 to 2 and back to 1.
  object->AddRef();
  EXPECT_EQ(object->RefCount(), 2u);
  EXPECT_EQ(VariantClear(&held), S_OK);
  EXPECT_EQ(object->RefCount(), 1u);

  // A reference owns nothing.
  BSTR owned = SysAllocString(u"kept");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &owned;
  EXPECT_EQ(VariantClear(&ref), S_OK);
  EXPECT_EQ(runtime::BstrToString(owned), u"kept");
  SysFreeString(owned);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 15;
  // An invalid type is reported and the VARIANT left as it was, type included.
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(bad.vt, 15);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST_F(AutomationTest, CopyIsDeep) {
  VARIANT source = MakeText(u"copy me");
  VARIANT dest = MakeText(u"old value, freed by the copy");
  ASSERT_EQ(VariantCopy(&dest, &source), S_OK);
  EXPECT_EQ(dest.vt, VT_BSTR);
  // The pointers must differ. A shared string would be freed twice, once with each VARIANT.
  EXPECT_NE(dest.bstrVal, source.bstrVal);
  EXPECT_EQ(runtime::BstrToString(dest.bstrVal), u"copy me");
  VariantClear(&source);
  // Read again after the source was cleared, which only a separate copy survives.
  EXPECT_EQ(runtime::BstrToString(dest.bstrVal), u"copy me");
  VariantClear(&dest);

  ComPtr<ValueObject> object(new ValueObject(OleVariant()));
  OleVariant held(static_cast<IDispatch*>(object.Get()));
  EXPECT_EQ(object->RefCount(), 2u);
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &held.Get()), S_OK);
  EXPECT_EQ(copy.pdispVal, object.Get());
  // Interfaces are copied by reference: the object is now held by its own pointer, by held and by
  // copy, which makes 3.
  EXPECT_EQ(object->RefCount(), 3u);
  VariantClear(&copy);
  EXPECT_EQ(object->RefCount(), 2u);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = VT_VARIANT;  // only valid by reference
  VARIANT target = MakeI4(5);
  // The source type is refused before the destination is cleared, so the target keeps its number.
  EXPECT_EQ(VariantCopy(&target, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(target.vt, VT_I4);
}

TEST_F(AutomationTest, CopyIndDereferences) {
  LONG number = 42;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &number;
  VARIANT plain;
  VariantInit(&plain);
  ASSERT_EQ(VariantCopyInd(&plain, &ref), S_OK);
  EXPECT_EQ(plain.vt, VT_I4);
  EXPECT_EQ(plain.lVal, 42);

  // A VARIANT by reference gives the variant's own value.
  VARIANT inner = MakeText(u"inner");
  VARIANT outer;
  VariantInit(&outer);
  outer.vt = VT_VARIANT | VT_BYREF;
  outer.pvarVal = &inner;
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopyInd(&copy, &outer), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  // The copied string is separate from inner's, so both are cleared on their own.
  EXPECT_NE(copy.bstrVal, inner.bstrVal);
  EXPECT_EQ(runtime::BstrToString(copy.bstrVal), u"inner");
  VariantClear(&copy);

  // In place.
  ASSERT_EQ(VariantCopyInd(&ref, &ref), S_OK);
  // Source and destination are the same VARIANT, so the value has to be fetched through the
  // pointer before the pointer's slot is overwritten with it.
  EXPECT_EQ(ref.vt, VT_I4);
  EXPECT_EQ(ref.lVal, 42);

  // Two levels of VARIANT references are refused.
  VARIANT twice;
  VariantInit(&twice);
  twice.vt = VT_VARIANT | VT_BYREF;
  twice.pvarVal = &outer;
  // twice points to outer, which is itself a reference to a VARIANT. Only one such step is
  // followed.
  EXPECT_EQ(VariantCopyInd(&copy, &twice), E_INVALIDARG);
  VariantClear(&inner);
}

// ---------------------------------------------------------------------------
// VariantChangeType

TEST_F(AutomationTest, NumbersRoundHalfToEven) {
  // A tie goes to the even neighbor: 2.5 lies between 2 and 3 and gives 2, 3.5 gives 4, and 0.5
  // gives 0. Values that are not ties go to the nearest integer, so 1.6 gives 2.
  struct Case {
    double value;
    LONG expected;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {1.4, 1}, {1.6, 2}, {-1.6, -2}, {0.5, 0}};
  for (const Case& c : cases) {
    VARIANT out;
    ASSERT_EQ(Convert(MakeR8(c.value), VT_I4, &out), S_OK) << c.value;
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, c.expected) << c.value;
  }
  // Currency rounds the same way.
  VARIANT cy;
  VariantInit(&cy);
  cy.vt = VT_CY;
  // Currency is an integer in units of 1/10000, so 25000 is 2.5 and rounds to the even 2. Below,
  // -35000 is -3.5 and rounds to -4.
  cy.cyVal.int64 = 25000;  // 2.5
  VARIANT out;
  ASSERT_EQ(Convert(cy, VT_I2, &out), S_OK);
  EXPECT_EQ(out.iVal, 2);
  cy.cyVal.int64 = -35000;  // -3.5
  ASSERT_EQ(Convert(cy, VT_I2, &out), S_OK);
  EXPECT_EQ(out.iVal, -4);
}

TEST_F(AutomationTest, OutOfRangeIsOverflow) {
  VARIANT out = MakeI4(7);
  // Source and destination may be the same VARIANT.
  EXPECT_EQ(VariantChangeType(&out, &out, 0, VT_I4), S_OK);
  EXPECT_EQ(Convert(MakeI4(128), VT_I1, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(Convert(MakeI4(-129), VT_I1, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(Convert(MakeI4(256), VT_UI1, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(Convert(MakeI4(-1), VT_UI2, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(Convert(MakeI4(32768), VT_I2, &out), DISP_E_OVERFLOW);
  // Rounding comes before the range check. This value ties between 2147483647 and 2147483648, the
  // even one wins, and it is one above the LONG maximum.
  EXPECT_EQ(Convert(MakeR8(2147483647.5), VT_I4, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(Convert(MakeR8(1e20), VT_I8, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(Convert(MakeR8(std::nan("")), VT_I4, &out), DISP_E_OVERFLOW);
  // -0.6 rounds to -1 and does not fit an unsigned type, while -0.4 further down rounds to 0 and
  // does.
  EXPECT_EQ(Convert(MakeR8(-0.6), VT_UI4, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(Convert(MakeR8(1e300), VT_R4, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(Convert(MakeR8(1e300), VT_CY, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(Convert(MakeR8(3e6), VT_DATE, &out), DISP_E_OVERFLOW);
  // The edges themselves fit.
  ASSERT_EQ(Convert(MakeI4(-128), VT_I1, &out), S_OK);
  EXPECT_EQ(static_cast<signed char>(out.cVal), -128);
  ASSERT_EQ(Convert(MakeR8(-2147483648.0), VT_I4, &out), S_OK);
  EXPECT_EQ(out.lVal, std::numeric_limits<LONG>::min());
  ASSERT_EQ(Convert(MakeR8(-0.4), VT_UI4, &out), S_OK);
  EXPECT_EQ(out.ulVal, 0u);
  // This is 2^63 - 1024, the largest double below 2^63. The next double is 2^63 itself, one past
  // the LONGLONG maximum. A check against the maximum converted to double would let it through,
  // because that conversion rounds up to 2^63.
  ASSERT_EQ(Convert(MakeR8(9223372036854774784.0), VT_I8, &out), S_OK);
  EXPECT_EQ(out.llVal, 9223372036854774784LL);
  EXPECT_EQ(Convert(MakeR8(9223372036854775808.0), VT_I8, &out), DISP_E_OVERFLOW);
}

TEST_F(AutomationTest, SameWidthIntegersAndBooleansReinterpret) {
  VARIANT out;
  // A signed integer going to the unsigned type of the same width keeps its bits. The width
  // matters: -1 to VT_UI2 overflows in OutOfRangeIsOverflow. So does the source: the text "-1" to
  // VT_UI4 overflows too.
  ASSERT_EQ(Convert(MakeI4(-1), VT_UI4, &out), S_OK);
  EXPECT_EQ(out.ulVal, 0xFFFFFFFFu);
  ASSERT_EQ(Convert(MakeI4(-1), VT_UINT, &out), S_OK);
  EXPECT_EQ(out.vt, VT_UINT);
  EXPECT_EQ(out.uintVal, 0xFFFFFFFFu);
  // True is stored as -1, so its low byte is 255. Signed and floating targets get -1, not 1.
  ASSERT_EQ(Convert(MakeBool(true), VT_UI1, &out), S_OK);
  EXPECT_EQ(out.bVal, 255);
  ASSERT_EQ(Convert(MakeBool(true), VT_I4, &out), S_OK);
  EXPECT_EQ(out.lVal, -1);
  ASSERT_EQ(Convert(MakeBool(false), VT_I8, &out), S_OK);
  EXPECT_EQ(out.llVal, 0);
  ASSERT_EQ(Convert(MakeBool(true), VT_R8, &out), S_OK);
  EXPECT_EQ(out.dblVal, -1.0);
  ASSERT_EQ(Convert(MakeI4(-7), VT_INT, &out), S_OK);
  EXPECT_EQ(out.vt, VT_INT);
  EXPECT_EQ(out.intVal, -7);
}

TEST_F(AutomationTest, NumbersToBooleans) {
  VARIANT out;
  ASSERT_EQ(Convert(MakeI4(5), VT_BOOL, &out), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  ASSERT_EQ(Convert(MakeR8(0.0), VT_BOOL, &out), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_FALSE);
  // The test is for non-zero, without rounding first; 0.001 rounded to an integer would be 0 and
  // give false.
  ASSERT_EQ(Convert(MakeR8(0.001), VT_BOOL, &out), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
}

TEST_F(AutomationTest, NumbersToText) {
  EXPECT_EQ(ConvertToText(MakeI4(-42)), u"-42");
  EXPECT_EQ(ConvertToText(MakeR8(1.5)), u"1.5");
  EXPECT_EQ(ConvertToText(MakeR8(0.1)), u"0.1");
  // Doubles are written with at most 15 significant digits and without trailing zeros, which also
  // keeps 0.1 and 100 short. Large values such as 1e20 switch to the exponent form.
  EXPECT_EQ(ConvertToText(MakeR8(1.0 / 3.0)), u"0.333333333333333");
  EXPECT_EQ(ConvertToText(MakeR8(1e20)), u"1E+20");
  EXPECT_EQ(ConvertToText(MakeR8(100.0)), u"100");
  VARIANT f;
  VariantInit(&f);
  f.vt = VT_R4;
  // A float needs its own, lower precision. Widened to double and written with 15 digits, 0.1f
  // would come out as 0.100000001490116.
  f.fltVal = 0.1f;
  EXPECT_EQ(ConvertToText(f), u"0.1");
  VARIANT cy;
  VariantInit(&cy);
  cy.vt = VT_CY;
  // -12345000 / 10000 is -1234.5; the unused decimals are not written.
  cy.cyVal.int64 = -12345000;
  EXPECT_EQ(ConvertToText(cy), u"-1234.5");
  VARIANT big;
  VariantInit(&big);
  big.vt = VT_UI8;
  // The largest 64-bit unsigned value, which would turn into -1 if it passed through a signed
  // integer.
  big.ullVal = 18446744073709551615ull;
  EXPECT_EQ(ConvertToText(big), u"18446744073709551615");
}

TEST_F(AutomationTest, BooleansToText) {
  // Without the flag a boolean is written as its number, -1 or 0; VARIANT_ALPHABOOL asks for the
  // words.
  EXPECT_EQ(ConvertToText(MakeBool(true)), u"-1");
  EXPECT_EQ(ConvertToText(MakeBool(false)), u"0");
  EXPECT_EQ(ConvertToText(MakeBool(true), VARIANT_ALPHABOOL), u"True");
  EXPECT_EQ(ConvertToText(MakeBool(false), VARIANT_ALPHABOOL), u"False");
}

TEST_F(AutomationTest, TextToNumbers) {
  // The expected value is a double for every target type, as results are converted once more to
  // VT_R8 to compare. Rows that fail carry an unused 0. Text with a fraction rounds half to even
  // like a number, so "2.5" gives 2 and "3.5" gives 4; "&HFF" is hexadecimal, 15 * 16 + 15 = 255.
  struct Case {
    const char16_t* text;
    VARTYPE vt;
    HRESULT hr;
    double value;
  } cases[] = {
      {u"42", VT_I4, S_OK, 42},
      {u"  -17  ", VT_I4, S_OK, -17},
      {u"+8", VT_I2, S_OK, 8},
      {u"1,234", VT_I4, S_OK, 1234},
      {u"2.5", VT_I4, S_OK, 2},
      {u"3.5", VT_I4, S_OK, 4},
      {u"1.5e3", VT_I4, S_OK, 1500},
      {u"&HFF", VT_I4, S_OK, 255},
      {u"0.25", VT_R8, S_OK, 0.25},
      {u".5", VT_R8, S_OK, 0.5},
      {u"-1E-2", VT_R8, S_OK, -0.01},
      {u"300", VT_UI1, DISP_E_OVERFLOW, 0},
      {u"-1", VT_UI4, DISP_E_OVERFLOW, 0},
      {u"1e400", VT_R8, DISP_E_OVERFLOW, 0},
      {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"   ", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"1.2.3", VT_R8, DISP_E_TYPEMISMATCH, 0},
      {u"1e", VT_R8, DISP_E_TYPEMISMATCH, 0},
      {u"-", VT_I4, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    VARIANT source = MakeText(c.text);
    VARIANT out;
    // The status is kept so that the source string can be freed before any check. The targets are
    // numbers, so out needs no clearing.
    const HRESULT hr = Convert(source, c.vt, &out);
    VariantClear(&source);
    EXPECT_EQ(hr, c.hr) << runtime::ToUtf8(c.text);
    if (hr == S_OK) {
      EXPECT_EQ(out.vt, c.vt);
      VARIANT asDouble;
      ASSERT_EQ(Convert(out, VT_R8, &asDouble), S_OK);
      EXPECT_DOUBLE_EQ(asDouble.dblVal, c.value) << runtime::ToUtf8(c.text);
    }
  }
}

// A double carries 53 bits, so text converted by way of one would turn 9223372036854775807 into
// 9223372036854775808. The digits have to be read as an integer.
TEST_F(AutomationTest, TextToSixtyFourBitIntegersIsExact) {
  VARIANT source = MakeText(u"9223372036854775807");
  VARIANT out;
  ASSERT_EQ(Convert(source, VT_I8, &out), S_OK);
  EXPECT_EQ(out.llVal, std::numeric_limits<LONGLONG>::max());
  VariantClear(&source);
  source = MakeText(u"-9223372036854775808");
  ASSERT_EQ(Convert(source, VT_I8, &out), S_OK);
  EXPECT_EQ(out.llVal, std::numeric_limits<LONGLONG>::min());
  VariantClear(&source);
  source = MakeText(u"18446744073709551615");
  ASSERT_EQ(Convert(source, VT_UI8, &out), S_OK);
  EXPECT_EQ(out.ullVal, std::numeric_limits<ULONGLONG>::max());
  // The same text that fits VT_UI8 is beyond the signed range.
  EXPECT_EQ(Convert(source, VT_I8, &out), DISP_E_OVERFLOW);
  VariantClear(&source);
}

TEST_F(AutomationTest, TextToBooleans) {
  // The words match in any case and with blanks around them. Other text must be a number, which is
  // true when non-zero; neither "yes" nor an empty text is accepted.
  struct Case {
    const char16_t* text;
    HRESULT hr;
    VARIANT_BOOL value;
  } cases[] = {
      {u"True", S_OK, VARIANT_TRUE},   {u"false", S_OK, VARIANT_FALSE}, {u" TRUE ", S_OK, VARIANT_TRUE},
      {u"0", S_OK, VARIANT_FALSE},     {u"-1", S_OK, VARIANT_TRUE},     {u"2.5", S_OK, VARIANT_TRUE},
      {u"yes", DISP_E_TYPEMISMATCH, 0}, {u"", DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    VARIANT source = MakeText(c.text);
    VARIANT out;
    EXPECT_EQ(Convert(source, VT_BOOL, &out), c.hr) << runtime::ToUtf8(c.text);
    if (c.hr == S_OK) {
      EXPECT_EQ(out.boolVal, c.value) << runtime::ToUtf8(c.text);
    }
    VariantClear(&source);
  }
}

TEST_F(AutomationTest, EmptyAndNull) {
  VARIANT empty;
  VariantInit(&empty);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  VARIANT out;

  // VT_EMPTY converts to the zero of the target type, whereas VT_NULL below refuses each target
  // tried, even VT_EMPTY.
  ASSERT_EQ(Convert(empty, VT_I4, &out), S_OK);
  EXPECT_EQ(out.lVal, 0);
  ASSERT_EQ(Convert(empty, VT_BOOL, &out), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_FALSE);
  ASSERT_EQ(Convert(empty, VT_BSTR, &out), S_OK);
  // An empty value becomes an allocated string of length 0, not a null pointer, so it has to be
  // cleared.
  ASSERT_NE(out.bstrVal, nullptr);
  EXPECT_EQ(SysStringLen(out.bstrVal), 0u);
  VariantClear(&out);
  ASSERT_EQ(Convert(empty, VT_NULL, &out), S_OK);
  EXPECT_EQ(out.vt, VT_NULL);

  EXPECT_EQ(Convert(null, VT_I4, &out), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Convert(null, VT_BSTR, &out), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Convert(null, VT_EMPTY, &out), DISP_E_TYPEMISMATCH);

  VARIANT text = MakeText(u"x");
  ASSERT_EQ(Convert(text, VT_EMPTY, &out), S_OK);
  EXPECT_EQ(out.vt, VT_EMPTY);
  VariantClear(&text);
}

// Two failures are told apart. DISP_E_TYPEMISMATCH means that the types are valid but have no
// conversion between them; DISP_E_BADVARTYPE means that the source or target type itself is not
// accepted.
TEST_F(AutomationTest, UnsupportedConversions) {
  VARIANT out;
  VARIANT error;
  VariantInit(&error);
  error.vt = VT_ERROR;
  error.scode = E_FAIL;
  EXPECT_EQ(Convert(error, VT_I4, &out), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Convert(MakeI4(1), VT_ERROR, &out), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Convert(MakeI4(1), VT_UNKNOWN, &out), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Convert(MakeI4(1), VT_I4 | VT_BYREF, &out), DISP_E_BADVARTYPE);
  EXPECT_EQ(Convert(MakeI4(1), 14, &out), DISP_E_BADVARTYPE);
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 99;
  EXPECT_EQ(Convert(bad, VT_I4, &out), DISP_E_BADVARTYPE);
}

TEST_F(AutomationTest, FailedConversionLeavesTheDestination) {
  VARIANT dest = MakeText(u"unchanged");
  VARIANT source = MakeText(u"not a number");
  // The new value must be complete before the destination is cleared, so a failed call leaves the
  // old string owned by dest.
  EXPECT_EQ(VariantChangeType(&dest, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_EQ(runtime::BstrToString(dest.bstrVal), u"unchanged");
  // In place: the source is replaced only on success.
  EXPECT_EQ(VariantChangeType(&source, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(runtime::BstrToString(source.bstrVal), u"not a number");
  VariantClear(&source);
  source = MakeText(u"12");
  ASSERT_EQ(VariantChangeType(&source, &source, 0, VT_I4), S_OK);
  // On success in place the old string was freed by the call. Clearing source again is not needed,
  // as it now holds a number.
  EXPECT_EQ(source.vt, VT_I4);
  EXPECT_EQ(source.lVal, 12);
  VariantClear(&dest);
}

TEST_F(AutomationTest, ByReferenceSourcesAreRead) {
  double number = 6.5;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_R8 | VT_BYREF;
  ref.pdblVal = &number;
  VARIANT out;
  ASSERT_EQ(Convert(ref, VT_I4, &out), S_OK);
  // 6.5 is a tie and goes to the even 6. The referenced double is only read.
  EXPECT_EQ(out.lVal, 6);
  EXPECT_EQ(number, 6.5);
}

// Follows one object through conversions, with its call count showing when the value property was
// read and its reference count showing that each query was released again.
TEST_F(AutomationTest, DispatchConvertsThroughItsValueProperty) {
  ComPtr<ValueObject> object(new ValueObject(OleVariant(std::int32_t{41})));
  OleVariant held(static_cast<IDispatch*>(object.Get()));
  VARIANT out;
  ASSERT_EQ(Convert(held.Get(), VT_BSTR, &out), S_OK);
  EXPECT_EQ(runtime::BstrToString(out.bstrVal), u"41");
  VariantClear(&out);
  // One call read 41 from the property, which was then converted to text.
  EXPECT_EQ(object->invokes, 1);

  // With this flag the object is not asked for its value, so there is nothing to convert and the
  // call count stays at 1.
  EXPECT_EQ(Convert(held.Get(), VT_I4, &out, VARIANT_NOVALUEPROP), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(object->invokes, 1);

  // Between the two interface types by a query; the value is not read.
  ASSERT_EQ(Convert(held.Get(), VT_UNKNOWN, &out), S_OK);
  EXPECT_EQ(out.vt, VT_UNKNOWN);
  EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(object.Get()));
  VARIANT back;
  ASSERT_EQ(Convert(out, VT_DISPATCH, &back), S_OK);
  EXPECT_EQ(back.pdispVal, object.Get());
  VariantClear(&back);
  VariantClear(&out);
  EXPECT_EQ(object->invokes, 1);
  // Two remain, the ComPtr and held; the references taken by out and back are gone.
  EXPECT_EQ(object->RefCount(), 2u);

  // An object whose value cannot be read does not convert.
  ComPtr<ValueObject> failing(new ValueObject(OleVariant::Null()));
  OleVariant failingHeld(static_cast<IDispatch*>(failing.Get()));
  // Reading a null value makes Invoke return DISP_E_EXCEPTION with strings in the record. The
  // conversion reports a type mismatch instead, and those strings must not be left allocated, or
  // TearDown fails.
  EXPECT_EQ(Convert(failingHeld.Get(), VT_I4, &out), DISP_E_TYPEMISMATCH);
}

// ---------------------------------------------------------------------------
// IDispatch

TEST_F(AutomationTest, InterfaceIdentities) {
  EXPECT_EQ(IDispatch::IID, "{00020400-0000-0000-C000-000000000046}"_guid);
  EXPECT_EQ(ITypeInfo::IID, "{00020401-0000-0000-C000-000000000046}"_guid);
  ComPtr<ValueObject> object(new ValueObject(OleVariant()));
  ComPtr<IUnknown> unknown(static_cast<IDispatch*>(object.Get()));
  EXPECT_TRUE(unknown.As<IDispatch>());
}

TEST_F(AutomationTest, InvokeWithParametersAndExceptionRecord) {
  ComPtr<ValueObject> object(new ValueObject(OleVariant::Null()));
  ComPtr<IDispatch> dispatch(object.Get());

  // The names are passed as non-const pointers, hence the casts. One known and one unknown name
  // show that the first id is delivered although the call fails.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"value"), const_cast<LPOLESTR>(u"Other")};
  DISPID ids[2] = {};
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_VALUE);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);

  EXCEPINFO info;
  OleVariant result;
  DISPPARAMS none;
  ASSERT_EQ(dispatch->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.Receive(), &info,
                             nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(runtime::BstrToString(info.bstrSource), u"ValueObject");
  EXPECT_EQ(runtime::BstrToString(info.bstrDescription), u"no value");
  EXPECT_EQ(info.scode, E_FAIL);
  // The caller owns the record's strings. Clearing frees them and resets the pointers.
  runtime::ClearExcepInfo(&info);
  EXPECT_EQ(info.bstrSource, nullptr);

  OleVariant argument(u"assigned");
  DISPID named = DISPID_PROPERTYPUT;
  // One argument, and one named argument whose id is DISPID_PROPERTYPUT: the only shape
  // ValueObject accepts for a put.
  DISPPARAMS put{argument.Ptr(), &named, 1, 1};
  ASSERT_EQ(dispatch->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
            S_OK);
  ASSERT_EQ(dispatch->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.Receive(), nullptr,
                             nullptr),
            S_OK);
  // The earlier read failed on the null value; this one gives what the put stored.
  EXPECT_EQ(result.ToString(), u"assigned");
}

// ---------------------------------------------------------------------------
// OleVariant

TEST_F(AutomationTest, OleVariantConstructorsPickTheType) {
  // The C++ type alone picks the VARIANT type. Smaller types widen, short to VT_I4 and float to
  // VT_R8, and a null interface pointer keeps its interface type and does not become VT_EMPTY.
  EXPECT_EQ(OleVariant().Type(), VT_EMPTY);
  EXPECT_EQ(OleVariant(true).Type(), VT_BOOL);
  EXPECT_EQ(OleVariant(true).Get().boolVal, VARIANT_TRUE);
  EXPECT_EQ(OleVariant(7).Type(), VT_I4);
  EXPECT_EQ(OleVariant(std::int64_t{7}).Type(), VT_I8);
  EXPECT_EQ(OleVariant(7LL).Type(), VT_I8);
  EXPECT_EQ(OleVariant(7u).Type(), VT_UI4);
  EXPECT_EQ(OleVariant(std::uint64_t{7}).Type(), VT_UI8);
  EXPECT_EQ(OleVariant(short{7}).Type(), VT_I4);
  EXPECT_EQ(OleVariant(1.5).Type(), VT_R8);
  EXPECT_EQ(OleVariant(1.5f).Type(), VT_R8);
  EXPECT_EQ(OleVariant(u"text").Type(), VT_BSTR);
  EXPECT_EQ(OleVariant(String(u"text")).Type(), VT_BSTR);
  EXPECT_EQ(OleVariant::Null().Type(), VT_NULL);
  EXPECT_EQ(OleVariant(static_cast<IDispatch*>(nullptr)).Type(), VT_DISPATCH);
  EXPECT_EQ(OleVariant(static_cast<IUnknown*>(nullptr)).Type(), VT_UNKNOWN);
}

TEST_F(AutomationTest, OleVariantReaders) {
  EXPECT_EQ(OleVariant(u"12").ToInt32(), 12);
  EXPECT_EQ(OleVariant(12).ToString(), u"12");
  // Gives the word, unlike a plain change to VT_BSTR, which gives "-1".
  EXPECT_EQ(OleVariant(true).ToString(), u"True");
  EXPECT_EQ(OleVariant(false).ToString(), u"False");
  EXPECT_EQ(OleVariant(2.5).ToInt32(), 2);
  EXPECT_EQ(OleVariant(u"true").ToBool(), true);
  EXPECT_EQ(OleVariant(0).ToBool(), false);
  EXPECT_EQ(OleVariant(std::int64_t{1} << 40).ToInt64(), std::int64_t{1} << 40);
  EXPECT_DOUBLE_EQ(OleVariant(u"0.5").ToDouble(), 0.5);
  EXPECT_EQ(OleVariant().ToString(), u"");
  EXPECT_EQ(OleVariant().ToInt32(), 0);
  // An empty value yields a null pointer without an error, while a number, further down, throws.
  EXPECT_FALSE(OleVariant().ToDispatch());

  // Caught by hand because EXPECT_THROW checks only the type of the exception and the code matters
  // here.
  try {
    OleVariant(u"x").ToInt32();
    FAIL() << "no exception";
  } catch (const EOleVariantError& e) {
    EXPECT_EQ(e.Code(), DISP_E_TYPEMISMATCH);
  }
  // 2^40 does not fit 32 bits, so the reader throws and does not cut the value off.
  EXPECT_THROW(OleVariant(std::int64_t{1} << 40).ToInt32(), EOleVariantError);
  EXPECT_THROW(OleVariant::Null().ToString(), EOleVariantError);
  EXPECT_THROW(OleVariant(1).ToDispatch(), EOleVariantError);

  OleVariant converted;
  // ChangeType reports through its status and does not throw; after a failure the output is still
  // empty.
  EXPECT_EQ(OleVariant(u"x").ChangeType(VT_I4, &converted), DISP_E_TYPEMISMATCH);
  EXPECT_TRUE(converted.IsEmpty());
  EXPECT_EQ(OleVariant(u"5").ChangeType(VT_UI1, &converted), S_OK);
  EXPECT_EQ(converted.Type(), VT_UI1);
}

TEST_F(AutomationTest, OleVariantOwnsItsValue) {
  ComPtr<ValueObject> object(new ValueObject(OleVariant()));
  {
    OleVariant a(static_cast<IDispatch*>(object.Get()));
    EXPECT_EQ(object->RefCount(), 2u);
    OleVariant b = a;
    EXPECT_EQ(object->RefCount(), 3u);
    OleVariant c = std::move(a);
    EXPECT_TRUE(a.IsEmpty());
    // The move handed a's reference to c, so the holders are object, b and c. A move that copied
    // would show 4.
    EXPECT_EQ(object->RefCount(), 3u);
    EXPECT_EQ(c.ToDispatch().Get(), object.Get());
    b = OleVariant(1);
    // Assigning a number to b releases the reference it held.
    EXPECT_EQ(object->RefCount(), 2u);
    const OleVariant& same = c;
    c = same;  // self-assignment keeps the value
    // Releasing the old value before taking the new one would lose the reference when both are the
    // same variant.
    EXPECT_EQ(object->RefCount(), 2u);
  }
  EXPECT_EQ(object->RefCount(), 1u);

  OleVariant text(u"deep");
  OleVariant copy = text;
  EXPECT_NE(copy.Get().bstrVal, text.Get().bstrVal);

  // Detach and Attach hand the value over without copying.
  const BSTR raw = text.Get().bstrVal;
  VARIANT detached = text.Detach();
  // After Detach the raw VARIANT is the only owner, and Attach takes the string back and empties
  // it. The pointer stays the same throughout, and at no time would two owners free it.
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(detached.bstrVal, raw);
  OleVariant attached = OleVariant::Attach(&detached);
  EXPECT_EQ(detached.vt, VT_EMPTY);
  EXPECT_EQ(attached.Get().bstrVal, raw);

  // From a VARIANT: a copy, dereferenced.
  LONG number = 9;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &number;
  OleVariant fromRef(ref);
  // The reference was followed on construction, so the variant holds the number itself and does
  // not depend on the local variable.
  EXPECT_EQ(fromRef.Type(), VT_I4);
  EXPECT_EQ(fromRef.ToInt32(), 9);

  VARIANT out = MakeText(u"replaced");
  // CopyTo has to free the text that out held, or the fixture would count it as left over.
  ASSERT_EQ(OleVariant(3).CopyTo(&out), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
}

}  // namespace
