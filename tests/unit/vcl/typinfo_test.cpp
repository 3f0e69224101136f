/*
 * Checks access to published properties by name, and the Variant conversions beneath it. The small
 * classes below register getters and setters, which GetPropValue and SetPropValue reach through
 * the class information. Tests compare the plain public fields with what passes through the
 * properties, so a wrong conversion or a wrong accessor shows up on either side. Tables of cases
 * cover accepted and refused values. The remaining tests cover class lookup, inheritance of
 * properties, and the text names of enumeration and set values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/system/object.h"
#include "vcl/system/sets.h"
#include "vcl/system/typinfo.h"
#include "vcl/system/variant.h"

namespace {

// The ordinals 0 to 2 are what the Mood property carries in a Variant, and also the index into its
// list of names.
enum class TTiMood { tmCalm, tmBusy, tmAngry };
// Each ordinal is a bit position in the set's mask: tfRed is 1, tfGreen 2, tfBlue 4.
enum class TTiFlag { tfRed, tfGreen, tfBlue };

// One field for each kind of property under test. They start at zero, false, empty or null, so the
// tests know what an untouched object holds.
class TTiBase : public TPersistent {
  VUV_CLASS(TTiBase, TPersistent)

 public:
  int FCount = 0;
  bool FActive = false;
  TTiMood FMood = TTiMood::tmCalm;
  TSet<TTiFlag> FFlags;
  String FTitle;
  std::int64_t FBig = 0;
  double FRatio = 0;
  TTiBase* FLink = nullptr;
  // Kept apart from TTiDerived's own field, so a test can tell which accessor a write to Size
  // used.
  int FSize = 0;
  // The narrow type gives the range tests an edge: 255 fits, while 256 and -1 must be refused.
  std::uint8_t FLevel = 0;
};

// The order of these calls is the order in which AllProperties lists them, and one test compares
// the whole list.
VUV_REGISTER_CLASS(TTiBase) {
  c.Property(u"Count", [](const TTiBase& o) { return o.FCount; }, [](TTiBase& o, int v) { o.FCount = v; });
  c.Property(u"Active", [](const TTiBase& o) { return o.FActive; }, [](TTiBase& o, bool v) { o.FActive = v; });
  // Names stand in ordinal order, since a name's position is its value: tmAngry at position 2
  // reads and writes as 2.
  c.Enum(u"Mood", {u"tmCalm", u"tmBusy", u"tmAngry"}, u"TTiMood", [](const TTiBase& o) { return o.FMood; },
         [](TTiBase& o, TTiMood v) { o.FMood = v; });
  // A set travels as its bit mask in a 64-bit integer, so the accessors alone would describe an
  // integer property.
  TPropInfo& flags = c.Property(
      u"Flags", [](const TTiBase& o) { return static_cast<std::int64_t>(o.FFlags.Mask()); },
      [](TTiBase& o, std::int64_t v) { o.FFlags = TSet<TTiFlag>::FromMask(static_cast<std::uint64_t>(v)); });
  // These three assignments turn the integer property into a set: the kind selects the conversion,
  // the type name appears in error messages, and the names map to bits 0, 1 and 2.
  flags.Kind = TTypeKind::tkSet;
  flags.TypeName = u"TTiFlags";
  flags.EnumNames = {u"tfRed", u"tfGreen", u"tfBlue"};
  c.Property(u"Title", [](const TTiBase& o) { return o.FTitle; }, [](TTiBase& o, String v) { o.FTitle = v; });
  c.Property(u"Big", [](const TTiBase& o) { return o.FBig; }, [](TTiBase& o, std::int64_t v) { o.FBig = v; });
  c.Property(u"Ratio", [](const TTiBase& o) { return o.FRatio; }, [](TTiBase& o, double v) { o.FRatio = v; });
  // The getter's pointer type decides the property's class, so Link takes a TTiBase or a
  // descendant and refuses other objects.
  c.Property(u"Link", [](const TTiBase& o) { return o.FLink; }, [](TTiBase& o, TTiBase* v) { o.FLink = v; });
  c.Property(u"Size", [](const TTiBase& o) { return o.FSize; }, [](TTiBase& o, int v) { o.FSize = v; });
  c.Property(u"Level", [](const TTiBase& o) { return o.FLevel; }, [](TTiBase& o, std::uint8_t v) { o.FLevel = v; });
  // No setter is given, which makes the property read-only.
  c.Property(u"Answer", [](const TTiBase&) { return 42; });
}

// Redeclares Size: writes land in its own field, and lists show it once.
class TTiDerived : public TTiBase {
  VUV_CLASS(TTiDerived, TTiBase)

 public:
  String FExtra;
  int FDerivedSize = 0;
};

VUV_REGISTER_CLASS(TTiDerived) {
  c.Property(u"Extra", [](const TTiDerived& o) { return o.FExtra; }, [](TTiDerived& o, String v) { o.FExtra = v; });
  // Both accessors use FDerivedSize. FSize therefore keeps its value when Size is written on a
  // TTiDerived.
  c.Property(u"Size", [](const TTiDerived& o) { return o.FDerivedSize; },
             [](TTiDerived& o, int v) { o.FDerivedSize = v; });
}

// Related to TTiBase only through TPersistent, so it serves as the object that Link must refuse
// and that has no text or number form.
class TTiStranger : public TPersistent {
  VUV_CLASS(TTiStranger, TPersistent)
};

VUV_REGISTER_CLASS(TTiStranger) {}

// Two classes whose published properties refer to each other.
class TTiTree;

// Needs only the forward declaration, because it holds a pointer. The registrations follow once
// both classes are complete.
class TTiNode : public TPersistent {
  VUV_CLASS(TTiNode, TPersistent)

 public:
  TTiTree* FTree = nullptr;
};

class TTiTree : public TPersistent {
  VUV_CLASS(TTiTree, TPersistent)

 public:
  TTiNode* FRoot = nullptr;
};

VUV_REGISTER_CLASS(TTiNode) {
  c.Property(u"Tree", [](const TTiNode& o) { return o.FTree; }, [](TTiNode& o, TTiTree* v) { o.FTree = v; });
}

VUV_REGISTER_CLASS(TTiTree) {
  c.Property(u"Root", [](const TTiTree& o) { return o.FRoot; }, [](TTiTree& o, TTiNode* v) { o.FRoot = v; });
}

// GoogleTest prints narrow strings, so UTF-16 text is converted for traces and failure messages.
std::string Utf8(const String& s) { return runtime::ToUtf8(s); }

TEST(TypInfo, FindsPublishedPropertiesThroughAncestorsIgnoringCase) {
  TTiDerived object;
  ASSERT_NE(GetPropInfo(object, u"count"), nullptr);
  // The lookup ignores case, but the information keeps the spelling used at registration.
  EXPECT_EQ(GetPropInfo(object, u"COUNT")->Name, u"Count");
  EXPECT_EQ(GetPropInfo(object, u"eXtRa")->Name, u"Extra");
  EXPECT_TRUE(IsPublishedProp(object, u"mood"));
  EXPECT_FALSE(IsPublishedProp(object, u"Missing"));
  EXPECT_FALSE(IsPublishedProp(object, u""));

  // The base class does not see what a descendant adds.
  TTiBase base;
  EXPECT_FALSE(IsPublishedProp(base, u"Extra"));
  EXPECT_EQ(GetPropInfo(object, u"Mood")->Kind, TTypeKind::tkEnumeration);
  EXPECT_EQ(GetPropInfo(object, u"Big")->Kind, TTypeKind::tkInt64);
  EXPECT_EQ(GetPropInfo(object, u"Link")->Kind, TTypeKind::tkClass);
  // An object property takes its type name from the declared pointer class, not from the object it
  // holds.
  EXPECT_EQ(GetPropInfo(object, u"Link")->TypeName, u"TTiBase");
}

// One accepted write: the value goes in as written and must come out equal to readBack, which has
// the property's own kind.
struct ConversionCase {
  const char16_t* property;
  Variant written;
  Variant readBack;
};

TEST(TypInfo, WritesConvertTheVariantToThePropertysKind) {
  // Text may be decimal, or hexadecimal with a $ sign: $1F is 1*16 + 15 = 31. Names match in any
  // case, and a numeric text such as 2 selects an enumeration value by ordinal. For Flags, [tfRed,
  // TFBLUE] gives 1 + 4 = 5, blanks after the comma are accepted, and a single name needs no
  // brackets.
  const std::vector<ConversionCase> cases = {
      {u"Count", Variant(u"42"), Variant(42)},
      {u"Count", Variant(u"-17"), Variant(-17)},
      {u"Count", Variant(7.0), Variant(7)},
      {u"Count", Variant(u"$1F"), Variant(31)},
      {u"Count", Variant(), Variant(0)},
      {u"Active", Variant(u"True"), Variant(true)},
      {u"Active", Variant(u"FALSE"), Variant(false)},
      {u"Active", Variant(1), Variant(true)},
      {u"Active", Variant(0), Variant(false)},
      {u"Active", Variant(u"1"), Variant(true)},
      {u"Mood", Variant(u"tmBusy"), Variant(1)},
      {u"Mood", Variant(u"TMANGRY"), Variant(2)},
      {u"Mood", Variant(0), Variant(0)},
      {u"Mood", Variant(u"2"), Variant(2)},
      {u"Flags", Variant(5), Variant(5)},
      {u"Flags", Variant(0), Variant(0)},
      {u"Flags", Variant(u"[tfRed, TFBLUE]"), Variant(5)},
      {u"Flags", Variant(u"[]"), Variant(0)},
      {u"Flags", Variant(u"tfGreen"), Variant(2)},
      {u"Title", Variant(12), Variant(u"12")},
      {u"Title", Variant(true), Variant(u"True")},
      {u"Big", Variant(u"9000000000"), Variant(9000000000LL)},
      {u"Ratio", Variant(u"2.5"), Variant(2.5)},
      {u"Ratio", Variant(3), Variant(3.0)},
      {u"Level", Variant(u"255"), Variant(255)},
  };
  for (const ConversionCase& c : cases) {
    // A fresh object for each row keeps one write from hiding the failure of the next.
    TTiBase object;
    SCOPED_TRACE(Utf8(String(c.property)) + " <- " + (c.written.IsEmpty() ? "(empty)" : Utf8(c.written.AsString())));
    SetPropValue(object, c.property, c.written);
    EXPECT_EQ(GetPropValue(object, c.property), c.readBack);
  }
}

TEST(TypInfo, ReadsGiveTheStoredValuesAsVariants) {
  TTiDerived object;
  // The fields are set directly, so this test does not depend on SetPropValue.
  object.FMood = TTiMood::tmAngry;
  object.FFlags = {TTiFlag::tfGreen, TTiFlag::tfBlue};
  object.FTitle = u"hello";
  object.FLink = &object;
  EXPECT_EQ(GetPropValue(object, u"mood"), Variant(2));
  // tfGreen and tfBlue are bits 1 and 2, so the mask is 2 + 4 = 6.
  EXPECT_EQ(GetPropValue(object, u"Flags"), Variant(6));
  EXPECT_EQ(GetPropValue(object, u"Title"), Variant(u"hello"));
  EXPECT_EQ(GetPropValue(object, u"Answer"), Variant(42));
  EXPECT_EQ(GetObjectProp(object, u"link"), &object);
}

// One refused write, with a piece of text that the error message must contain.
struct BadValueCase {
  const char16_t* property;
  Variant written;
  const char16_t* messagePart;  // besides the property's name
};

TEST(TypInfo, ValuesThatDoNotConvertRaiseAndLeaveThePropertyAlone) {
  TTiStranger stranger;
  // Several rows sit just past a limit. Mood has ordinals 0 to 2, so 3 fails; Flags has bits 0 to
  // 2, so the mask 8, which is bit 3, fails; 99999999999 does not fit in 32 bits. Trailing
  // characters, an unknown name inside a set and a missing closing bracket are refused as well,
  // rather than partly applied.
  const std::vector<BadValueCase> cases = {
      {u"Count", Variant(u"abc"), u"abc"},
      {u"Count", Variant(u"12abc"), u"12abc"},
      {u"Count", Variant(u"99999999999"), u"99999999999"},
      {u"Count", Variant(&stranger), u"Object"},
      {u"Active", Variant(u"maybe"), u"maybe"},
      {u"Mood", Variant(u"tmSleepy"), u"tmSleepy"},
      {u"Mood", Variant(3), u"3"},
      {u"Mood", Variant(-1), u"-1"},
      {u"Mood", Variant(u""), u"TTiMood"},
      {u"Flags", Variant(8), u"TTiFlags"},
      {u"Flags", Variant(u"[tfRed,tfPink]"), u"tfPink"},
      {u"Flags", Variant(u"[tfRed"), u"[tfRed"},
      {u"Ratio", Variant(u"2,5x"), u"2,5x"},
      {u"Link", Variant(&stranger), u"TTiStranger"},
      {u"Link", Variant(5), u"Link"},
      {u"Level", Variant(256), u"256"},
      {u"Level", Variant(-1), u"-1"},
  };
  for (const BadValueCase& c : cases) {
    TTiBase object;
    // Values other than the defaults, so a failed write that resets the property to zero or false
    // is noticed.
    object.FCount = 3;
    object.FActive = true;
    object.FMood = TTiMood::tmBusy;
    object.FFlags = {TTiFlag::tfRed};
    object.FRatio = 1.5;
    object.FLevel = 9;
    const Variant before = GetPropValue(object, c.property);
    // An object has no text form and AsString would throw, so the trace uses a fixed word for it.
    SCOPED_TRACE(Utf8(String(c.property)) + " <- " + Utf8(c.written.VarType() == TVarType::varObject
                                                                   ? String(u"(object)")
                                                                   : c.written.AsString()));
    // Another exception type is not caught here and fails the test, so callers can rely on
    // EPropertyConvertError for bad values.
    try {
      SetPropValue(object, c.property, c.written);
      ADD_FAILURE() << "no error";
    } catch (const EPropertyConvertError& e) {
      EXPECT_NE(e.Message().find(c.property), String::npos) << Utf8(e.Message());
      EXPECT_NE(e.Message().find(c.messagePart), String::npos) << Utf8(e.Message());
    }
    EXPECT_EQ(GetPropValue(object, c.property), before);
  }
}

// A TTiDerived is accepted where TTiBase is declared. Both an empty Variant and a null object
// pointer clear the link.
TEST(TypInfo, ObjectPropertiesAcceptTheirClassDescendantsAndNil) {
  TTiBase object;
  TTiDerived derived;
  SetPropValue(object, u"Link", Variant(static_cast<TObject*>(&derived)));
  EXPECT_EQ(object.FLink, &derived);
  EXPECT_EQ(GetObjectProp(object, u"Link"), &derived);
  SetPropValue(object, u"Link", Variant());
  EXPECT_EQ(object.FLink, nullptr);
  // Sets the link again, so that the null write after it has something to clear.
  SetPropValue(object, u"Link", Variant(static_cast<TObject*>(&object)));
  SetPropValue(object, u"Link", Variant(static_cast<TObject*>(nullptr)));
  EXPECT_EQ(object.FLink, nullptr);

  try {
    // Asking for an object from an integer property is an error and does not answer null.
    GetObjectProp(object, u"Count");
    ADD_FAILURE() << "no error";
  } catch (const EPropertyError& e) {
    EXPECT_NE(e.Message().find(u"Count"), String::npos) << Utf8(e.Message());
  }
}

TEST(TypInfo, ClassesMayPublishPropertiesOfTheirOwnTypeOrOfEachOthers) {
  // Registering these once looked the property's class up while that class's
  // own information was still being built.
  TTiTree tree;
  TTiNode node;
  SetPropValue(tree, u"Root", Variant(static_cast<TObject*>(&node)));
  SetPropValue(node, u"Tree", Variant(static_cast<TObject*>(&tree)));
  EXPECT_EQ(tree.FRoot, &node);
  EXPECT_EQ(node.FTree, &tree);
  EXPECT_EQ(GetPropInfo(node, u"Tree")->TypeName, u"TTiTree");
  // The property's class must be the very object StaticClass returns, since classes are compared
  // by address.
  EXPECT_EQ(GetPropInfo(node, u"Tree")->PropertyClass(), &TTiTree::StaticClass());
  // A TTiNode is not a TTiTree, so the write is refused and the earlier link stays.
  EXPECT_THROW(SetPropValue(node, u"Tree", Variant(static_cast<TObject*>(&node))), EPropertyConvertError);
  EXPECT_EQ(node.FTree, &tree);
}

TEST(TypInfo, ReadOnlyAndUnknownPropertiesRaisePropertyErrorsNamingThem) {
  TTiDerived object;
  try {
    // Written in lower case on purpose: the message is expected to name the property as
    // registered, with a capital A.
    SetPropValue(object, u"answer", Variant(1));
    ADD_FAILURE() << "no error";
  } catch (const EPropertyConvertError& e) {
    ADD_FAILURE() << "a read-only write is not a conversion problem: " << Utf8(e.Message());
  } catch (const EPropertyError& e) {
    EXPECT_NE(e.Message().find(u"Answer"), String::npos) << Utf8(e.Message());
    EXPECT_NE(e.Message().find(u"read-only"), String::npos) << Utf8(e.Message());
  }
  EXPECT_EQ(GetPropValue(object, u"Answer"), Variant(42));

  // The last name shows that a dotted path is not followed: it is looked up as one name and not
  // found.
  for (const char16_t* name : {u"Nothing", u"", u"Count.Value"}) {
    SCOPED_TRACE(Utf8(name));
    try {
      SetPropValue(object, name, Variant(1));
      ADD_FAILURE() << "no error on write";
    } catch (const EPropertyError& e) {
      // The name is quoted as the caller gave it, so even the empty one leaves a visible pair of
      // quotes in the message.
      EXPECT_NE(e.Message().find(u"\"" + String(name) + u"\""), String::npos) << Utf8(e.Message());
      EXPECT_NE(e.Message().find(u"TTiDerived"), String::npos) << Utf8(e.Message());
    }
    EXPECT_THROW(GetPropValue(object, name), EPropertyError);
    EXPECT_THROW(GetObjectProp(object, name), EPropertyError);
  }
}

// The lookup returns the same class object as StaticClass, or null for an unknown or empty name.
// Base classes such as TObject can be found too.
TEST(TypInfo, FindClassKnowsRegisteredClassesByNameIgnoringCase) {
  const TClass derived = &TTiDerived::StaticClass();
  EXPECT_EQ(FindClass(u"TTiDerived"), derived);
  EXPECT_EQ(FindClass(u"ttiderived"), derived);
  EXPECT_EQ(FindClass(u"TPERSISTENT"), &TPersistent::StaticClass());
  EXPECT_EQ(FindClass(u"TObject"), &TObject::StaticClass());
  EXPECT_EQ(FindClass(u"TNoSuchClass"), nullptr);
  EXPECT_EQ(FindClass(u""), nullptr);

  EXPECT_EQ(derived->ClassParent(), &TTiBase::StaticClass());
  EXPECT_TRUE(derived->InheritsFrom(&TPersistent::StaticClass()));
  EXPECT_FALSE(TTiBase::StaticClass().InheritsFrom(derived));
  TTiDerived object;
  // Going through a TObject reference shows that the name and the type test follow the actual
  // object, not the declared type.
  const TObject& asObject = object;
  EXPECT_EQ(asObject.ClassName(), u"TTiDerived");
  EXPECT_TRUE(asObject.Is<TTiBase>());
  EXPECT_FALSE(asObject.Is<TTiStranger>());
}

TEST(TypInfo, RedeclaredPropertyKeepsItsAncestorsPlaceAndUsesTheNewAccessors) {
  std::vector<String> names;
  // Inherited properties come first in their registration order, then the ones the descendant
  // adds. Size stays at its inherited place and is not listed twice.
  for (const TPropInfo* p : TTiDerived::StaticClass().AllProperties()) names.push_back(p->Name);
  const std::vector<String> expected = {u"Count", u"Active", u"Mood", u"Flags", u"Title", u"Big",
                                        u"Ratio", u"Link",   u"Size", u"Level", u"Answer", u"Extra"};
  EXPECT_EQ(names, expected);

  // Counting from 0, Size is entry 8 of the full list. In TTiDerived's own list it is entry 1,
  // after Extra, and all three routes must lead to the same information object.
  const TPropInfo* listed = TTiDerived::StaticClass().AllProperties()[8];
  EXPECT_EQ(listed, TTiDerived::StaticClass().FindProperty(u"size"));
  EXPECT_EQ(listed, &TTiDerived::StaticClass().OwnProperties()[1]);

  TTiDerived object;
  SetPropValue(object, u"Size", Variant(9));
  EXPECT_EQ(object.FDerivedSize, 9);
  EXPECT_EQ(object.FSize, 0);
  EXPECT_EQ(GetPropValue(object, u"Size"), Variant(9));
}

TEST(TypInfo, EnumerationAndSetValuesHaveTheirTextNames) {
  const TPropInfo& mood = *TTiBase::StaticClass().FindProperty(u"Mood");
  EXPECT_EQ(GetEnumName(mood, 0), u"tmCalm");
  EXPECT_EQ(GetEnumName(mood, 2), u"tmAngry");
  // An ordinal without a name comes back as its number in text instead of raising an error.
  EXPECT_EQ(GetEnumName(mood, 7), u"7");

  const TPropInfo& flags = *TTiBase::StaticClass().FindProperty(u"Flags");
  EXPECT_EQ(GetEnumName(flags, 0), u"[]");
  EXPECT_EQ(GetEnumName(flags, 1), u"[tfRed]");
  // The value is read as a mask: 5 = 1 + 4 picks the first and third names. They are joined
  // without blanks, in bit order.
  EXPECT_EQ(GetEnumName(flags, 5), u"[tfRed,tfBlue]");
  EXPECT_EQ(GetEnumName(flags, 7), u"[tfRed,tfGreen,tfBlue]");

  const TPropInfo& active = *TTiBase::StaticClass().FindProperty(u"Active");
  EXPECT_EQ(GetEnumName(active, 1), u"True");
  EXPECT_EQ(GetEnumName(active, 0), u"False");
}

TEST(VariantConversion, TextNumbersAndBooleansConvertBothWays) {
  EXPECT_EQ(Variant(u" 12").AsInt64(), 12);
  EXPECT_EQ(Variant(u"-0x10").AsInt64(), -16);
  EXPECT_EQ(Variant(u"$ff").AsInt64(), 255);
  // True becomes -1, not 1, so code that turns a Variant into a number must not test for 1.
  EXPECT_EQ(Variant(true).AsInt64(), -1);
  EXPECT_EQ(Variant(u"1e3").AsDouble(), 1000.0);
  // Every nonzero number counts as true, which also covers the -1 above.
  EXPECT_EQ(Variant(-2).AsBoolean(), true);
  EXPECT_EQ(Variant(u"false").AsBoolean(), false);
  EXPECT_EQ(Variant().AsString(), u"");

  // Text of a double reads back as the same double, whatever its size.
  for (double d : {0.1, -2.5, 1e-7, 123456789.125, 1e20, 1.0 / 3.0}) {
    const String text = Variant(d).AsString();
    SCOPED_TRACE(Utf8(text));
    EXPECT_EQ(Variant(text).AsDouble(), d);
  }
  // A whole number is written without a decimal point.
  EXPECT_EQ(Variant(2.0).AsString(), u"2");
  EXPECT_EQ(Variant(-0.5).AsString(), u"-0.5");

  // Covers empty text, a prefix without digits, trailing words, and a number above the 64-bit
  // limit of about 9.2e18.
  for (const Variant& bad : {Variant(u""), Variant(u"0x"), Variant(u"12 apples"), Variant(u"$"),
                             Variant(u"99999999999999999999")}) {
    EXPECT_THROW(bad.AsInt64(), EVariantTypeCastError) << Utf8(bad.AsString());
  }
  TTiStranger object;
  EXPECT_THROW(Variant(&object).AsString(), EVariantTypeCastError);
  EXPECT_THROW(Variant(1).AsObject(), EVariantTypeCastError);
  try {
    // Only certain words and numbers count as Boolean text. The message must name the type that
    // was asked for.
    Variant(u"yes").AsBoolean();
    ADD_FAILURE() << "no error";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_NE(e.Message().find(u"Boolean"), String::npos) << Utf8(e.Message());
  }
}

}  // namespace
