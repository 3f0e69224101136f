#pragma once
// TStrings, the abstract list of strings each with an optional object, and
// TStringList, the list that stores them. TStrings supplies everything built on
// Get/Put/Insert/Delete: name=value pairs, Text, CommaText/DelimitedText,
// AddStrings, Assign, loading and saving.
//
// Comparisons ignore letter case (ASCII and Latin-1 letters) unless
// CaseSensitive is set; ordering compares UTF-16 code units after folding case,
// so sorting does not depend on the locale.

#include <functional>
#include <vector>

#include "vcl/classes/events.h"
#include "vcl/system/object.h"

class TStream;
class TEncoding;

VUV_DECLARE_EXCEPTION(EStringListError, EListError);

enum class TDuplicates { dupIgnore, dupAccept, dupError };
using enum TDuplicates;

class TStrings : public TPersistent {
  VUV_CLASS(TStrings, TPersistent)

 public:
  TStrings() = default;

  // ---- what a concrete list supplies ----
  virtual String Get(int Index) const = 0;
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int Index) const;
  virtual void Put(int Index, const String& S);
  virtual void PutObject(int Index, TObject* AObject);
  virtual void Insert(int Index, const String& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;

  int Count() const { return GetCount(); }
  String Strings(int Index) const { return Get(Index); }
  String operator[](int Index) const { return Get(Index); }
  TObject* Objects(int Index) const { return GetObject(Index); }

  // Index of the new string (a sorted list puts it in order).
  virtual int Add(const String& S);
  virtual int AddObject(const String& S, TObject* AObject);
  int AddPair(const String& Name, const String& Value);
  void Append(const String& S) { Add(S); }
  virtual void InsertObject(int Index, const String& S, TObject* AObject);
  virtual void AddStrings(TStrings* Strings);
  void AddStrings(const std::vector<String>& Strings);
  virtual void Exchange(int Index1, int Index2);
  virtual void Move(int CurIndex, int NewIndex);

  // -1 when absent.
  virtual int IndexOf(const String& S) const;
  int IndexOfName(const String& Name) const;
  int IndexOfObject(TObject* AObject) const;
  bool Equals(TStrings* Strings) const;
  std::vector<String> ToStringArray() const;

  // Name=Value pairs, split at the first NameValueSeparator. A line without
  // one has an empty name and an empty value.
  String Names(int Index) const;
  String Values(const String& Name) const;
  // Sets the value of the first line named Name, adding a line when there is
  // none; an empty value deletes the line.
  void SetValue(const String& Name, const String& Value);
  String ValueFromIndex(int Index) const;
  void SetValueFromIndex(int Index, const String& Value);
  char16_t NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char16_t Value) { FNameValueSeparator = Value; }

  // Every line followed by LineBreak (the last too when TrailingLineBreak).
  // Setting splits at CR LF, CR, LF and at LineBreak.
  virtual String GetText() const;
  virtual void SetText(const String& Value);
  const String& LineBreak() const { return FLineBreak; }
  void SetLineBreak(const String& Value) { FLineBreak = Value; }
  bool TrailingLineBreak() const { return FTrailingLineBreak; }
  void SetTrailingLineBreak(bool Value) { FTrailingLineBreak = Value; }

  // Items separated by Delimiter; an item holding the delimiter, the quote
  // character or (unless StrictDelimiter) a space or control character is
  // quoted with QuoteChar, quotes inside doubled. Reading splits at the
  // delimiter and, unless StrictDelimiter, at spaces outside quotes.
  String GetDelimitedText() const;
  void SetDelimitedText(const String& Value);
  // DelimitedText with ',' and '"', never strict.
  String GetCommaText() const;
  void SetCommaText(const String& Value);
  char16_t Delimiter() const { return FDelimiter; }
  void SetDelimiter(char16_t Value) { FDelimiter = Value; }
  char16_t QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char16_t Value) { FQuoteChar = Value; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }

  // Change notices wait while UpdateCount > 0.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Copies the strings, objects and the text settings of another TStrings.
  void Assign(TPersistent* Source) override;

  // Text from the stream's position to its end. A byte-order mark picks the
  // encoding; without one Encoding is used (null: UTF-8). On any error the
  // list keeps what it had.
  virtual void LoadFromStream(TStream* Stream, const TEncoding* Encoding = nullptr);
  // Text in Encoding (null: UTF-8), after its byte-order mark when WriteBOM.
  virtual void SaveToStream(TStream* Stream, const TEncoding* Encoding = nullptr) const;
  void LoadFromFile(const String& FileName, const TEncoding* Encoding = nullptr);
  void SaveToFile(const String& FileName, const TEncoding* Encoding = nullptr) const;
  // Off by default: text files here carry no byte-order mark.
  bool WriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool Value) { FWriteBOM = Value; }

 protected:
  // Called with true when the first BeginUpdate begins and false when the last
  // EndUpdate ends.
  virtual void SetUpdateState(bool Updating);
  // Negative, zero or positive; case-insensitive here.
  virtual int CompareStrings(const String& S1, const String& S2) const;
  [[noreturn]] static void IndexError(int Index);
  // Replaces every line at once (Text, DelimitedText, Assign and loading go
  // through here); Objects may be shorter than Lines.
  virtual void ReplaceContent(const std::vector<String>& Lines, const std::vector<TObject*>& Objects);

 private:
  String FLineBreak = u"\n";
  bool FTrailingLineBreak = true;
  char16_t FDelimiter = u',';
  char16_t FQuoteChar = u'"';
  char16_t FNameValueSeparator = u'=';
  bool FStrictDelimiter = false;
  bool FWriteBOM = false;
  int FUpdateCount = 0;
};

using TStringListSortCompare = std::function<int(class TStringList* List, int Index1, int Index2)>;

class TStringList : public TStrings {
  VUV_CLASS(TStringList, TStrings)

 public:
  TStringList() = default;
  explicit TStringList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}
  TStringList(TDuplicates Duplicates, bool Sorted, bool CaseSensitive);
  // Frees the objects when OwnsObjects.
  ~TStringList() override;

  String Get(int Index) const override;
  int GetCount() const override { return static_cast<int>(FList.size()); }
  TObject* GetObject(int Index) const override;
  // A sorted list refuses Put and Insert (EStringListError): they would break the order.
  void Put(int Index, const String& S) override;
  // Does not free the object it replaces, even when OwnsObjects.
  void PutObject(int Index, TObject* AObject) override;
  void Insert(int Index, const String& S) override;
  void InsertObject(int Index, const String& S, TObject* AObject) override;
  void Delete(int Index) override;
  void Clear() override;
  // Hands the object at Index back without freeing it and removes the line.
  TObject* Extract(int Index);

  // In a sorted list: dupIgnore answers the existing index, dupError raises
  // EStringListError, dupAccept adds another.
  int Add(const String& S) override;
  int AddObject(const String& S, TObject* AObject) override;
  void Exchange(int Index1, int Index2) override;
  void Move(int CurIndex, int NewIndex) override;
  int IndexOf(const String& S) const override;
  // Binary search of a sorted list: true when found (Index then is the first
  // match), else Index is where S belongs.
  virtual bool Find(const String& S, int& Index) const;
  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompare& Compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // A sorted list sorts again under the new rule.
  void SetCaseSensitive(bool Value);
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool Updating) override;
  void ReplaceContent(const std::vector<String>& Lines, const std::vector<TObject*>& Objects) override;
  int CompareStrings(const String& S1, const String& S2) const override;
  virtual void Changing();
  virtual void Changed();

 private:
  struct TStringItem {
    String FString;
    TObject* FObject = nullptr;
  };

  void InsertItem(int Index, const String& S, TObject* AObject);
  void CheckIndex(int Index) const;

  std::vector<TStringItem> FList;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
};
