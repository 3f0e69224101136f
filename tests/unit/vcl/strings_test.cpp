/*
 * Checks a string list whose items can each carry an object: editing, lookup, name and value
 * pairs, text and delimited forms, sorting, change events, object ownership and files. Most tests
 * fill a list, act on it and compare the whole content through ToStringArray, so order and count
 * are checked together. Settings such as separators, case sensitivity and sorting stay in force on
 * a list, so later steps in a test rely on earlier ones. Several failing calls are followed by a
 * check that the content survived. Destruction counters show who frees the objects.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "vcl/classes/component.h"
#include "vcl/classes/streams.h"
#include "vcl/classes/strings.h"

namespace {

using Lines = std::vector<String>;

// Appends to what the list already holds, so callers that need exact content pass an empty one.
// The returned pointer is the argument itself, and no ownership changes hands.
TStringList* Make(std::initializer_list<const char16_t*> lines, TStringList* into) {
  for (const char16_t* s : lines) into->Add(s);
  return into;
}

// Counts its own destruction so ownership mistakes show.
class TTracked : public TObject {
 public:
  explicit TTracked(int* freed) : freed_(freed) {}
  ~TTracked() override { ++*freed_; }

 private:
  int* freed_;
};

TEST(StringList, BasicEditingAndBoundsErrors) {
  TStringList list;
  Make({u"one", u"two", u"three"}, &list);
  // The list goes from one, two, three to one, inserted, two, three; Put then renames the first
  // item and Delete(3) drops "three".
  list.Insert(1, u"inserted");
  list.Put(0, u"first");
  list.Delete(3);
  EXPECT_EQ(list.ToStringArray(), (Lines{u"first", u"inserted", u"two"}));
  EXPECT_EQ(list[1], u"inserted");

  TObject marker;
  EXPECT_EQ(list.AddObject(u"obj", &marker), 3);
  EXPECT_EQ(list.Objects(3), &marker);
  EXPECT_EQ(list.IndexOfObject(&marker), 3);

  try {
    // Four items make 0 to 3 the valid range, so 4 is the first index out of bounds.
    list.Get(4);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (4)");
  }
  EXPECT_THROW(list.Delete(-1), EStringListError);
  EXPECT_THROW(list.Insert(5, u"x"), EStringListError);
  EXPECT_THROW(list.Put(4, u"x"), EStringListError);
  EXPECT_THROW(list.Objects(-1), EStringListError);
  EXPECT_THROW(list.Move(0, 4), EStringListError);
  EXPECT_EQ(list.Count(), 4);

  // Move gives inserted, two, obj, first, and Exchange then swaps the first two. The marker
  // travels with its string from index 3 to 2.
  list.Move(0, 3);
  list.Exchange(0, 1);
  EXPECT_EQ(list.ToStringArray(), (Lines{u"two", u"inserted", u"obj", u"first"}));
  EXPECT_EQ(list.Objects(2), &marker);
}

TEST(StringList, IndexOfIgnoresCaseUnlessCaseSensitive) {
  TStringList list;
  Make({u"Alpha", u"Ärger", u"beta"}, &list);
  EXPECT_EQ(list.IndexOf(u"ALPHA"), 0);
  // Ignoring case also has to work outside ASCII: ä finds Ä.
  EXPECT_EQ(list.IndexOf(u"ärger"), 1);
  EXPECT_EQ(list.IndexOf(u"gamma"), -1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf(u"ALPHA"), -1);
  EXPECT_EQ(list.IndexOf(u"Alpha"), 0);
}

TEST(StringList, NamesAndValuesSplitAtTheFirstSeparator) {
  TStringList list;
  Make({u"Host=example.com", u"Query=a=b", u"NoSeparator", u"Empty="}, &list);
  EXPECT_EQ(list.Names(1), u"Query");
  EXPECT_EQ(list.ValueFromIndex(1), u"a=b");
  EXPECT_EQ(list.Values(u"query"), u"a=b");
  // A line without a separator has neither name nor value, and looking up its whole text as a name
  // finds nothing.
  EXPECT_EQ(list.Names(2), u"");
  EXPECT_EQ(list.ValueFromIndex(2), u"");
  EXPECT_EQ(list.IndexOfName(u"NoSeparator"), -1);
  // "Empty=" does have a name, so it is found at 3. Values returns "" for it just as for a missing
  // name, so only IndexOfName tells the two apart.
  EXPECT_EQ(list.IndexOfName(u"EMPTY"), 3);
  EXPECT_EQ(list.Values(u"missing"), u"");

  list.SetValue(u"host", u"other.org");  // replaces, under the name as given
  list.SetValue(u"Port", u"8080");       // adds
  list.SetValue(u"Empty", u"");          // deletes
  EXPECT_EQ(list.ToStringArray(), (Lines{u"host=other.org", u"Query=a=b", u"NoSeparator", u"Port=8080"}));
  // Although Names(2) was empty, the line's text is kept and becomes the name in front of the new
  // value.
  list.SetValueFromIndex(2, u"v");
  EXPECT_EQ(list[2], u"NoSeparator=v");
  EXPECT_EQ(list.AddPair(u"k", u"w"), 4);

  // The separator is applied when a line is looked up. With a colon, the later "=" is ordinary
  // text, and the space after the colon stays part of the value.
  list.SetNameValueSeparator(u':');
  list.Clear();
  list.Add(u"Content-Type: text/html; a=b");
  EXPECT_EQ(list.Values(u"content-type"), u" text/html; a=b");
}

TEST(StringList, TextSplitsAtEveryLineBreakKind) {
  struct Case {
    const char16_t* text;
    Lines lines;
  };
  // A break ends a line and does not start a new one, so "a\n" is one line and "a\n\n" is two. The
  // pair \r\n counts as a single break, while \r or \n alone counts too.
  const Case cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\n", {u"a"}},
      {u"a\nb", {u"a", u"b"}},
      {u"a\r\nb\rc\n", {u"a", u"b", u"c"}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"\n", {u""}},
      {u"a\n\n", {u"a", u""}},
      {u"\r\n\r\n", {u"", u""}},
  };
  // One list serves all rows, so each SetText must also replace the lines of the row before.
  TStringList list;
  for (const Case& c : cases) {
    list.SetText(c.text);
    EXPECT_EQ(list.ToStringArray(), c.lines) << runtime::ToUtf8(c.text);
  }

  Make({u"x", u"y"}, &list);
  list.SetText(u"x\ny");
  EXPECT_EQ(list.GetText(), u"x\ny\n");
  list.SetTrailingLineBreak(false);
  EXPECT_EQ(list.GetText(), u"x\ny");
  list.SetLineBreak(u"\r\n");
  EXPECT_EQ(list.GetText(), u"x\r\ny");
  // A custom line break is recognised in addition to the usual ones, so this text splits at both
  // "|" and "\n".
  list.SetLineBreak(u"|");
  list.SetText(u"p|q\nr");
  EXPECT_EQ(list.ToStringArray(), (Lines{u"p", u"q", u"r"}));
}

TEST(StringList, DelimitedTextReadsAndWritesQuotedItems) {
  struct Case {
    const char16_t* text;
    Lines items;
  };
  // Outside quotes, spaces around a comma belong to the separator, so "a , b" gives two items and
  // no empty one between. Inside quotes, a doubled quote stands for one. A trailing comma adds an
  // empty item, but empty text gives no items at all.
  const Case reads[] = {
      {u"a,b,c", {u"a", u"b", u"c"}},
      {u"a b,c", {u"a", u"b", u"c"}},  // a space splits when not strict
      {u"  a , b  ", {u"a", u"b"}},
      {u"\"a b\",\"say \"\"hi\"\"\"", {u"a b", u"say \"hi\""}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a,", {u"a", u""}},
      {u"\"open", {u"open"}},  // an unclosed quote runs to the end
      {u"", {}},
      {u"\"\"", {u""}},
  };
  TStringList list;
  for (const Case& c : reads) {
    list.SetCommaText(c.text);
    EXPECT_EQ(list.ToStringArray(), c.items) << runtime::ToUtf8(c.text);
  }

  list.Clear();
  Make({u"plain", u"with space", u"a,b", u"q\"uote", u""}, &list);
  // Only items holding a space, a comma or a quote are quoted. The final comma is all that stands
  // for the empty last item.
  EXPECT_EQ(list.GetCommaText(), u"plain,\"with space\",\"a,b\",\"q\"\"uote\",");
  TStringList back;
  back.SetCommaText(list.GetCommaText());
  EXPECT_EQ(back.ToStringArray(), list.ToStringArray());
  list.Clear();
  list.Add(u"");
  // A single empty item has to be written as a quoted pair, since bare empty text would read back
  // as no items.
  EXPECT_EQ(list.GetCommaText(), u"\"\"");

  // Strict: only the delimiter splits, spaces stay; CommaText ignores the settings.
  TStringList strict;
  strict.SetDelimiter(u';');
  strict.SetQuoteChar(u'\'');
  strict.SetStrictDelimiter(true);
  strict.SetDelimitedText(u" a b ;'c;d'");
  EXPECT_EQ(strict.ToStringArray(), (Lines{u" a b ", u"c;d"}));
  EXPECT_EQ(strict.GetDelimitedText(), u" a b ;'c;d'");
  // The comma form quotes the first item for its spaces, but "c;d" needs no quotes because the
  // semicolon means nothing there. Producing it must leave the list's own delimiter in place, as
  // the last check shows.
  EXPECT_EQ(strict.GetCommaText(), u"\" a b \",c;d");
  EXPECT_EQ(strict.Delimiter(), u';');
}

TEST(StringList, SortedListsKeepOrderAndHandleDuplicatesAsTold) {
  struct Case {
    TDuplicates duplicates;
    Lines expected;
  };
  const Case cases[] = {
      {dupIgnore, {u"apple", u"Banana", u"cherry"}},
      // An equal string goes before the ones already there.
      {dupAccept, {u"apple", u"banana", u"Banana", u"cherry"}},
  };
  for (const Case& c : cases) {
    TStringList list;
    // Both settings come before the items, so each Add finds its sorted place and is tested for
    // duplicates. With dupIgnore the later "banana" is dropped and the first spelling, "Banana",
    // stays.
    list.SetDuplicates(c.duplicates);
    list.SetSorted(true);
    Make({u"cherry", u"Banana", u"apple", u"banana"}, &list);
    EXPECT_EQ(list.ToStringArray(), c.expected);
  }

  // This list sorts and ignores case from the start, so "B" clashes with the "b" already in it.
  TStringList list(dupError, true, false);
  Make({u"b", u"a", u"c"}, &list);
  try {
    list.Add(u"B");
    FAIL() << "no error";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), u"String list does not allow duplicates");
  }
  // A sorted list decides positions itself, so calls that name a position are refused even though
  // "z" is no duplicate.
  EXPECT_THROW(list.Insert(0, u"z"), EStringListError);
  EXPECT_THROW(list.Put(0, u"z"), EStringListError);
  EXPECT_THROW(list.Move(0, 2), EStringListError);
  // Replacing everything with text that holds a duplicate is refused as a whole.
  EXPECT_THROW(list.SetText(u"x\ny\nX"), EStringListError);
  EXPECT_THROW(list.SetCommaText(u"p,q,p"), EStringListError);
  EXPECT_EQ(list.ToStringArray(), (Lines{u"a", u"b", u"c"}));
  // Text without duplicates is accepted and sorted on the way in.
  list.SetText(u"z\ny");
  EXPECT_EQ(list.ToStringArray(), (Lines{u"y", u"z"}));
  list.SetText(u"a\nb\nc");

  int index = -1;
  // Find writes the index on both outcomes: the match at 1 for "B", and the insertion point
  // between "b" and "c" for "bb".
  EXPECT_TRUE(list.Find(u"B", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find(u"bb", index));
  EXPECT_EQ(index, 2);  // where it would go
  EXPECT_EQ(list.IndexOf(u"C"), 2);
  EXPECT_EQ(list.IndexOf(u"d"), -1);

  // Case-sensitive order puts capitals first; switching re-sorts.
  TStringList mixed;
  Make({u"b", u"B", u"a", u"A"}, &mixed);
  mixed.SetCaseSensitive(true);
  mixed.SetSorted(true);
  EXPECT_EQ(mixed.ToStringArray(), (Lines{u"A", u"B", u"a", u"b"}));
  mixed.SetCaseSensitive(false);
  // Once case is ignored, "a" and "A" are equal and either may come first, so the checks compare
  // only the uppercased letters at both ends.
  EXPECT_EQ(runtime::UpperCase(mixed[0]), u"A");
  EXPECT_EQ(runtime::UpperCase(mixed[3]), u"B");
}

TEST(StringList, CustomSortUsesTheComparer) {
  TStringList list;
  Make({u"ccc", u"a", u"bb", u"dddd"}, &list);
  // The comparer gets the list and two indexes, and a negative result puts the first one earlier.
  // Subtracting a's length from b's therefore sorts the longest string first.
  list.CustomSort([](TStringList* l, int a, int b) {
    return static_cast<int>(l->Get(b).size()) - static_cast<int>(l->Get(a).size());
  });
  EXPECT_EQ(list.ToStringArray(), (Lines{u"dddd", u"ccc", u"bb", u"a"}));
  // Get(99) throws inside the comparer. The exception has to reach the caller, and the order must
  // stay as it was before the sort.
  EXPECT_THROW(list.CustomSort([](TStringList* l, int, int) -> int { return l->Get(99).empty(); }), EStringListError);
  EXPECT_EQ(list.ToStringArray(), (Lines{u"dddd", u"ccc", u"bb", u"a"}));
}

TEST(StringList, ChangeEventsWaitForEndUpdate) {
  TStringList list;
  std::vector<String> events;
  list.OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    events.push_back(u"changing");
  };
  // Recording the count at the moment of the event shows whether it fired before or after an edit.
  list.OnChange = [&](TObject*) { events.push_back(u"change:" + runtime::IntToStr(list.Count())); };
  list.Add(u"a");
  EXPECT_EQ(events, (Lines{u"changing", u"change:1"}));

  events.clear();
  list.BeginUpdate();
  list.Add(u"b");
  list.SetText(u"x\ny\nz");
  list.Delete(0);
  list.EndUpdate();
  // The count goes from 2 to 3 to 2 inside the update, so "change:2" alone means one event after
  // the last edit, not one for each step.
  EXPECT_EQ(events, (Lines{u"changing", u"change:2"}));

  // Lookups and failed edits change nothing and say nothing.
  events.clear();
  list.IndexOf(u"y");
  // The index is checked before OnChanging fires, so a refused edit raises no event.
  EXPECT_THROW(list.Delete(7), EStringListError);
  EXPECT_TRUE(events.empty());
}

TEST(StringList, OwnsObjectsFreesThemOnDeleteClearAndDestruction) {
  int freed = 0;
  {
    TStringList list(true);
    for (const char16_t* s : {u"a", u"b", u"c", u"d", u"e"}) list.AddObject(s, new TTracked(&freed));
    list.Delete(0);
    EXPECT_EQ(freed, 1);
    // Extract removes the line but hands its object to the caller, so the counter stays at 1 until
    // the delete below.
    TObject* extracted = list.Extract(0);
    EXPECT_EQ(freed, 1);
    delete extracted;
    list.Move(0, 2);  // moving keeps the object alive
    EXPECT_EQ(freed, 2);
    // Three objects are left after one deletion and one extraction, so the counter goes from 2 to
    // 5. The object added next is freed by the list's destructor, the sixth.
    list.Clear();
    EXPECT_EQ(freed, 5);
    list.AddObject(u"f", new TTracked(&freed));
  }
  EXPECT_EQ(freed, 6);

  // Replacing the content frees the old objects, but not those the new content keeps.
  {
    TStringList list(true);
    auto* kept = new TTracked(&freed);
    list.AddObject(u"kept", kept);
    list.AddObject(u"dropped", new TTracked(&freed));
    // This list does not own its objects; otherwise "kept" would be freed twice when both lists
    // are destroyed. Assign must free only the dropped object, giving 7, and the owning list frees
    // "kept" at the end of the block, giving 8.
    TStringList other;
    other.AddObject(u"again", kept);
    list.Assign(&other);
    EXPECT_EQ(freed, 7);
    EXPECT_EQ(list.Objects(0), kept);
  }
  EXPECT_EQ(freed, 8);

  // Without ownership the list leaves objects alone.
  TTracked kept(&freed);
  {
    TStringList list;
    list.AddObject(u"k", &kept);
  }
  EXPECT_EQ(freed, 8);
}

TEST(StringList, AssignAndAddStringsCopyLinesObjectsAndSettings) {
  TStringList source;
  TObject marker;
  source.SetNameValueSeparator(u':');
  source.SetLineBreak(u"\r\n");
  source.AddObject(u"k:v", &marker);
  source.Add(u"two");

  TStringList target;
  target.Add(u"old");
  // The pointer to the marker is copied, not the object, and the separator and line break come
  // along, as the next checks show.
  target.Assign(&source);
  EXPECT_EQ(target.ToStringArray(), (Lines{u"k:v", u"two"}));
  EXPECT_EQ(target.Objects(0), &marker);
  EXPECT_EQ(target.Values(u"k"), u"v");
  EXPECT_EQ(target.GetText(), u"k:v\r\ntwo\r\n");
  EXPECT_TRUE(target.Equals(&source));

  // Adding a list to itself must stop at the two lines it began with, or the loop would chase its
  // own additions.
  target.AddStrings(&target);
  EXPECT_EQ(target.Count(), 4);
  // Assigning a list to itself must not clear the lines before they have been read.
  target.Assign(&target);
  EXPECT_EQ(target.Count(), 4);

  TComponent notStrings(nullptr);
  EXPECT_THROW(target.Assign(&notStrings), EConvertError);
  EXPECT_EQ(target.Count(), 4);
}

// Puts the test's name into the directory name, so the tests of this fixture do not share files,
// and deletes the directory afterwards.
class StringListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("strings_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  String Path(const char* name) const { return runtime::FromUtf8((dir_ / name).string()); }

  std::filesystem::path dir_;
};

TEST_F(StringListFiles, LoadToleratesByteOrderMarksAndSaveWritesUtf8) {
  struct Case {
    TBytes bytes;
    Lines lines;
  };
  // A byte order mark at the start selects the encoding and does not become part of the first
  // line; without one the bytes are read as UTF-8. Empty input gives an empty list.
  const Case cases[] = {
      {{'a', '\n', 0xC3, 0xA4}, {u"a", u"ä"}},
      {{0xEF, 0xBB, 0xBF, 'x', '\r', '\n', 'y'}, {u"x", u"y"}},
      {{0xFF, 0xFE, 'h', 0, '\n', 0, 0xE4, 0}, {u"h", u"ä"}},
      {{0xFE, 0xFF, 0, 'h', 0, 'i'}, {u"hi"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    TBytesStream stream(c.bytes);
    TStringList list;
    list.LoadFromStream(&stream);
    EXPECT_EQ(list.ToStringArray(), c.lines);
  }

  // Loading starts at the stream's position; ANSI text is read when asked.
  TBytesStream ansi(TBytes{'s', 'k', 'i', 'p', 0xE4, 0x80});
  ansi.SetPosition(4);
  TStringList fromAnsi;
  fromAnsi.LoadFromStream(&ansi, TEncoding::ANSI());
  EXPECT_EQ(fromAnsi[0], u"ä€");

  TStringList list;
  list.SetText(u"grüße\nzwei");
  TMemoryStream out;
  list.SaveToStream(&out);
  const auto* bytes = static_cast<const char*>(out.Memory());
  // Saving adds the final line break that the original text did not have. The literal is split so
  // that "e" is not taken as another hex digit.
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(out.GetSize())), "gr\xC3\xBC\xC3\x9F" "e\nzwei\n");
  list.SetWriteBOM(true);
  TMemoryStream withBom;
  list.SaveToStream(&withBom);
  // In UTF-8 the byte order mark takes three bytes.
  EXPECT_EQ(withBom.GetSize(), out.GetSize() + 3);
}

TEST_F(StringListFiles, FilesRoundTripAndAMissingFileKeepsTheList) {
  TStringList list;
  list.SetText(u"one\nzwei=2\n€");
  list.SaveToFile(Path("list.txt"));
  TStringList loaded;
  loaded.LoadFromFile(Path("list.txt"));
  EXPECT_TRUE(loaded.Equals(&list));

  try {
    // The file has to be opened before the old lines are dropped, so that a missing file leaves
    // all three in place.
    loaded.LoadFromFile(Path("missing.txt"));
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(Path("missing.txt")), String::npos);
  }
  EXPECT_EQ(loaded.Count(), 3);
  // Saving does not create missing parent folders.
  EXPECT_THROW(list.SaveToFile(Path("no/such/folder/x.txt")), EFCreateError);
}

}  // namespace
