/*
 * Exercises TVuvObjectDispatch, which shows script the published properties and owned components
 * of a run-time object through IDispatch. A test resolves a name to an identifier with Resolve or
 * IdOf and hands that identifier to Read or Write, which go through Call to Invoke. Identifiers
 * belong to the dispatcher that gave them out and count up from 100 in the order names are first
 * resolved, so many expectations depend on the order of lookups within a test. Objects and
 * components come back as further dispatchers, which DispatchIn unpacks for the tests that walk
 * the graph. The lifetime tests build their dispatchers by hand to see who frees the machine.
 */
#include "scripting/dispatch/object_dispatch.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "vcl/classes/component.h"

namespace {

enum class TFanMode { fmOff, fmLow, fmHigh };

class TTestSettings : public TPersistent {
  VUV_CLASS(TTestSettings, TPersistent)

 public:
  int GetSpeed() const { return FSpeed; }
  void SetSpeed(int value) { FSpeed = value; }

 private:
  // Starts at a value other than zero, so that reading 7 through a dispatcher shows that the real
  // object was reached.
  int FSpeed = 7;
};

VUV_REGISTER_CLASS(TTestSettings) { c.Property(u"Speed", &TTestSettings::GetSpeed, &TTestSettings::SetSpeed); }

class TTestPanel : public TComponent {
  VUV_CLASS(TTestPanel, TComponent)

 public:
  // The owner frees the panel, which is why the machine's constructor can drop the pointers it
  // gets from new.
  TTestPanel(TComponent* AOwner, const String& AName, const String& ACaption) : TComponent(AOwner) {
    SetName(AName);
    FCaption = ACaption;
  }
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& value) { FCaption = value; }

 private:
  String FCaption;
};

VUV_REGISTER_CLASS(TTestPanel) { c.Property(u"Caption", &TTestPanel::GetCaption, &TTestPanel::SetCaption); }

// Published members of every kind script may meet, and three owned
// components: Panel (which owns Knob), Enabled (named like a property) and
// Lamp, last in the list.
class TTestMachine : public TComponent {
  VUV_CLASS(TTestMachine, TComponent)

 public:
  // ADestroyed points to a flag of the test that the destructor sets. It may be null when a test
  // does not watch the machine's end, and it has to outlive the machine.
  explicit TTestMachine(bool* ADestroyed = nullptr) : TComponent(nullptr), FDestroyed(ADestroyed) {
    SetName(u"Machine");
    auto* panel = new TTestPanel(this, u"Panel", u"Front");
    new TTestPanel(panel, u"Knob", u"Volume");
    new TTestPanel(this, u"Enabled", u"Not the property");
    // The machine's own list is Panel 0, Enabled 1, Lamp 2. Lamp has to stay last: a test frees it
    // and expects its recorded index 2 to be out of bounds, whereas a component behind it would
    // move up into that place.
    new TTestPanel(this, u"Lamp", u"Red");
  }
  ~TTestMachine() override {
    if (FDestroyed) *FDestroyed = true;
  }

  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& value) { FCaption = value; }
  int GetCount() const { return FCount; }
  void SetCount(int value) { FCount = value; }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  TFanMode GetMode() const { return FMode; }
  void SetMode(TFanMode value) { FMode = value; }
  int GetSerial() const { return 4711; }
  TTestSettings* GetSettings() const { return FSettings.get(); }
  // An object property that holds no object, for the case where a read has to give script's null.
  TTestPanel* GetSpare() const { return nullptr; }
  // The two throwing getters differ in the kind of exception: the message of a run-time error
  // reaches script, that of any other C++ exception does not.
  String GetBroken() const { throw EInvalidOperation(u"broken on purpose"); }
  String GetForeign() const { throw std::runtime_error("not a run-time error"); }
  // Published only so that name lookup meets a method, which it has to refuse.
  void StartClick(TObject*) {}

 private:
  bool* FDestroyed;
  String FCaption = u"Idle";
  int FCount = 3;
  bool FEnabled = true;
  // Ordinal 1, which is what a read of Mode gives before anything is written.
  TFanMode FMode = TFanMode::fmLow;
  std::unique_ptr<TTestSettings> FSettings = std::make_unique<TTestSettings>();
};

VUV_REGISTER_CLASS(TTestMachine) {
  c.Property(u"Caption", &TTestMachine::GetCaption, &TTestMachine::SetCaption);
  c.Property(u"Count", &TTestMachine::GetCount, &TTestMachine::SetCount);
  c.Property(u"Enabled", &TTestMachine::GetEnabled, &TTestMachine::SetEnabled);
  // The value names stand in the order of TFanMode, because a name is turned into its ordinal by
  // position: fmOff 0, fmLow 1, fmHigh 2. A new enumerator needs its name at the same place here.
  c.Enum(u"Mode", {u"fmOff", u"fmLow", u"fmHigh"}, u"TFanMode", &TTestMachine::GetMode, &TTestMachine::SetMode);
  // A getter without a setter makes the property read-only, so a write to Serial is refused with
  // an error.
  c.Property(u"Serial", &TTestMachine::GetSerial);
  c.Property(u"Settings", &TTestMachine::GetSettings);
  c.Property(u"Spare", &TTestMachine::GetSpare);
  c.Property(u"Broken", &TTestMachine::GetBroken);
  c.Property(u"Foreign", &TTestMachine::GetForeign);
  c.Method(u"StartClick", &TTestMachine::StartClick);
}

// What AddRef and Release answer when an object is not reference counted: -1 as an unsigned value,
// all bits set.
constexpr ULONG kNotCounted = static_cast<ULONG>(-1);

// The status of resolving a name and the identifiers filled for `count`
// names (the first is `name`, the others a named argument).
struct Resolved {
  HRESULT hr;
  std::vector<DISPID> ids;
};

// Asks for `count` names in one call; count has to be at least 1, since the first slot is filled
// without a test. The strings are copied into locals because GetIDsOfNames takes pointers to
// writable characters.
Resolved Resolve(IDispatch& d, const String& name, UINT count = 1) {
  String first = name;
  String other = u"value";
  std::vector<LPOLESTR> names(count, other.data());
  names[0] = first.data();
  // The status and the identifiers start with values no test expects, so a slot the dispatcher
  // fails to fill shows up as 42.
  Resolved r{E_UNEXPECTED, std::vector<DISPID>(count, 42)};
  r.hr = d.GetIDsOfNames(GUID_NULL, names.data(), count, LOCALE_USER_DEFAULT, r.ids.data());
  return r;
}

// The first lookup of a name also adds an entry to the dispatcher's table, and some tests call
// this for that effect alone. A failed lookup is recorded but does not stop the test, and the
// caller then gets whatever identifier was filled in.
DISPID IdOf(IDispatch& d, const String& name) {
  const Resolved r = Resolve(d, name);
  EXPECT_EQ(r.hr, S_OK) << runtime::ToUtf8(name);
  return r.ids[0];
}

// Fixes the arguments that no test varies. A null result or info is passed on as null, so that
// tests can check calls whose caller wants no value or no error record.
HRESULT Call(IDispatch& d, DISPID id, WORD flags, DISPPARAMS* params, OleVariant* result = nullptr,
             EXCEPINFO* info = nullptr) {
  return d.Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, params, result ? result->Receive() : nullptr, info,
                  nullptr);
}

HRESULT Read(IDispatch& d, DISPID id, OleVariant* result, EXCEPINFO* info = nullptr,
             WORD flags = DISPATCH_PROPERTYGET) {
  DISPPARAMS none;
  return Call(d, id, flags, &none, result, info);
}

// A property write as script makes it: one argument, named DISPID_PROPERTYPUT.
HRESULT Write(IDispatch& d, DISPID id, OleVariant value, EXCEPINFO* info = nullptr,
              WORD flags = DISPATCH_PROPERTYPUT) {
  DISPID named = DISPID_PROPERTYPUT;
  // One argument and one name for it. Both pointers lead to locals of this function, value being
  // its own copy, so the record holds only for the duration of the call.
  DISPPARAMS params{value.Ptr(), &named, 1, 1};
  return Call(d, id, flags, &params, nullptr, info);
}

// Reads a member by name and expects success.
OleVariant ReadName(IDispatch& d, const String& name) {
  OleVariant value;
  EXPECT_EQ(Read(d, IdOf(d, name), &value), S_OK) << runtime::ToUtf8(name);
  return value;
}

// The dispatcher inside an automation value read from a dispatcher.
IDispatch* DispatchIn(const OleVariant& value) {
  EXPECT_EQ(value.Type(), VT_DISPATCH);
  // A wrong type gives null, so the caller's ASSERT_NE stops before the pointer is used. Callers
  // often pass a temporary value and go on using the pointer after it is gone; that works because
  // these dispatchers ignore Release.
  return value.Type() == VT_DISPATCH ? value.Get().pdispVal : nullptr;
}

class ObjectDispatch : public ::testing::Test {
 protected:
  // Declared before the dispatcher because members are initialised in this order and the
  // dispatcher needs the pointer. The dispatcher is told that it owns the machine and frees it
  // after each test, so there is no teardown, and a test must not free the machine itself.
  TTestMachine* machine = new TTestMachine;
  TVuvObjectDispatch dispatch{machine, true};
};

// --- Resolving names ----------------------------------------------------------

TEST_F(ObjectDispatch, TheSameNameInAnyLetterCaseHasOneIdentifier) {
  for (const char16_t* spelling : {u"Caption", u"CAPTION", u"caption", u"cApTiOn"}) {
    const Resolved r = Resolve(dispatch, spelling);
    EXPECT_EQ(r.hr, S_OK) << runtime::ToUtf8(spelling);
    EXPECT_EQ(r.ids[0], 100) << runtime::ToUtf8(spelling);
  }
  // Four spellings made one entry. Count is the second name and gets 101, and asking for CAPTION
  // again still finds 100.
  EXPECT_EQ(dispatch.DispatchInfoCount(), 1);
  EXPECT_EQ(IdOf(dispatch, u"Count"), 101);
  EXPECT_EQ(IdOf(dispatch, u"CAPTION"), 100);
}

TEST_F(ObjectDispatch, TheTableGrowsByTenWhenFull) {
  // Properties and owned components share the numbering.
  const std::vector<String> names = {u"Caption", u"Count",  u"Enabled", u"Mode", u"Serial", u"Settings",
                                     u"Spare",   u"Name",   u"Tag",     u"Panel", u"Lamp"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(IdOf(dispatch, names[i]), static_cast<DISPID>(100 + i)) << runtime::ToUtf8(names[i]);
    // The size of DispatchInfos is the room in the table, DispatchInfoCount the entries in use.
    // The names at 0 to 9 fill the first ten slots; Lamp at i = 10 needs an eleventh, gets
    // identifier 110 and takes the room to 20.
    EXPECT_EQ(dispatch.DispatchInfos().size(), i < 10 ? 10U : 20U) << runtime::ToUtf8(names[i]);
  }
  EXPECT_EQ(dispatch.DispatchInfoCount(), 11);
  // Entries made before the growth keep their identifiers and still work.
  EXPECT_EQ(IdOf(dispatch, u"panel"), 109);
  EXPECT_EQ(ReadName(dispatch, u"caption").ToString(), u"Idle");
  EXPECT_EQ(dispatch.DispatchInfoCount(), 11);
}

TEST_F(ObjectDispatch, EntriesRecordWhatTheNameDesignates) {
  // The identifiers are not needed; the two lookups only fill entries 0 and 1, in this order.
  IdOf(dispatch, u"Count");
  IdOf(dispatch, u"Lamp");
  const TDispatchInfo& prop = dispatch.DispatchInfos()[0];
  EXPECT_EQ(prop.Kind, dkProperty);
  EXPECT_EQ(prop.PropInfo, GetPropInfo(*machine, u"Count"));
  EXPECT_EQ(prop.Instance, machine);
  const TDispatchInfo& component = dispatch.DispatchInfos()[1];
  EXPECT_EQ(component.Kind, dkSubComponent);
  // A component is remembered by its place in the owner's list, here 2, and not by a pointer as a
  // property's PropInfo is. If the list changes later, the entry does not follow.
  EXPECT_EQ(component.Index, machine->FindComponent(u"Lamp")->ComponentIndex());
  EXPECT_EQ(component.Instance, machine);
}

// The machine also owns a component called Enabled. That one would read as VT_DISPATCH, so VT_BOOL
// shows which of the two was chosen.
TEST_F(ObjectDispatch, APropertyWinsOverAComponentOfTheSameName) {
  const OleVariant value = ReadName(dispatch, u"Enabled");
  EXPECT_EQ(value.Type(), VT_BOOL);
  EXPECT_TRUE(value.ToBool());
  EXPECT_EQ(dispatch.DispatchInfos()[0].Kind, dkProperty);
}

TEST_F(ObjectDispatch, NamesScriptCannotReachAreUnknown) {
  // A published method, a name nobody has, the name of a component the
  // machine does not own directly (the panel owns it), and no name.
  for (const char16_t* name : {u"StartClick", u"NoSuchMember", u"Knob", u""}) {
    // Two names are asked for so that the second slot is checked as well: on failure both have to
    // change from 42 to DISPID_UNKNOWN.
    const Resolved r = Resolve(dispatch, name, 2);
    EXPECT_EQ(r.hr, DISP_E_UNKNOWNNAME) << runtime::ToUtf8(name);
    EXPECT_EQ(r.ids, (std::vector<DISPID>{DISPID_UNKNOWN, DISPID_UNKNOWN})) << runtime::ToUtf8(name);
  }
  // Failed lookups add no entry, so they use up no identifiers.
  EXPECT_EQ(dispatch.DispatchInfoCount(), 0);
}

// The further names would be named arguments, for which the dispatcher has no identifiers. They
// get DISPID_UNKNOWN, yet the status stays S_OK because the first name was found.
TEST_F(ObjectDispatch, OnlyTheFirstNameIsResolved) {
  const Resolved r = Resolve(dispatch, u"Caption", 3);
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.ids, (std::vector<DISPID>{100, DISPID_UNKNOWN, DISPID_UNKNOWN}));
}

// --- Reading and writing properties -------------------------------------------

struct ReadCase {
  const char16_t* name;
  VARTYPE type;
  const char16_t* text;
};

TEST_F(ObjectDispatch, ReadsGiveEachKindItsAutomationType) {
  const ReadCase cases[] = {
      {u"Caption", VT_BSTR, u"Idle"}, {u"Count", VT_I4, u"3"},     {u"Enabled", VT_BOOL, u"True"},
      {u"Mode", VT_I4, u"1"},         {u"Serial", VT_I4, u"4711"}, {u"Name", VT_BSTR, u"Machine"},
      {u"Tag", VT_I4, u"0"},
  };
  // Script engines read with PROPERTYGET, METHOD or both; all read.
  const WORD both = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  for (WORD flags : {DISPATCH_PROPERTYGET, DISPATCH_METHOD, both}) {
    // Each pass looks the names up again and gets the identifiers of the first pass, so the same
    // entries serve all three sets of flags.
    for (const ReadCase& c : cases) {
      OleVariant value;
      ASSERT_EQ(Read(dispatch, IdOf(dispatch, c.name), &value, nullptr, flags), S_OK) << runtime::ToUtf8(c.name);
      EXPECT_EQ(value.Type(), c.type) << runtime::ToUtf8(c.name) << " flags " << flags;
      EXPECT_EQ(value.ToString(), c.text) << runtime::ToUtf8(c.name) << " flags " << flags;
    }
  }
}

// Covers a plain value, an object property and an owned component, since each gives its result in
// a different way and has to cope with a null place for it.
TEST_F(ObjectDispatch, AReadWithoutAPlaceForTheResultSucceeds) {
  for (const char16_t* name : {u"Caption", u"Settings", u"Panel"}) {
    EXPECT_EQ(Read(dispatch, IdOf(dispatch, name), nullptr), S_OK) << runtime::ToUtf8(name);
  }
}

struct WriteCase {
  const char16_t* name;
  OleVariant written;
  // Type and text as read back, which can differ from what was written: the number 12 written to
  // Caption comes back as the string 12.
  VARTYPE readType;
  const char16_t* readText;
};

TEST_F(ObjectDispatch, WrittenValuesReadBackConvertedToThePropertysType) {
  const WriteCase cases[] = {
      {u"Caption", OleVariant(u"Hello, script"), VT_BSTR, u"Hello, script"},
      {u"Caption", OleVariant(u""), VT_BSTR, u""},
      {u"Caption", OleVariant(std::int32_t{12}), VT_BSTR, u"12"},
      {u"Count", OleVariant(std::int32_t{42}), VT_I4, u"42"},
      {u"Count", OleVariant(u"17"), VT_I4, u"17"},
      {u"Count", OleVariant(-2.0), VT_I4, u"-2"},
      {u"Enabled", OleVariant(false), VT_BOOL, u"False"},
      {u"Enabled", OleVariant(u"True"), VT_BOOL, u"True"},
      // Enumerations take their value names, in any letter case, or ordinals,
      // and read back as ordinals.
      {u"Mode", OleVariant(u"fmHigh"), VT_I4, u"2"},
      {u"Mode", OleVariant(u"FMOFF"), VT_I4, u"0"},
      {u"Mode", OleVariant(std::int32_t{2}), VT_I4, u"2"},
  };
  // The cases run in order on one machine. Enabled starts out true, so False is written first and
  // the text True after it; in the other order the write of True would change nothing that could
  // be seen.
  for (const WriteCase& c : cases) {
    const DISPID id = IdOf(dispatch, c.name);
    ASSERT_EQ(Write(dispatch, id, c.written), S_OK) << runtime::ToUtf8(c.name);
    OleVariant value;
    ASSERT_EQ(Read(dispatch, id, &value), S_OK) << runtime::ToUtf8(c.name);
    EXPECT_EQ(value.Type(), c.readType) << runtime::ToUtf8(c.name);
    EXPECT_EQ(value.ToString(), c.readText) << runtime::ToUtf8(c.name);
  }
  // The last case wrote ordinal 2, and the object itself has to hold the matching enumerator.
  EXPECT_EQ(machine->GetMode(), TFanMode::fmHigh);
}

TEST_F(ObjectDispatch, AWriteByReferenceWritesToo) {
  ASSERT_EQ(Write(dispatch, IdOf(dispatch, u"Caption"), OleVariant(u"by reference"), nullptr,
                  DISPATCH_PROPERTYPUTREF),
            S_OK);
  EXPECT_EQ(machine->GetCaption(), u"by reference");
}

// A put needs exactly one argument, and that argument has to be named DISPID_PROPERTYPUT. Every
// other shape is answered as a missing member, not as a bad parameter count as for reads, and
// Caption keeps its text.
TEST_F(ObjectDispatch, AWriteWithoutTheSingleNamedPutArgumentFindsNoMember) {
  OleVariant value(u"changed");
  DISPID putId = DISPID_PROPERTYPUT;
  DISPID twoPuts[] = {DISPID_PROPERTYPUT, DISPID_PROPERTYPUT};
  DISPID valueId = DISPID_VALUE;
  VARIANT two[2] = {value.Get(), value.Get()};
  struct {
    const char* what;
    DISPPARAMS params;
  } cases[] = {
      {"positional argument", {value.Ptr(), nullptr, 1, 0}},
      {"argument named DISPID_VALUE", {value.Ptr(), &valueId, 1, 1}},
      {"two named arguments", {two, twoPuts, 2, 2}},
      {"named identity without an argument", {nullptr, &putId, 0, 1}},
      {"no arguments", {nullptr, nullptr, 0, 0}},
  };
  const DISPID id = IdOf(dispatch, u"Caption");
  for (auto& c : cases) {
    EXPECT_EQ(Call(dispatch, id, DISPATCH_PROPERTYPUT, &c.params), DISP_E_MEMBERNOTFOUND) << c.what;
  }
  EXPECT_EQ(Call(dispatch, id, DISPATCH_PROPERTYPUT, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(machine->GetCaption(), u"Idle");
}

TEST_F(ObjectDispatch, AReadWithArgumentsIsRefused) {
  OleVariant argument(std::int32_t{1});
  VARIANT two[2] = {argument.Get(), argument.Get()};
  DISPID valueId = DISPID_VALUE;
  struct {
    const char* what;
    WORD flags;
    DISPPARAMS params;
  } cases[] = {
      {"property get with an argument", DISPATCH_PROPERTYGET, {argument.Ptr(), nullptr, 1, 0}},
      {"method call with two arguments", DISPATCH_METHOD, {two, nullptr, 2, 0}},
      {"get with a named argument", DISPATCH_PROPERTYGET, {argument.Ptr(), &valueId, 1, 1}},
  };
  // A plain property and an object property both refuse arguments. An owned component does not; it
  // ignores them.
  for (const char16_t* name : {u"Caption", u"Settings"}) {
    const DISPID id = IdOf(dispatch, name);
    for (auto& c : cases) {
      // Holds text before the call, so VT_EMPTY afterwards shows that a refused read leaves no old
      // value for the caller to mistake for a result.
      OleVariant result(u"untouched");
      EXPECT_EQ(Call(dispatch, id, c.flags, &c.params, &result), DISP_E_BADPARAMCOUNT)
          << runtime::ToUtf8(name) << ": " << c.what;
      EXPECT_EQ(result.Type(), VT_EMPTY) << runtime::ToUtf8(name) << ": " << c.what;
    }
  }
}

// --- Failures -----------------------------------------------------------------

struct FailingWrite {
  const char16_t* name;
  OleVariant written;
  // Only a part of the message is compared, so the wording around it can change.
  const char16_t* inDescription;
};

TEST_F(ObjectDispatch, AWriteTheRunTimeRefusesIsReportedAndChangesNothing) {
  // Each value fails for its own reason. 1 << 40 is 1099511627776, far above the 2147483647 an int
  // can hold; 3 is one past the last ordinal of TFanMode; and 9 is the number of VT_DISPATCH.
  const FailingWrite cases[] = {
      {u"Serial", OleVariant(std::int32_t{5}), u"read-only"},
      {u"Count", OleVariant(u"abc"), u"abc"},
      {u"Count", OleVariant(std::int64_t{1} << 40), u"out of range"},
      {u"Mode", OleVariant(u"fmTurbo"), u"fmTurbo"},
      {u"Mode", OleVariant(std::int32_t{3}), u"Mode"},
      // A script object is no text.
      {u"Caption", OleVariant(static_cast<IDispatch*>(&dispatch)), u"variant type 9"},
  };
  for (const FailingWrite& c : cases) {
    const DISPID id = IdOf(dispatch, c.name);
    // Taken after the lookup, which may itself add an entry, so that the later comparison sees
    // only what the failed write did.
    const int entries = dispatch.DispatchInfoCount();
    // Read from the object directly, so the comparison does not depend on the dispatcher under
    // test.
    const Variant before = GetPropValue(*machine, c.name);
    EXCEPINFO info;
    ASSERT_EQ(Write(dispatch, id, c.written, &info), DISP_E_EXCEPTION) << runtime::ToUtf8(c.name);
    EXPECT_EQ(runtime::BstrToString(info.bstrSource), u"TVuvObjectDispatch");
    EXPECT_NE(runtime::BstrToString(info.bstrDescription).find(c.inDescription), String::npos)
        << runtime::ToUtf8(runtime::BstrToString(info.bstrDescription));
    // The error code travels in scode, so wCode has to stay 0.
    EXPECT_EQ(info.scode, E_FAIL);
    EXPECT_EQ(info.wCode, 0);
    EXPECT_EQ(info.bstrHelpFile, nullptr);
    EXPECT_EQ(GetPropValue(*machine, c.name), before) << runtime::ToUtf8(c.name);
    EXPECT_EQ(dispatch.DispatchInfoCount(), entries);
    // The strings in the record belong to the caller, so they are freed here on each pass, after
    // the last look at them.
    runtime::ClearExcepInfo(&info);
    // Without a record the status is the same.
    EXPECT_EQ(Write(dispatch, id, c.written), DISP_E_EXCEPTION) << runtime::ToUtf8(c.name);
  }
}

TEST_F(ObjectDispatch, AFailingReadCarriesTheRunTimesMessageOnly) {
  const struct {
    const char16_t* name;
    const char16_t* description;
  } cases[] = {
      {u"Broken", u"broken on purpose"},
      // Not an error of the run time: the message is not passed on.
      {u"Foreign", u""},
  };
  // Both cases give the same status, source and code. Foreign differs only in its empty
  // description, so script still learns that the read failed.
  for (const auto& c : cases) {
    EXCEPINFO info;
    OleVariant result;
    ASSERT_EQ(Read(dispatch, IdOf(dispatch, c.name), &result, &info), DISP_E_EXCEPTION) << runtime::ToUtf8(c.name);
    EXPECT_EQ(runtime::BstrToString(info.bstrDescription), c.description);
    EXPECT_EQ(runtime::BstrToString(info.bstrSource), u"TVuvObjectDispatch");
    EXPECT_EQ(info.scode, E_FAIL);
    EXPECT_EQ(result.Type(), VT_EMPTY);
    runtime::ClearExcepInfo(&info);
  }
}

TEST_F(ObjectDispatch, IdentifiersOutsideTheTableFindNoMember) {
  IdOf(dispatch, u"Caption");
  // Identifiers another dispatcher handed out for the same object.
  TVuvObjectDispatch other(machine, false);
  // Takes 100 in the other dispatcher, so that Mode gets 101 there, one past the single entry of
  // the dispatcher under test.
  IdOf(other, u"Count");
  const DISPID stale = IdOf(other, u"Mode");
  // 99 lies just below the first identifier and 101 just past the only entry. Near INT_MIN, taking
  // off 100 to get a table index would overflow: INT_MIN + 99 - 100 is one below the smallest int
  // and could wrap to a large positive number. The lower bound therefore has to be tested before
  // the subtraction.
  for (DISPID id : {99, 0, DISPID_UNKNOWN, DISPID_PROPERTYPUT, stale, 101, INT_MIN, INT_MIN + 99, INT_MAX}) {
    OleVariant result;
    EXPECT_EQ(Read(dispatch, id, &result), DISP_E_MEMBERNOTFOUND) << id;
    EXPECT_EQ(Write(dispatch, id, OleVariant(u"x")), DISP_E_MEMBERNOTFOUND) << id;
  }
  EXPECT_EQ(machine->GetCaption(), u"Idle");
}

TEST_F(ObjectDispatch, AComponentThatIsGoneIsReportedNotReached) {
  const DISPID id = IdOf(dispatch, u"Lamp");
  // The entry still says index 2, but only components 0 and 1 are left.
  machine->FindComponent(u"Lamp")->Free();
  EXCEPINFO info;
  OleVariant result;
  // The identifier itself is still in the table, so the answer is an exception and not
  // DISP_E_MEMBERNOTFOUND.
  EXPECT_EQ(Read(dispatch, id, &result, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(result.Type(), VT_EMPTY);
  EXPECT_EQ(info.scode, E_FAIL);
  EXPECT_NE(runtime::BstrToString(info.bstrDescription).find(u"out of bounds"), String::npos);
  runtime::ClearExcepInfo(&info);
}

// --- Walking the object graph -------------------------------------------------

TEST_F(ObjectDispatch, AnObjectPropertyReadsAsADispatcherOverTheObject) {
  IDispatch* settings = DispatchIn(ReadName(dispatch, u"Settings"));
  ASSERT_NE(settings, nullptr);
  // A dispatcher of its own: its numbering starts afresh.
  const DISPID speed = IdOf(*settings, u"Speed");
  EXPECT_EQ(speed, 100);
  OleVariant value;
  ASSERT_EQ(Read(*settings, speed, &value), S_OK);
  EXPECT_EQ(value.ToInt32(), 7);
  // The write has to arrive in the machine's own settings object; a dispatcher over a copy would
  // leave the speed there at 7.
  ASSERT_EQ(Write(*settings, speed, OleVariant(std::int32_t{9})), S_OK);
  EXPECT_EQ(machine->GetSettings()->GetSpeed(), 9);
}

TEST_F(ObjectDispatch, AnObjectPropertyHoldingNoObjectReadsAsNull) {
  // VT_NULL, script's null: the member exists and holds no object. A
  // dispatcher over nothing would fail on every use, and VT_EMPTY reads as
  // undefined, which script takes for a member that is not there.
  EXPECT_EQ(ReadName(dispatch, u"Spare").Type(), VT_NULL);
}

TEST_F(ObjectDispatch, OwnedComponentsReadAsDispatchersWhateverTheCall) {
  const DISPID panelId = IdOf(dispatch, u"Panel");
  OleVariant argument(std::int32_t{1});
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS withArgument{argument.Ptr(), &named, 1, 1};
  DISPPARAMS none;
  const struct {
    const char* what;
    WORD flags;
    DISPPARAMS* params;
  } calls[] = {
      {"get", DISPATCH_PROPERTYGET, &none},
      {"method with an argument", DISPATCH_METHOD, &withArgument},
      {"put", DISPATCH_PROPERTYPUT, &withArgument},
      {"no parameters", DISPATCH_PROPERTYGET, nullptr},
  };
  // For a component neither flags nor parameters matter. Even the put only hands back the panel
  // and replaces nothing, and null parameters are accepted, whereas a put to a property without
  // parameters finds no member.
  for (const auto& c : calls) {
    OleVariant value;
    ASSERT_EQ(Call(dispatch, panelId, c.flags, c.params, &value), S_OK) << c.what;
    IDispatch* panel = DispatchIn(value);
    ASSERT_NE(panel, nullptr) << c.what;
    EXPECT_EQ(ReadName(*panel, u"Caption").ToString(), u"Front") << c.what;
  }
}

TEST_F(ObjectDispatch, ScriptWalksFromObjectToComponentToComponent) {
  IDispatch* panel = DispatchIn(ReadName(dispatch, u"panel"));
  ASSERT_NE(panel, nullptr);
  IDispatch* knob = DispatchIn(ReadName(*panel, u"Knob"));
  ASSERT_NE(knob, nullptr);
  const DISPID caption = IdOf(*knob, u"Caption");
  ASSERT_EQ(Write(*knob, caption, OleVariant(u"Bass")), S_OK);
  // Knob is looked up through Panel because the machine does not own it. Going to the objects
  // directly shows that the write reached the real component.
  auto* owner = machine->FindComponent(u"Panel");
  EXPECT_EQ(static_cast<TTestPanel*>(owner->FindComponent(u"Knob"))->GetCaption(), u"Bass");
}

// --- Lifetime and identity ----------------------------------------------------

TEST(ObjectDispatchLifetime, AnOwningDispatcherFreesItsObject) {
  for (bool owned : {true, false}) {
    bool destroyed = false;
    auto* machine = new TTestMachine(&destroyed);
    auto* dispatch = new TVuvObjectDispatch(machine, owned);
    EXPECT_EQ(dispatch->Instance(), machine);
    EXPECT_EQ(dispatch->Owned(), owned);
    // The dispatchers handed out own nothing: the panel and the settings
    // outlive them.
    DispatchIn(ReadName(*dispatch, u"Panel"));
    DispatchIn(ReadName(*dispatch, u"Settings"));
    dispatch->Free();
    EXPECT_EQ(destroyed, owned) << "owned " << owned;
    // When the dispatcher owned the machine, the pointer is dead by now, so only the other case
    // may use it. There the test frees the machine itself.
    if (!owned) {
      ASSERT_NE(machine->FindComponent(u"Panel"), nullptr);
      EXPECT_EQ(machine->GetSettings()->GetSpeed(), 7);
      machine->Free();
      EXPECT_TRUE(destroyed);
    }
  }
}

TEST(ObjectDispatchLifetime, WrapObjectGivesADispatcherThatDoesNotOwn) {
  // Declared before the owning dispatcher, so it is destroyed after it: the dispatcher frees the
  // machine at the end of the test, and the machine's destructor still writes this flag.
  bool destroyed = false;
  auto* machine = new TTestMachine(&destroyed);
  TVuvObjectDispatch dispatch(machine, true);
  TVuvObjectDispatch* wrapped = dispatch.WrapObject(machine);
  EXPECT_EQ(wrapped->Instance(), machine);
  EXPECT_FALSE(wrapped->Owned());
  EXPECT_EQ(wrapped->DispatchInfoCount(), 0);
  // The wrapper is freed by hand. Had it owned the machine, the first dispatcher would go on to
  // free the same object a second time.
  wrapped->Free();
  EXPECT_FALSE(destroyed);
}

TEST_F(ObjectDispatch, ReferenceCountingChangesNothing) {
  // Each pass releases twice for one AddRef, so after three passes there are 6 releases against 3
  // references. An object that counted would have deleted itself, and this one is a member of the
  // fixture that was not made with new.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dispatch.AddRef(), kNotCounted);
    EXPECT_EQ(dispatch.Release(), kNotCounted);
    EXPECT_EQ(dispatch.Release(), kNotCounted);
  }
  // Still whole after more releases than references.
  EXPECT_EQ(ReadName(dispatch, u"Caption").ToString(), u"Idle");
}

TEST_F(ObjectDispatch, QueriesAnswerIUnknownAndIDispatchOnly) {
  const struct {
    const char* what;
    GUID iid;
    HRESULT hr;
  } cases[] = {
      {"IUnknown", IUnknown::IID, S_OK},
      {"IDispatch", IDispatch::IID, S_OK},
      {"ITypeInfo", ITypeInfo::IID, E_NOINTERFACE},
      {"another interface", "{0A3C1B52-7F4E-4D0B-9C6A-2E5D8F1B3C47}"_guid, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    // Starts out non-null, so the refused queries show that they set the pointer to null and do
    // not just leave it alone.
    void* out = &dispatch;
    EXPECT_EQ(dispatch.QueryInterface(c.iid, &out), c.hr) << c.what;
    // IUnknown and IDispatch have to give the same address, since COM callers compare IUnknown
    // pointers to tell whether two interfaces belong to one object.
    EXPECT_EQ(out, c.hr == S_OK ? static_cast<void*>(static_cast<IDispatch*>(&dispatch)) : nullptr) << c.what;
  }
  EXPECT_EQ(dispatch.QueryInterface(IDispatch::IID, nullptr), E_POINTER);
}

TEST_F(ObjectDispatch, ThereIsNoTypeInformation) {
  // An arbitrary count that has to survive: a call that is not implemented leaves its output
  // alone.
  UINT count = 5;
  EXPECT_EQ(dispatch.GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(count, 5U);
  // Only an address to compare with, never used as an ITypeInfo.
  auto* sentinel = reinterpret_cast<ITypeInfo*>(&count);
  ITypeInfo* typeInfo = sentinel;
  EXPECT_EQ(dispatch.GetTypeInfo(0, LOCALE_USER_DEFAULT, &typeInfo), E_NOTIMPL);
  EXPECT_EQ(typeInfo, sentinel);
}

}  // namespace
