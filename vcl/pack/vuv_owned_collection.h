#pragma once
// TVuvOwnedCollection: the UI pack's base for the collections its components
// publish. It adds an OnChange event (after any change, once per update
// block) and typed item access for collections that mix item classes;
// TVuvOwnedCollectionOf<Item> is the usual single-class form.

#include <vector>

#include "vcl/classes/collection.h"
#include "vcl/classes/events.h"

class TVuvOwnedCollection : public TOwnedCollection {
  VUV_CLASS(TVuvOwnedCollection, TOwnedCollection)

 public:
  TVuvOwnedCollection(TPersistent* AOwner, TCollectionItemFactory ItemClass)
      : TOwnedCollection(AOwner, std::move(ItemClass)) {}

  // The item at Index as T; null when it is of another class. Raises
  // EListError for a bad index.
  template <class T>
  T* ItemAs(int Index) const {
    return dynamic_cast<T*>(GetItem(Index));
  }
  // The items that are T, in order.
  template <class T>
  std::vector<T*> ItemsOf() const {
    std::vector<T*> result;
    for (int i = 0; i < Count(); ++i) {
      if (T* item = dynamic_cast<T*>(GetItem(i))) result.push_back(item);
    }
    return result;
  }

  // Sender is the collection.
  TNotifyEvent OnChange;

 protected:
  void Update(TCollectionItem* Item) override;
};

template <class Item>
using TVuvOwnedCollectionOf = TCollectionOf<Item, TVuvOwnedCollection>;
