#pragma once
// TVuvObjectList<T>: an ordered list that owns its objects. Deleting,
// removing, replacing or clearing frees what leaves; Extract hands an object
// back to the caller instead. The script queue and the context-menu lists
// build on it.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "vcl/system/object.h"

template <class T>
class TVuvObjectList : public TObject {
 public:
  TVuvObjectList() = default;
  ~TVuvObjectList() override { Clear(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }

  // Raises EListError for an index outside 0..Count-1.
  T* Items(int Index) const { return FItems[Checked(Index)]; }
  T* GetItem(int Index) const { return Items(Index); }
  // Puts AItem at Index and frees the object it replaces.
  void SetItem(int Index, T* AItem) {
    const std::size_t at = Checked(Index);
    if (FItems[at] == AItem) return;
    RefuseDuplicate(AItem);
    FreeItem(std::exchange(FItems[at], AItem));
  }
  T* First() const { return Items(0); }
  T* Last() const { return Items(Count() - 1); }

  // The list owns AItem from now on; returns its index.
  int Add(T* AItem) {
    RefuseDuplicate(AItem);
    FItems.push_back(AItem);
    return Count() - 1;
  }
  // Index may be 0..Count.
  void Insert(int Index, T* AItem) {
    if (Index < 0 || Index > Count()) throw OutOfBounds(Index);
    RefuseDuplicate(AItem);
    FItems.insert(FItems.begin() + Index, AItem);
  }
  void Delete(int Index) { FreeItem(ExtractAt(Index)); }
  // Frees AItem when the list holds it; returns its former index or -1.
  int Remove(T* AItem) {
    const int index = IndexOf(AItem);
    if (index >= 0) Delete(index);
    return index;
  }
  // Takes AItem out without freeing it; null when the list does not hold it.
  T* Extract(T* AItem) {
    const int index = IndexOf(AItem);
    return index >= 0 ? ExtractAt(index) : nullptr;
  }
  T* ExtractAt(int Index) {
    const std::size_t at = Checked(Index);
    T* item = FItems[at];
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(at));
    return item;
  }
  void Clear() {
    // Detach first, so that code run by a destructor sees an empty list.
    std::vector<T*> doomed;
    doomed.swap(FItems);
    for (T* item : doomed) FreeItem(item);
  }

  int IndexOf(const T* AItem) const {
    auto it = std::find(FItems.begin(), FItems.end(), AItem);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
  }
  bool Contains(const T* AItem) const { return IndexOf(AItem) >= 0; }
  void Move(int CurIndex, int NewIndex) {
    T* item = FItems[Checked(CurIndex)];
    Checked(NewIndex);
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, item);
  }
  void Exchange(int Index1, int Index2) { std::swap(FItems[Checked(Index1)], FItems[Checked(Index2)]); }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  static EListError OutOfBounds(int Index) {
    return EListError(u"List index out of bounds (" + runtime::IntToStr(Index) + u")");
  }
  std::size_t Checked(int Index) const {
    if (Index < 0 || Index >= Count()) throw OutOfBounds(Index);
    return static_cast<std::size_t>(Index);
  }
  // The same object twice would be freed twice.
  void RefuseDuplicate(const T* AItem) const {
    if (AItem != nullptr && Contains(AItem)) throw EListError(u"The list already holds this object");
  }
  static void FreeItem(T* AItem) {
    if (AItem) AItem->Free();
  }

  std::vector<T*> FItems;
};
