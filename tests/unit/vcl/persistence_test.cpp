/*
 * Checks that objects with registered properties are written to JSON and read back, as text, files
 * and streams. Small sample classes register getters and setters for each kind of property, and
 * one helper fills a sample with known values whose exact JSON is kept as a constant. Most tests
 * compare against that constant, also to show that a failed read left the object as it was. A
 * change to the registered properties, their order or the filled values therefore has to be
 * carried into the constant too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "vcl/classes/component.h"
#include "vcl/classes/streams.h"
#include "vcl/classes/strings.h"
#include "vcl/pack/vuv_owned_collection.h"
#include "vcl/pack/vuv_persistence.h"
#include "vcl/system/json.h"

namespace {

// The order must match the names given at registration, since JSON may also give a value by its
// number: 1 is read as stSquare.
enum class TShape { stCircle, stSquare, stTriangle };
// Each position is a bit in the set's mask, so opBorder is 1, opShadow 2 and opRounded 4.
enum class TOption { opBorder, opShadow, opRounded };

class TFontLike : public TPersistent {
  VUV_CLASS(TFontLike, TPersistent)

 public:
  String FName = u"Sans";
  int FSize = 10;
  bool FBold = false;
};

// Properties are written in the order they are registered here, which the expected JSON relies on.
VUV_REGISTER_CLASS(TFontLike) {
  c.Property(
      u"Name", [](const TFontLike& f) { return f.FName; }, [](TFontLike& f, String v) { f.FName = v; });
  c.Property(
      u"Size", [](const TFontLike& f) { return f.FSize; }, [](TFontLike& f, int v) { f.FSize = v; });
  c.Property(
      u"Bold", [](const TFontLike& f) { return f.FBold; }, [](TFontLike& f, bool v) { f.FBold = v; });
}

class TRow : public TCollectionItem {
  VUV_CLASS(TRow, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  String FCaption;
  double FWeight = 1;
};

VUV_REGISTER_CLASS(TRow) {
  c.Property(
      u"Caption", [](const TRow& r) { return r.FCaption; }, [](TRow& r, String v) { r.FCaption = v; });
  c.Property(
      u"Weight", [](const TRow& r) { return r.FWeight; }, [](TRow& r, double v) { r.FWeight = v; });
}

class TSample : public TComponent {
  VUV_CLASS(TSample, TComponent)

 public:
  explicit TSample(TComponent* AOwner) : TComponent(AOwner), FRows(this) {}

  int FCount = 0;
  std::int64_t FBig = 0;
  double FRatio = 0;
  bool FEnabled = false;
  TShape FShape = TShape::stCircle;
  TSet<TOption> FOptions;
  String FTitle;
  TFontLike FFont;
  TStringList FLines;
  TVuvOwnedCollectionOf<TRow> FRows;
  // A plain pointer that nothing in this class clears. The tests declare the buddy before the
  // sample, so the buddy is destroyed after it.
  TComponent* FBuddy = nullptr;
};

VUV_REGISTER_CLASS(TSample) {
  c.Property(
      u"Count", [](const TSample& s) { return s.FCount; }, [](TSample& s, int v) { s.FCount = v; });
  c.Property(
      u"Big", [](const TSample& s) { return s.FBig; }, [](TSample& s, std::int64_t v) { s.FBig = v; });
  c.Property(
      u"Ratio", [](const TSample& s) { return s.FRatio; }, [](TSample& s, double v) { s.FRatio = v; });
  c.Property(
      u"Enabled", [](const TSample& s) { return s.FEnabled; }, [](TSample& s, bool v) { s.FEnabled = v; });
  c.Enum(
      u"Shape", {u"stCircle", u"stSquare", u"stTriangle"}, u"TShape", [](const TSample& s) { return s.FShape; },
      [](TSample& s, TShape v) { s.FShape = v; });
  // Registered as a 64-bit mask and then turned into a set by changing its kind and naming its
  // bits; the name at index i belongs to bit i. The mask 5, for example, is written as
  // ["opBorder","opRounded"].
  TPropInfo& options = c.Property(
      u"Options", [](const TSample& s) { return static_cast<std::int64_t>(s.FOptions.Mask()); },
      [](TSample& s, std::int64_t v) { s.FOptions = TSet<TOption>::FromMask(static_cast<std::uint64_t>(v)); });
  options.Kind = TTypeKind::tkSet;
  options.EnumNames = {u"opBorder", u"opShadow", u"opRounded"};
  c.Property(
      u"Title", [](const TSample& s) { return s.FTitle; }, [](TSample& s, String v) { s.FTitle = v; });
  // With no setter the value is written, but a value given for it on reading is passed over.
  c.Property(u"ReadOnlyTitle", [](const TSample& s) { return s.FTitle + u"!"; });
  // Hands out the embedded object itself and has no setter, so reading fills that object in place.
  // The cast is needed because the getter receives a const sample.
  c.Property(u"Font", [](const TSample& s) { return const_cast<TFontLike*>(&s.FFont); });
  // The declared result type is the base class, so the property is registered as a TStrings and
  // not as the concrete list.
  c.Property(u"Lines", [](const TSample& s) -> TStrings* { return const_cast<TStringList*>(&s.FLines); });
  c.Property(u"Rows",
             [](const TSample& s) -> TCollection* { return const_cast<TVuvOwnedCollectionOf<TRow>*>(&s.FRows); });
  c.Property(
      u"Buddy", [](const TSample& s) { return s.FBuddy; }, [](TSample& s, TComponent* v) { s.FBuddy = v; });
}

// A chain of objects that may loop back on itself.
class TNode : public TPersistent {
  VUV_CLASS(TNode, TPersistent)

 public:
  String FLabel;
  TNode* FNext = nullptr;
};

VUV_REGISTER_CLASS(TNode) {
  c.Property(u"Label", [](const TNode& n) { return n.FLabel; });
  c.Property(u"Next", [](const TNode& n) { return n.FNext; });
}

// Must stay in step with kFilledJson. The first row's weight and the font's size are left at their
// defaults, which shows that default values are written as well.
void Fill(TSample& s, TComponent& buddy) {
  s.SetName(u"Sample1");
  s.SetTag(-3);
  s.FCount = 42;
  s.FBig = 9007199254740993LL;  // not exact as a double
  s.FRatio = 0.1;
  s.FEnabled = true;
  s.FShape = TShape::stTriangle;
  s.FOptions = {TOption::opBorder, TOption::opRounded};
  s.FTitle = u"Grüße \"quoted\"";
  s.FFont.FName = u"Mono";
  s.FFont.FBold = true;
  s.FLines.SetText(u"one\ntwo");
  s.FRows.Add()->FCaption = u"first";
  TRow* second = s.FRows.Add();
  second->FCaption = u"second";
  second->FWeight = 2.5;
  buddy.SetName(u"Buddy1");
  s.FBuddy = &buddy;
}

// The inherited Name and Tag come first, then the sample's own properties in registration order.
// Whole doubles have no decimal point, and the buddy appears only by its name.
constexpr const char16_t* kFilledJson =
    u"{\"Name\":\"Sample1\",\"Tag\":-3,\"Count\":42,\"Big\":9007199254740993,\"Ratio\":0.1,\"Enabled\":true,"
    u"\"Shape\":\"stTriangle\",\"Options\":[\"opBorder\",\"opRounded\"],\"Title\":\"Grüße \\\"quoted\\\"\","
    u"\"ReadOnlyTitle\":\"Grüße \\\"quoted\\\"!\",\"Font\":{\"Name\":\"Mono\",\"Size\":10,\"Bold\":true},"
    u"\"Lines\":[\"one\",\"two\"],\"Rows\":[{\"Caption\":\"first\",\"Weight\":1},{\"Caption\":\"second\",\"Weight\":2."
    u"5}],"
    u"\"Buddy\":\"Buddy1\"}";

TEST(Persistence, WritesEveryPublishedPropertyByKind) {
  TComponent buddy(nullptr);
  TSample sample(nullptr);
  Fill(sample, buddy);
  EXPECT_EQ(TVuvPersistence::ToJSON(sample), kFilledJson);

  // The names to leave out are matched without regard to case, and leaving out Font drops the
  // whole nested object.
  const String trimmed = TVuvPersistence::ToJSON(sample, {u"rows", u"LINES", u"ReadOnlyTitle", u"Font"});
  EXPECT_EQ(trimmed.find(u"Rows"), String::npos);
  EXPECT_EQ(trimmed.find(u"Lines"), String::npos);
  EXPECT_EQ(trimmed.find(u"Font"), String::npos);
  EXPECT_NE(trimmed.find(u"\"Name\":\"Sample1\""), String::npos);

  TSample empty(nullptr);
  auto json = TJSONObject::ParseJSONValue(TVuvPersistence::ToJSON(empty));
  ASSERT_NE(json, nullptr);
  // A reference that is not set is still written, as null, and an empty set as an empty array, so
  // the keys are present either way.
  EXPECT_TRUE(json->FindValue(u"Buddy")->IsNull());
  EXPECT_EQ(json->GetValue<TJSONArray*>(u"Options")->Count(), 0);
}

TEST(Persistence, CyclesAndMissingObjectsAreNull) {
  TNode a, b;
  a.FLabel = u"a";
  b.FLabel = u"b";
  a.FNext = &b;
  b.FNext = &a;
  // Writing goes from a to b and meets a again while a is still being written. The second visit
  // becomes null, which ends what would otherwise be endless recursion.
  EXPECT_EQ(TVuvPersistence::ToJSON(a), u"{\"Label\":\"a\",\"Next\":{\"Label\":\"b\",\"Next\":null}}");
}

TEST(Persistence, ReadsBackWhatItWrote) {
  TComponent buddy(nullptr);
  TSample source(nullptr);
  Fill(source, buddy);
  TSample target(nullptr);
  // The row already there must give way: a count of 2 after reading shows that rows are replaced,
  // while appending would give 3.
  target.FRows.Add()->FCaption = u"replaced";
  TVuvPersistence::FromJSON(target, TVuvPersistence::ToJSON(source));
  EXPECT_EQ(target.FBig, source.FBig);
  EXPECT_EQ(target.FOptions, source.FOptions);
  EXPECT_EQ(target.FRows.Count(), 2);
  EXPECT_EQ(target.FRows.Items(1)->FCaption, u"second");
  EXPECT_EQ(target.FBuddy, nullptr);  // component references are not read
  // Set by hand because the read left it null; with it in place the whole text can be compared.
  target.FBuddy = &buddy;
  EXPECT_EQ(TVuvPersistence::ToJSON(target), kFilledJson);
}

TEST(Persistence, ReadsOnlyWhatIsGivenAndForgivesNamesAndNulls) {
  TSample sample(nullptr);
  sample.FTitle = u"kept";
  sample.FLines.Add(u"kept line");
  // Names match in any case, "7" and "True" are converted from text, and Shape is given by number.
  // Options as 3 means bits 1 and 2, so opBorder and opShadow. Unknown names, null and the
  // read-only property are passed over without an error.
  TVuvPersistence::FromJSON(
      sample,
      uR"({"count":"7","SHAPE":1,"Enabled":"True","Unknown":{"x":1},"Title":null,"ReadOnlyTitle":"x",)"
      uR"("Options":3,"Font":{"size":12,"Bogus":true},"Ratio":-2})");
  EXPECT_EQ(sample.FCount, 7);
  EXPECT_EQ(sample.FShape, TShape::stSquare);
  EXPECT_TRUE(sample.FEnabled);
  EXPECT_EQ(sample.FTitle, u"kept");
  EXPECT_EQ(sample.FOptions, (TSet<TOption>{TOption::opBorder, TOption::opShadow}));
  EXPECT_EQ(sample.FFont.FSize, 12);
  // The nested object gave only a size, so the font keeps its name: reading merges into the object
  // and does not reset it.
  EXPECT_EQ(sample.FFont.FName, u"Sans");
  EXPECT_DOUBLE_EQ(sample.FRatio, -2);
  EXPECT_EQ(sample.FLines.Count(), 1);
  TVuvPersistence::FromJSON(sample, u"{}");
  EXPECT_EQ(sample.FCount, 7);
}

TEST(Persistence, BadInputIsAJsonErrorAndChangesNothing) {
  struct Case {
    const char16_t* json;
    const char16_t* messagePart;
  };
  // Several cases put valid values before the bad one, such as Count 5 ahead of an unknown shape,
  // so values already accepted must be undone. 5000000000 is a whole number but does not fit in a
  // 32-bit int. For nested values the message gives the path, as in Rows[1].Weight or Font.Size.
  const Case cases[] = {
      {u"{\"Count\":", u"Invalid JSON"},
      {u"[1,2]", u"must be an object"},
      {u"{\"Count\":5,\"Title\":\"new\",\"Shape\":\"stHexagon\"}", u"\"Shape\""},
      {u"{\"Count\":\"many\"}", u"\"Count\""},
      {u"{\"Count\":1.5}", u"\"Count\" expects a whole number"},
      {u"{\"Count\":5000000000}", u"\"Count\""},
      {u"{\"Options\":[\"opBorder\",\"opNope\"]}", u"no element \"opNope\""},
      {u"{\"Lines\":\"one\"}", u"\"Lines\" expects an array of strings"},
      {u"{\"Lines\":[\"a\",{}]}", u"\"Lines\" expects an array of strings"},
      {u"{\"Rows\":[{\"Caption\":\"ok\"},7]}", u"\"Rows\" expects an array of objects"},
      {u"{\"Rows\":[{\"Caption\":\"x\"},{\"Weight\":\"heavy\"}]}", u"\"Rows[1].Weight\""},
      {u"{\"Font\":[1]}", u"\"Font\" expects an object"},
      {u"{\"Font\":{\"Size\":{}}}", u"\"Font.Size\""},
      {u"{\"Title\":\"changed\",\"Name\":\"not a name\"}", u"\"Name\""},
  };
  TComponent buddy(nullptr);
  TSample sample(nullptr);
  Fill(sample, buddy);
  // One sample goes through all the cases without being filled again, so a change that slips
  // through also shows in the cases after it.
  for (const Case& c : cases) {
    // Fetched anew each time, because a failed case that contains Rows may have put other row
    // objects in place.
    TRow* firstRow = sample.FRows.Items(0);
    try {
      TVuvPersistence::FromJSON(sample, c.json);
      ADD_FAILURE() << "no error for " << runtime::ToUtf8(c.json);
    } catch (const EJSONException& e) {
      EXPECT_NE(e.Message().find(c.messagePart), String::npos)
          << runtime::ToUtf8(c.json) << " -> " << runtime::ToUtf8(e.Message());
    }
    // Comparing the whole text covers every property at once, including those the failed input
    // never named.
    EXPECT_EQ(TVuvPersistence::ToJSON(sample), kFilledJson) << runtime::ToUtf8(c.json);
    // Rows the failed text never reached are the very same objects, not copies.
    if (String(c.json).find(u"Rows") == String::npos) {
      EXPECT_EQ(sample.FRows.Items(0), firstRow) << runtime::ToUtf8(c.json);
    }
  }
}

class PersistenceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make the directory unique, so test runs going on at the
    // same time do not delete each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("persistence_test_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  String Path(const char* name) const { return runtime::FromUtf8((dir_ / name).string()); }

  std::filesystem::path dir_;
};

TEST_F(PersistenceFiles, FilesAndStreamsRoundTrip) {
  TComponent buddy(nullptr);
  TSample source(nullptr);
  Fill(source, buddy);
  // Reading does not restore component references, so a buddy left in the source would make the
  // two texts differ.
  source.FBuddy = nullptr;
  TVuvPersistence::SaveToJSONFile(source, Path("sample.json"));
  TSample fromFile(nullptr);
  TVuvPersistence::LoadFromJSONFile(fromFile, Path("sample.json"));
  EXPECT_EQ(TVuvPersistence::ToJSON(fromFile), TVuvPersistence::ToJSON(source));

  TMemoryStream stream;
  stream.WriteBuffer("\xEF\xBB\xBF", 3);  // a byte-order mark before the text is accepted
  TVuvPersistence::SaveToJSONStream(source, &stream);
  // Saving wrote after the three bytes and left the position at the end, so loading needs the
  // stream set back to the start.
  stream.SetPosition(0);
  TSample fromStream(nullptr);
  TVuvPersistence::LoadFromJSONStream(fromStream, &stream);
  EXPECT_EQ(TVuvPersistence::ToJSON(fromStream), TVuvPersistence::ToJSON(source));

  EXPECT_THROW(TVuvPersistence::LoadFromJSONFile(fromFile, Path("absent.json")), EFOpenError);
  // The text breaks off after the colon. The failed load must leave fromStream with the values
  // read before, which the comparison below checks.
  TStringStream broken(String(u"{\"Count\":"));
  EXPECT_THROW(TVuvPersistence::LoadFromJSONStream(fromStream, &broken), EJSONException);
  EXPECT_EQ(TVuvPersistence::ToJSON(fromStream), TVuvPersistence::ToJSON(source));
  EXPECT_THROW(TVuvPersistence::SaveToJSONStream(source, nullptr), EStreamError);
}

}  // namespace
