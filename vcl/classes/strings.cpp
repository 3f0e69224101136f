/*
 * Implements string lists in two layers: TStrings builds searching, name and value pairs, text
 * forms and file access on a few virtual calls, and TStringList stores the lines in a vector
 * beside their object pointers. SetText, SetDelimitedText and Assign collect the new lines first
 * and then pass them to ReplaceContent, so the list changes in one step. Both layers share the
 * update count: while it is above zero, Changing and Changed stay silent. In a sorted list the
 * order must agree with CompareStrings, because Find searches by halving.
 */
#include "vcl/classes/strings.h"

#include <algorithm>
#include <numeric>

#include "vcl/classes/handle_stream.h"
#include "vcl/classes/text_encoding.h"

VUV_REGISTER_CLASS(TStrings) {}
VUV_REGISTER_CLASS(TStringList) {}

namespace {

// Zero is not blank here, which is why GetDelimitedText tests for it separately.
bool IsBlank(char16_t ch) { return ch >= 1 && ch <= u' '; }

String QuotedStr(const String& s, char16_t quote) {
  String out(1, quote);
  for (char16_t ch : s) {
    out.push_back(ch);
    if (ch == quote) out.push_back(quote);
  }
  out.push_back(quote);
  return out;
}

// Reads a quoted item starting at the opening quote; a doubled quote stands for
// one. Without a closing quote the item runs to the end.
String ExtractQuoted(const String& text, std::size_t& pos, char16_t quote) {
  String out;
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == quote) {
      // Two quotes in a row are data, so the next character must be looked at before the item is
      // ended.
      if (pos + 1 < text.size() && text[pos + 1] == quote) {
        out.push_back(quote);
        pos += 2;
        continue;
      }
      ++pos;
      return out;
    }
    out.push_back(text[pos++]);
  }
  return out;
}

// Saves and restores the text settings CommaText overrides.
struct DelimiterScope {
  TStrings& list;
  char16_t delimiter, quote;
  bool strict;
  // The const_cast lets the const GetCommaText borrow the list's settings. They are really changed
  // until the scope ends, so even reading CommaText needs the list to itself.
  explicit DelimiterScope(const TStrings& l)
      : list(const_cast<TStrings&>(l)), delimiter(l.Delimiter()), quote(l.QuoteChar()), strict(l.StrictDelimiter()) {
    list.SetDelimiter(u',');
    list.SetQuoteChar(u'"');
    list.SetStrictDelimiter(false);
  }
  // Restoring in the destructor also covers an exception raised while the text is built or split.
  ~DelimiterScope() {
    list.SetDelimiter(delimiter);
    list.SetQuoteChar(quote);
    list.SetStrictDelimiter(strict);
  }
  DelimiterScope(const DelimiterScope&) = delete;
  DelimiterScope& operator=(const DelimiterScope&) = delete;
};

// Pairs BeginUpdate with EndUpdate even when the code between them raises; a missed EndUpdate
// would silence change notices for good.
class UpdateScope {
 public:
  explicit UpdateScope(TStrings& strings) : strings_(strings) { strings_.BeginUpdate(); }
  ~UpdateScope() { strings_.EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  TStrings& strings_;
};

int CompareOrdinal(std::u16string_view a, std::u16string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

// ---- TStrings ----

void TStrings::IndexError(int Index) {
  throw EStringListError(u"List index out of bounds (" + runtime::IntToStr(Index) + u")");
}

TObject* TStrings::GetObject(int) const { return nullptr; }

void TStrings::Put(int Index, const String& S) {
  // The object is fetched before Delete removes the line that holds it.
  TObject* object = GetObject(Index);
  UpdateScope scope(*this);
  Delete(Index);
  InsertObject(Index, S, object);
}

// The base keeps no objects: GetObject answers null and a given object is dropped. A list that
// stores them overrides both.
void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const String& S) {
  const int index = GetCount();
  Insert(index, S);
  return index;
}

int TStrings::AddObject(const String& S, TObject* AObject) {
  // Add decides where the string lands, so the object is attached at the index it returns and not
  // at the old end.
  const int index = Add(S);
  PutObject(index, AObject);
  return index;
}

int TStrings::AddPair(const String& Name, const String& Value) {
  return Add(Name + String(1, FNameValueSeparator) + Value);
}

void TStrings::InsertObject(int Index, const String& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

void TStrings::AddStrings(TStrings* Strings) {
  if (!Strings) return;
  UpdateScope scope(*this);
  // Fixed first, so that adding a list to itself ends.
  const int count = Strings->GetCount();
  for (int i = 0; i < count; ++i) AddObject(Strings->Get(i), Strings->GetObject(i));
}

void TStrings::AddStrings(const std::vector<String>& Strings) {
  UpdateScope scope(*this);
  for (const String& s : Strings) Add(s);
}

void TStrings::Exchange(int Index1, int Index2) {
  UpdateScope scope(*this);
  const String s1 = Get(Index1);
  const String s2 = Get(Index2);
  TObject* o1 = GetObject(Index1);
  TObject* o2 = GetObject(Index2);
  Put(Index1, s2);
  PutObject(Index1, o2);
  Put(Index2, s1);
  PutObject(Index2, o1);
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  // Checked before anything is removed; otherwise a bad target would show up only after the line
  // was deleted.
  if (NewIndex < 0 || NewIndex >= GetCount()) IndexError(NewIndex);
  UpdateScope scope(*this);
  const String s = Get(CurIndex);
  TObject* object = GetObject(CurIndex);
  // Detach the object first so that a list owning its objects does not free it.
  PutObject(CurIndex, nullptr);
  Delete(CurIndex);
  // NewIndex is the final position, counted after the removal: moving 0 to 2 in a, b, c leaves b,
  // c, and inserting at 2 gives b, c, a.
  InsertObject(NewIndex, s, object);
}

int TStrings::IndexOf(const String& S) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (CompareStrings(Get(i), S) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfName(const String& Name) const {
  for (int i = 0; i < GetCount(); ++i) {
    const String s = Get(i);
    const auto sep = s.find(FNameValueSeparator);
    // A line without a separator is passed over, even if its whole text equals Name. Names follow
    // CompareStrings, so they heed the list's case rule.
    if (sep != String::npos && CompareStrings(s.substr(0, sep), Name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(TObject* AObject) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetObject(i) == AObject) return i;
  }
  return -1;
}

bool TStrings::Equals(TStrings* Strings) const {
  if (!Strings || Strings->GetCount() != GetCount()) return false;
  for (int i = 0; i < GetCount(); ++i) {
    // This compares exactly, letter case included, whatever CompareStrings says; objects are not
    // compared.
    if (Get(i) != Strings->Get(i)) return false;
  }
  return true;
}

std::vector<String> TStrings::ToStringArray() const {
  std::vector<String> out;
  out.reserve(static_cast<std::size_t>(GetCount()));
  for (int i = 0; i < GetCount(); ++i) out.push_back(Get(i));
  return out;
}

String TStrings::Names(int Index) const {
  const String s = Get(Index);
  // The first separator splits the line, so a=b=c has the name a and the value b=c.
  const auto sep = s.find(FNameValueSeparator);
  return sep == String::npos ? String() : s.substr(0, sep);
}

String TStrings::Values(const String& Name) const {
  const int index = IndexOfName(Name);
  return index < 0 ? String() : ValueFromIndex(index);
}

void TStrings::SetValue(const String& Name, const String& Value) {
  const int index = IndexOfName(Name);
  // Setting an empty value for a name that is not there does nothing.
  if (Value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  const String line = Name + String(1, FNameValueSeparator) + Value;
  if (index < 0) Add(line);
  else Put(index, line);
}

String TStrings::ValueFromIndex(int Index) const {
  const String s = Get(Index);
  const auto sep = s.find(FNameValueSeparator);
  return sep == String::npos ? String() : s.substr(sep + 1);
}

void TStrings::SetValueFromIndex(int Index, const String& Value) {
  if (Value.empty()) {
    Delete(Index);
    return;
  }
  const String s = Get(Index);
  const auto sep = s.find(FNameValueSeparator);
  // A line without a separator is all name.
  const String name = sep == String::npos ? s : s.substr(0, sep);
  Put(Index, name + String(1, FNameValueSeparator) + Value);
}

String TStrings::GetText() const {
  String out;
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    out += Get(i);
    // With LF as the break, a and b give "a\nb\n", or "a\nb" when FTrailingLineBreak is off.
    if (FTrailingLineBreak || i + 1 < count) out += FLineBreak;
  }
  return out;
}

void TStrings::SetText(const String& Value) {
  std::vector<String> lines;
  // The standard breaks are recognised below in any case. An empty break must not count as custom:
  // it would match everywhere with length zero.
  const bool customBreak = !FLineBreak.empty() && FLineBreak != u"\n" && FLineBreak != u"\r\n" && FLineBreak != u"\r";
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < Value.size()) {
    std::size_t breakLength = 0;
    // The custom break is tried first, so one that begins with CR or LF is matched whole and not
    // cut by the tests below.
    if (customBreak && Value.compare(i, FLineBreak.size(), FLineBreak) == 0) {
      breakLength = FLineBreak.size();
    } else if (Value[i] == u'\r') {
      // CR LF is taken as a pair; otherwise it would leave an extra empty line between its halves.
      breakLength = (i + 1 < Value.size() && Value[i + 1] == u'\n') ? 2 : 1;
    } else if (Value[i] == u'\n') {
      breakLength = 1;
    }
    if (breakLength == 0) {
      ++i;
      continue;
    }
    lines.push_back(Value.substr(start, i - start));
    i += breakLength;
    start = i;
  }
  // A break at the very end adds no empty line, so "a\n" gives one line and "a\n\n" gives two.
  // This lets GetText's trailing break read back unchanged.
  if (start < Value.size()) lines.push_back(Value.substr(start));
  ReplaceContent(lines, {});
}

String TStrings::GetDelimitedText() const {
  const int count = GetCount();
  // A lone empty line is written as two quotes, since empty text would read back as no lines at
  // all.
  if (count == 1 && Get(0).empty()) return String(2, FQuoteChar);
  String out;
  for (int i = 0; i < count; ++i) {
    const String s = Get(i);
    // Quoting is needed for characters that would otherwise split or change the item when it is
    // read back. In strict mode blanks do not split, so they need no quotes.
    const bool quote = std::any_of(s.begin(), s.end(), [&](char16_t ch) {
      return ch == 0 || ch == FQuoteChar || ch == FDelimiter || (!FStrictDelimiter && IsBlank(ch));
    });
    if (i > 0) out.push_back(FDelimiter);
    out += quote ? QuotedStr(s, FQuoteChar) : s;
  }
  return out;
}

void TStrings::SetDelimitedText(const String& Value) {
  std::vector<String> items;
  std::size_t p = 0;
  const std::size_t n = Value.size();
  auto skipBlanks = [&] {
    if (!FStrictDelimiter) {
      while (p < n && IsBlank(Value[p])) ++p;
    }
  };
  skipBlanks();
  // Each pass takes one item and then at most one delimiter. When not strict, blanks alone also
  // separate: "a b,c" gives a, b and c.
  while (p < n) {
    if (Value[p] == FQuoteChar) {
      items.push_back(ExtractQuoted(Value, p, FQuoteChar));
    } else {
      const std::size_t from = p;
      while (p < n && Value[p] != FDelimiter && (FStrictDelimiter || !IsBlank(Value[p]))) ++p;
      items.push_back(Value.substr(from, p - from));
    }
    skipBlanks();
    // For "a,b," the last comma is at index 3 of 4, so an empty third item follows a and b.
    if (p < n && Value[p] == FDelimiter) {
      // A delimiter at the very end stands before one more, empty, item.
      if (p + 1 == n) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  ReplaceContent(items, {});
}

String TStrings::GetCommaText() const {
  DelimiterScope scope(*this);
  return GetDelimitedText();
}

void TStrings::SetCommaText(const String& Value) {
  DelimiterScope scope(*this);
  SetDelimitedText(Value);
}

void TStrings::BeginUpdate() {
  // The state call comes before the count goes up, because TStringList answers it with Changing,
  // which is silent once the count is above zero.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  // Lowered before the state call for the same reason: Changed must find the count at zero.
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(const String& S1, const String& S2) const {
  // Both sides are folded to upper case first, so an underscore sorts after letters: it lies above
  // Z but below a.
  return CompareOrdinal(runtime::UpperCase(S1), runtime::UpperCase(S2));
}

void TStrings::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TStrings*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Assigning a list to itself stops here, before its content is replaced.
  if (source == this) return;
  std::vector<String> lines = source->ToStringArray();
  std::vector<TObject*> objects;
  for (int i = 0; i < source->GetCount(); ++i) objects.push_back(source->GetObject(i));
  // The object pointers are copied, not the objects. Settings follow only after this succeeds, so
  // a refused replacement leaves them alone too.
  ReplaceContent(lines, objects);
  FLineBreak = source->FLineBreak;
  FTrailingLineBreak = source->FTrailingLineBreak;
  FDelimiter = source->FDelimiter;
  FQuoteChar = source->FQuoteChar;
  FNameValueSeparator = source->FNameValueSeparator;
  FStrictDelimiter = source->FStrictDelimiter;
  FWriteBOM = source->FWriteBOM;
}

void TStrings::ReplaceContent(const std::vector<String>& Lines, const std::vector<TObject*>& Objects) {
  UpdateScope scope(*this);
  Clear();
  for (std::size_t i = 0; i < Lines.size(); ++i) AddObject(Lines[i], i < Objects.size() ? Objects[i] : nullptr);
}

void TStrings::LoadFromStream(TStream* Stream, const TEncoding* Encoding) {
  if (!Stream) throw EStreamError(u"No stream to load from");
  const TBytes bytes = Stream->ReadRest();
  const TEncoding* encoding = Encoding ? Encoding : TEncoding::UTF8();
  // GetBufferEncoding may replace the encoding and returns the number of leading bytes to leave
  // out of the decoded text.
  const std::size_t skip = TEncoding::GetBufferEncoding(bytes.data(), bytes.size(), &encoding);
  // Reading and decoding are finished before SetText touches the list, so a failure in either
  // leaves the lines in place.
  SetText(encoding->GetString(bytes.data() + skip, bytes.size() - skip));
}

void TStrings::SaveToStream(TStream* Stream, const TEncoding* Encoding) const {
  if (!Stream) throw EStreamError(u"No stream to save to");
  const TEncoding* encoding = Encoding ? Encoding : TEncoding::UTF8();
  if (FWriteBOM) Stream->WriteBuffer(encoding->GetPreamble());
  Stream->WriteBuffer(encoding->GetBytes(GetText()));
}

void TStrings::LoadFromFile(const String& FileName, const TEncoding* Encoding) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file, Encoding);
}

void TStrings::SaveToFile(const String& FileName, const TEncoding* Encoding) const {
  TFileStream file(FileName, fmCreate);
  SaveToStream(&file, Encoding);
}

// ---- TStringList ----

TStringList::TStringList(TDuplicates Duplicates, bool Sorted, bool CaseSensitive)
    : FSorted(Sorted), FDuplicates(Duplicates), FCaseSensitive(CaseSensitive) {}

TStringList::~TStringList() {
  // The handlers are dropped first so that nothing calls out to them while the list is coming
  // apart.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (FOwnsObjects) {
    // The slot is set to null before the object's destructor runs, so the list does not hold a
    // pointer to an object being freed.
    for (auto& item : FList) delete std::exchange(item.FObject, nullptr);
  }
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= GetCount()) IndexError(Index);
}

String TStringList::Get(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<std::size_t>(Index)].FString;
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<std::size_t>(Index)].FObject;
}

void TStringList::Put(int Index, const String& S) {
  if (FSorted) throw EStringListError(u"Operation not allowed on sorted list");
  CheckIndex(Index);
  Changing();
  FList[static_cast<std::size_t>(Index)].FString = S;
  Changed();
}

void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<std::size_t>(Index)].FObject = AObject;
  Changed();
}

void TStringList::Insert(int Index, const String& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const String& S, TObject* AObject) {
  if (FSorted) throw EStringListError(u"Operation not allowed on sorted list");
  // An Index equal to the count is allowed and appends.
  if (Index < 0 || Index > GetCount()) IndexError(Index);
  InsertItem(Index, S, AObject);
}

// Checks neither order nor range: InsertObject has tested its index, and AddObject takes it from
// Find or the count.
void TStringList::InsertItem(int Index, const String& S, TObject* AObject) {
  Changing();
  FList.insert(FList.begin() + Index, TStringItem{S, AObject});
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  TObject* object = FList[static_cast<std::size_t>(Index)].FObject;
  FList.erase(FList.begin() + Index);
  // The line is already gone when the object is freed, so a destructor that looks at the list no
  // longer finds it.
  if (FOwnsObjects) delete object;
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  std::vector<TStringItem> doomed;
  // Swapping empties the list before any object is freed; destructors that reach back see no
  // lines.
  doomed.swap(FList);
  if (FOwnsObjects) {
    for (auto& item : doomed) delete item.FObject;
  }
  Changed();
}

TObject* TStringList::Extract(int Index) {
  CheckIndex(Index);
  Changing();
  TObject* object = FList[static_cast<std::size_t>(Index)].FObject;
  FList.erase(FList.begin() + Index);
  Changed();
  return object;
}

int TStringList::Add(const String& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const String& S, TObject* AObject) {
  int index = GetCount();
  // Find sets index even when it fails: adding b to a, c gives 1, the place to insert. An unsorted
  // list skips this, appends and does not check for duplicates.
  if (FSorted && Find(S, index)) {
    switch (FDuplicates) {
      // Nothing is inserted, so AObject is not stored and the line keeps the object it had.
      case dupIgnore: return index;
      case dupError: throw EStringListError(u"String list does not allow duplicates");
      case dupAccept: break;
    }
  }
  InsertItem(index, S, AObject);
  return index;
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
  Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  if (CurIndex == NewIndex) return;
  if (FSorted) throw EStringListError(u"Operation not allowed on sorted list");
  Changing();
  TStringItem item = std::move(FList[static_cast<std::size_t>(CurIndex)]);
  FList.erase(FList.begin() + CurIndex);
  // After the erase the list is one shorter, so a NewIndex of the old last position inserts at the
  // end.
  FList.insert(FList.begin() + NewIndex, std::move(item));
  Changed();
}

int TStringList::IndexOf(const String& S) const {
  // Halving works only on ordered lines, so an unsorted list is searched one by one.
  if (!FSorted) return TStrings::IndexOf(S);
  int index = 0;
  return Find(S, index) ? index : -1;
}

// Relies on the lines being in CompareStrings order and does not check it. For b in a, b, b, c
// with dupAccept: mid 1 matches and high becomes 0, mid 0 is smaller and low becomes 1, so Index
// is 1, the first b.
bool TStringList::Find(const String& S, int& Index) const {
  bool found = false;
  int low = 0;
  int high = GetCount() - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int c = CompareStrings(FList[static_cast<std::size_t>(mid)].FString, S);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        // Without duplicates this is the one; with them, searching on finds the first.
        if (FDuplicates != dupAccept) low = mid;
      }
    }
  }
  Index = low;
  return found;
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, int a, int b) {
    return list->CompareStrings(list->FList[a].FString, list->FList[b].FString);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  // A sorted list already is in order.
  if (FSorted || GetCount() < 2 || !Compare) return;
  std::vector<int> order(FList.size());
  std::iota(order.begin(), order.end(), 0);
  // The comparer reads the list by index, so the list stays as it is until the order is known.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(this, a, b) < 0; });
  std::vector<TStringItem> sorted;
  sorted.reserve(FList.size());
  // Announced only once the order is known, so a comparer that raises leaves the list untouched
  // and sends no notice.
  Changing();
  // order holds old indexes in their new sequence: b, a gives 1, 0. Equal lines keep their
  // relative order because the sort is stable.
  for (int i : order) sorted.push_back(std::move(FList[static_cast<std::size_t>(i)]));
  FList.swap(sorted);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  // Lines that are already duplicates stay; FDuplicates is not applied here. Turning sorting off
  // leaves the lines where they are.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  if (FSorted) {
    // Without clearing the flag, SetSorted would return at once and CustomSort would skip the
    // list, leaving the old order under the new case rule.
    FSorted = false;
    SetSorted(true);
  }
}

void TStringList::ReplaceContent(const std::vector<String>& Lines, const std::vector<TObject*>& Objects) {
  // Built aside under the same rules, so that a refused duplicate leaves the list as it was.
  TStringList fresh(FDuplicates, FSorted, FCaseSensitive);
  for (std::size_t i = 0; i < Lines.size(); ++i) fresh.AddObject(Lines[i], i < Objects.size() ? Objects[i] : nullptr);
  Changing();
  FList.swap(fresh.FList);
  // The old lines leave with `fresh`; their objects go too when we own them,
  // except those the new lines hold again.
  for (auto& item : fresh.FList) {
    // With no ownership every pointer is cleared. With it, an object found in both old and new
    // content must survive the swap.
    if (!FOwnsObjects || std::find(Objects.begin(), Objects.end(), item.FObject) != Objects.end())
      item.FObject = nullptr;
  }
  // Ownership is passed on this late because an earlier AddObject failure would have made fresh
  // free the caller's objects. The old objects go when fresh ends, after Changed has run.
  fresh.FOwnsObjects = FOwnsObjects;
  Changed();
}

void TStringList::SetUpdateState(bool Updating) {
  // Reached through BeginUpdate and EndUpdate, so a batch sends one OnChanging before its first
  // change and one OnChange after its last.
  if (Updating) Changing();
  else Changed();
}

int TStringList::CompareStrings(const String& S1, const String& S2) const {
  return FCaseSensitive ? CompareOrdinal(S1, S2) : TStrings::CompareStrings(S1, S2);
}

void TStringList::Changing() {
  // Inside a batch the count is above zero, so the single changes made there stay quiet.
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}
