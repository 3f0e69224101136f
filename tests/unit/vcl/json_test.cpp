/*
 * Checks the JSON classes: parsing text or UTF-8 bytes into a tree of values, writing the tree
 * back, building and cloning one by hand, and reading typed values by path. Most checks go through
 * a parse with default options, which reports bad text by returning null; a further argument makes
 * it raise instead. Lookups likewise come in two forms, one that returns false and leaves the
 * target alone and one that raises.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vcl/system/json.h"

namespace {

std::unique_ptr<TJSONValue> Parse(const String& text) { return TJSONObject::ParseJSONValue(text); }

TEST(Json, ParsesEveryKindIntoItsClass) {
  // Eight pairs, one for each kind of value plus number forms that are easy to get wrong. The text
  // is split into two literals only for its length.
  auto root = Parse(uR"({"s":"text","i":-42,"f":1.50,"big":18446744073709551615,"t":true,"n":null,)"
                    uR"("a":[1,"two",false,{"deep":[null]}],"o":{}})");
  ASSERT_NE(root, nullptr);
  auto* object = dynamic_cast<TJSONObject*>(root.get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Count(), 8);
  EXPECT_EQ(object->Pairs(0)->Name(), u"s");
  EXPECT_EQ(object->Pairs(0)->JsonString()->Value(), u"s");

  EXPECT_TRUE(object->GetValue(u"s")->Is<TJSONString>());
  EXPECT_FALSE(object->GetValue(u"s")->Is<TJSONNumber>());
  auto* i = dynamic_cast<TJSONNumber*>(object->GetValue(u"i"));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->AsInt(), -42);
  EXPECT_EQ(i->Value(), u"-42");
  auto* f = dynamic_cast<TJSONNumber*>(object->Values(u"f"));
  ASSERT_NE(f, nullptr);
  EXPECT_DOUBLE_EQ(f->AsDouble(), 1.5);
  EXPECT_EQ(f->Value(), u"1.50");  // as written
  auto* big = dynamic_cast<TJSONNumber*>(object->GetValue(u"big"));
  ASSERT_NE(big, nullptr);
  // The number is 2^64 - 1, beyond the signed 64-bit range, so it does not count as an integer.
  // Its text is kept, so no digits are lost.
  EXPECT_FALSE(big->IsInteger());
  EXPECT_EQ(big->Value(), u"18446744073709551615");
  EXPECT_TRUE(object->GetValue(u"t")->Is<TJSONTrue>());
  EXPECT_TRUE(object->GetValue(u"n")->IsNull());
  EXPECT_EQ(object->GetValue(u"n")->Value(), u"null");
  EXPECT_EQ(object->GetValue(u"missing"), nullptr);
  EXPECT_EQ(object->GetValue(u"S"), nullptr);  // names are exact

  auto* array = dynamic_cast<TJSONArray*>(object->GetValue(u"a"));
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->Count(), 4);
  EXPECT_TRUE((*array)[2]->Is<TJSONFalse>());
  // Index 4 is one past the last of four items. A bad index raises, whereas a missing name gives
  // nullptr.
  EXPECT_THROW(array->Items(4), EListError);
  EXPECT_THROW(object->Pairs(-1), EListError);

  // With UseBool, true and false are plain TJSONBool values.
  auto plain = TJSONObject::ParseJSONValue(u"[true]", true);
  auto* b = dynamic_cast<TJSONArray*>(plain.get())->Items(0);
  EXPECT_TRUE(b->Is<TJSONBool>());
  // The value true has a different class depending on the option, so code that tests for TJSONTrue
  // does not recognise this one.
  EXPECT_FALSE(b->Is<TJSONTrue>());

  // Scalars are documents too.
  EXPECT_EQ(Parse(u"\"x\"")->Value(), u"x");
  EXPECT_EQ(Parse(u" 7 ")->Value(), u"7");
}

TEST(Json, MalformedTextGivesNullOrAClearError) {
  // Besides cut-off text, this lists things that lenient parsers accept: trailing commas, single
  // quotes, comments, leading zeros and NaN.
  const char16_t* bad[] = {
      u"",          u"{",           u"{\"a\":}",   u"[1,]",      u"{'a':1}", u"{\"a\":1} trailing",
      u"[1 2]",     u"nul",         u"{\"a\" 1}",  u"\"open",    u"01",      u"NaN",
      u"[\"\\x\"]", u"// c\n{}", u"{\"a\":1,}",
  };
  for (const char16_t* text : bad) {
    EXPECT_EQ(Parse(text), nullptr) << runtime::ToUtf8(text);
    // The third argument turns the null result into an exception for the same text.
    EXPECT_THROW(TJSONObject::ParseJSONValue(text, false, true), EJSONParseException) << runtime::ToUtf8(text);
  }
  try {
    TJSONObject::ParseJSONValue(u"{\"a\":1,,}", false, true);
    FAIL() << "no error";
  } catch (const EJSONException& e) {
    // Counted from 1, byte 8 is the second comma, where a name has to stand.
    EXPECT_NE(e.Message().find(u"at byte 8"), String::npos) << runtime::ToUtf8(e.Message());
  }

  // Deep nesting is refused rather than exhausting the stack; shallower is fine.
  const auto nested = [](int depth) {
    // A depth of 3 gives [[[]]], which is well formed, so only the depth can be the reason for
    // refusing it.
    return String(static_cast<std::size_t>(depth), u'[') + String(static_cast<std::size_t>(depth), u']');
  };
  // The limit itself is still accepted; the last check in this test goes one level over it.
  EXPECT_NE(Parse(nested(TJSONObject::MaxDepth)), nullptr);
  EXPECT_EQ(Parse(nested(100000)), nullptr);
  EXPECT_THROW(TJSONObject::ParseJSONValue(nested(TJSONObject::MaxDepth + 1), false, true), EJSONParseException);
}

TEST(Json, WritesCompactJsonThatReadsBack) {
  const String text = uR"({"name":"a \"quoted\" \\ path\n","list":[1,2.5,-3e-7,true,false,null],"empty":{},"none":[]})";
  auto root = Parse(text);
  ASSERT_NE(root, nullptr);
  // Works as an exact comparison because the source has no spaces and numbers are written back as
  // they were read.
  EXPECT_EQ(root->ToJSON(), text);
  EXPECT_EQ(Parse(root->ToJSON())->ToJSON(), text);

  // ToJSON keeps to ASCII; ToString leaves characters as they are.
  auto unicode = Parse(u"{\"k\":\"grüße \U0001F600\",\"c\":\"\\u0001\"}");
  // U+1F600 does not fit into 16 bits, so it is escaped as the surrogate pair d83d, de00.
  EXPECT_EQ(unicode->ToJSON(), u"{\"k\":\"gr\\u00fc\\u00dfe \\ud83d\\ude00\",\"c\":\"\\u0001\"}");
  // The control character stays escaped here too, since JSON does not allow it unescaped in a
  // string.
  EXPECT_EQ(unicode->ToString(), u"{\"k\":\"grüße \U0001F600\",\"c\":\"\\u0001\"}");
  EXPECT_EQ(Parse(unicode->ToJSON())->ToString(), unicode->ToString());

  // Built by hand.
  TJSONObject built;
  // AddPair returns the object, which allows the chain, and pairs are written in the order they
  // were added.
  built.AddPair(u"n", new TJSONNumber(0.1))->AddPair(u"i", new TJSONNumber(7))->AddPair(u"s", u"v");
  auto* list = new TJSONArray;
  // A null pointer is stored as a JSON null, so the list has three items.
  list->Add(u"x")->Add(nullptr)->Add(new TJSONTrue);
  built.AddPair(u"l", list);
  EXPECT_EQ(built.ToJSON(), u"{\"n\":0.1,\"i\":7,\"s\":\"v\",\"l\":[\"x\",null,true]}");
  // JSON has no way to write NaN, so it is refused when the value is made, not when it is written.
  EXPECT_THROW(TJSONNumber(std::nan("")), EArgumentException);

  auto copy = built.Clone();
  EXPECT_EQ(copy->ToJSON(), built.ToJSON());
  // Hands the whole pair back to the caller; a second removal of the same name finds nothing and
  // gives nullptr.
  auto removed = built.RemovePair(u"l");
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->JsonValue()->ToJSON(), u"[\"x\",null,true]");
  EXPECT_EQ(built.RemovePair(u"l"), nullptr);
  EXPECT_EQ(built.Count(), 3);
  EXPECT_NE(copy->ToJSON().find(u"\"l\":"), String::npos);  // the clone is independent
}

TEST(Json, TypedValuesByPath) {
  auto root = Parse(uR"({"user":{"name":"Ann","age":37,"admin":false,"score":9.5,"big":5000000000,)"
                    uR"("tags":["a","b"],"x.y":{"z":1}},"list":[{"id":1},{"id":2}]})");
  ASSERT_NE(root, nullptr);
  String name;
  EXPECT_TRUE(root->TryGetValue(u"user.name", name));
  EXPECT_EQ(name, u"Ann");
  EXPECT_EQ(root->GetValue<int>(u"user.age"), 37);
  EXPECT_EQ(root->GetValue<bool>(u"user.admin"), false);
  EXPECT_DOUBLE_EQ(root->GetValue<double>(u"user.score"), 9.5);
  EXPECT_DOUBLE_EQ(root->GetValue<double>(u"user.age"), 37.0);
  EXPECT_EQ(root->GetValue<std::int64_t>(u"user.big"), 5000000000LL);
  EXPECT_EQ(root->GetValue<String>(u"user.tags[1]"), u"b");
  EXPECT_EQ(root->GetValue<int>(u"list[1].id"), 2);
  // Quotes in brackets take the name literally. Written as user.x.y, the dot would split it into
  // two steps.
  EXPECT_EQ(root->GetValue<int>(u"user['x.y'].z"), 1);
  EXPECT_EQ(root->GetValue<String>(u"user.age"), u"37");  // a scalar's text
  EXPECT_NE(root->GetValue<TJSONArray*>(u"user.tags"), nullptr);
  // An empty path means the value itself.
  EXPECT_EQ(root->GetValue<TJSONObject*>(u""), root.get());

  // Missing, mistyped, out of range or malformed: false and the target untouched.
  const char16_t* paths[] = {u"user.missing", u"user.name.first", u"list[2].id", u"list[x]",
                             u"list[1", u"user..name", u"user.", u".user", u"user.tags[99999999999]"};
  for (const char16_t* path : paths) {
    // A value that no path leads to, so any write to the target on failure would be noticed.
    int value = -1;
    EXPECT_FALSE(root->TryGetValue(path, value)) << runtime::ToUtf8(path);
    EXPECT_EQ(value, -1);
  }
  int value = -1;
  // Three kinds of mismatch for an int: text, a fraction (9.5), and 5000000000, which is above the
  // 32-bit maximum of 2147483647.
  EXPECT_FALSE(root->TryGetValue(u"user.name", value));
  EXPECT_FALSE(root->TryGetValue(u"user.score", value));
  EXPECT_FALSE(root->TryGetValue(u"user.big", value));
  bool flag = true;
  EXPECT_FALSE(root->TryGetValue(u"user.age", flag));
  String text = u"kept";
  // Scalars convert to their text, as the age did above, but an array does not.
  EXPECT_FALSE(root->TryGetValue(u"user.tags", text));
  EXPECT_EQ(text, u"kept");
  TJSONObject* object = nullptr;
  EXPECT_FALSE(root->TryGetValue(u"user.tags", object));
  try {
    root->GetValue<int>(u"user.nope");
    FAIL() << "no error";
  } catch (const EJSONException& e) {
    // The message quotes the whole path asked for, not only the step that failed.
    EXPECT_EQ(e.Message(), u"Value 'user.nope' not found or not of the type asked for");
  }
}

TEST(Json, ParsesUtf8BytesWithOrWithoutByteOrderMark) {
  const std::vector<std::uint8_t> withBom = {0xEF, 0xBB, 0xBF, '{', '"', 'k', '"', ':', '"', 0xC3, 0xA4, '"', '}'};
  auto root = TJSONObject::ParseJSONValue(withBom);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetValue<String>(u"k"), u"ä");
  // 0xC3 opens a two-byte UTF-8 sequence, but a quote follows instead of a continuation byte, so
  // the input is refused rather than repaired.
  const std::vector<std::uint8_t> broken = {'"', 0xC3, '"'};
  EXPECT_EQ(TJSONObject::ParseJSONValue(broken), nullptr);
}

}  // namespace
