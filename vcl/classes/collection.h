#pragma once
// TCollection and TCollectionItem: an ordered list of items of one class that
// the collection owns. An item joins a collection in its constructor and leaves
// it in its destructor, so `new TMyItem(collection)` and `delete item` keep the
// list right. TOwnedCollection adds the persistent that owns the collection
// (a component publishing it as a property).
//
// The item class is given as a factory: `TCollection(CollectionItemClass<TMyItem>())`.
// Add calls it with the collection and keeps what it constructs. TCollectionOf<Item>
// wraps that and answers with Item* instead of TCollectionItem*.

#include <functional>
#include <vector>

#include "vcl/system/object.h"

class TCollection;

// Makes an item of the collection's item class; the item's constructor adds it.
using TCollectionItemFactory = std::function<class TCollectionItem*(TCollection* Collection)>;

template <class Item>
TCollectionItemFactory CollectionItemClass() {
  return [](TCollection* Collection) -> TCollectionItem* { return new Item(Collection); };
}

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };
using enum TCollectionNotification;

class TCollectionItem : public TPersistent {
  VUV_CLASS(TCollectionItem, TPersistent)

 public:
  // Adds the item to Collection (when not null), which then owns it.
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;

  TCollection* GetCollection() const { return FCollection; }
  // Moves the item to another collection (null: the caller owns it from now on).
  virtual void SetCollection(TCollection* Value);
  // Position in the collection, -1 when in none. Setting it moves the item.
  int GetIndex() const;
  virtual void SetIndex(int Value);
  // Unique within the collection for its lifetime; never reused.
  int GetID() const { return FID; }

  virtual String GetDisplayName() const;
  virtual void SetDisplayName(const String& Value);
  virtual TPersistent* GetOwner() const;
  // "Owner.Property[Index]", as a designer names the item.
  String GetNamePath() const override;

 protected:
  // Tells the collection this item changed (AllItems: the whole list did).
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
  VUV_CLASS(TCollection, TPersistent)

 public:
  explicit TCollection(TCollectionItemFactory ItemClass);
  // Frees every item without calling Notify or Update: the derived parts of
  // the collection are already gone.
  ~TCollection() override;

  const TCollectionItemFactory& ItemClass() const { return FItemClass; }

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError "List index out of bounds (n)" for a bad index.
  TCollectionItem* Items(int Index) const { return GetItem(Index); }
  TCollectionItem* GetItem(int Index) const;
  // Copies Value into the item at Index through Assign.
  void SetItem(int Index, TCollectionItem* Value);

  TCollectionItem* Add();
  // Adds an item and moves it to Index (0..Count).
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  // Null when no item has that ID.
  TCollectionItem* FindItemID(int ID) const;

  // Update is held back while UpdateCount > 0 and runs once at the last EndUpdate.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Replaces the items with copies of Source's (a TCollection), each made
  // through the new item's Assign; other sources go to TPersistent::Assign.
  void Assign(TPersistent* Source) override;

  virtual TPersistent* GetOwner() const { return nullptr; }
  TPersistent* Owner() const { return GetOwner(); }
  // "Owner.Property" when the owner publishes the collection, else the class name.
  String GetNamePath() const override;

 protected:
  // Item is the one that changed, or null when the list as a whole did.
  virtual void Update(TCollectionItem* Item);
  // cnAdded after an item joined; cnDeleting before Delete frees one;
  // cnExtracting before any item leaves the list.
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void MoveItem(TCollectionItem* Item, int NewIndex);

  TCollectionItemFactory FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
  bool FDestroying = false;
};

class TOwnedCollection : public TCollection {
  VUV_CLASS(TOwnedCollection, TCollection)

 public:
  TOwnedCollection(TPersistent* AOwner, TCollectionItemFactory ItemClass)
      : TCollection(std::move(ItemClass)), FOwner(AOwner) {}

  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};

// Typed access over a collection class: the item class is Item and the
// accessors answer with Item*. Base is TCollection or a class derived from it
// whose constructor takes its own arguments followed by the item factory.
//   class TColumns : public TCollectionOf<TColumn, TOwnedCollection> { ... };
//   TColumns columns(owner);  columns.Add()->SetWidth(10);
template <class Item, class Base = TCollection>
class TCollectionOf : public Base {
 public:
  template <class... Args>
  explicit TCollectionOf(Args&&... args) : Base(std::forward<Args>(args)..., CollectionItemClass<Item>()) {}

  // An item of another class that joined through its own constructor reads as null.
  Item* Items(int Index) const { return dynamic_cast<Item*>(Base::GetItem(Index)); }
  Item* GetItem(int Index) const { return dynamic_cast<Item*>(Base::GetItem(Index)); }
  Item* Add() { return static_cast<Item*>(Base::Add()); }
  Item* Insert(int Index) { return static_cast<Item*>(Base::Insert(Index)); }
  Item* FindItemID(int ID) const { return dynamic_cast<Item*>(Base::FindItemID(ID)); }
};
