/*
 * Tests how collections own, number, order and copy their items and when they report changes. An
 * item joins a collection in its constructor or through SetCollection and leaves in its
 * destructor, so the tests act on items or on the collection and then compare captions, IDs and
 * counts. TTestItem counts its destructor runs in a static member, and TRecordingCollection turns
 * hook calls into text so that their order can be compared. The later tests turn to collections
 * with an owner, which gives them a name path, and to one that passes changes on to an OnChange
 * handler.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vcl/classes/collection.h"
#include "vcl/classes/component.h"
#include "vcl/pack/vuv_owned_collection.h"

namespace {

class TTestItem : public TCollectionItem {
  VUV_CLASS(TTestItem, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  ~TTestItem() override { ++destroyed; }

  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& value) {
    FCaption = value;
    // False reports this item alone, so Update receives the item and not null. The caption has to
    // be stored first, because the recording collection reads it from within Update.
    Changed(false);
  }
  // Without a caption the inherited name is used, which is the class name TTestItem.
  String GetDisplayName() const override { return FCaption.empty() ? TCollectionItem::GetDisplayName() : FCaption; }

  void Assign(TPersistent* Source) override {
    if (auto* other = dynamic_cast<TTestItem*>(Source)) {
      // Sets the field and not the property, so copying a caption sends no change notice of its
      // own.
      FCaption = other->FCaption;
      return;
    }
    TCollectionItem::Assign(Source);
  }

  // Shared by all tests in the program, so a test that reads it has to set it to zero first.
  static inline int destroyed = 0;

 private:
  String FCaption;
};

VUV_REGISTER_CLASS(TTestItem) { c.Property(u"Caption", &TTestItem::GetCaption, &TTestItem::SetCaption); }

// An item whose constructor fails after the base has already joined the collection.
class TFailingItem : public TCollectionItem {
  VUV_CLASS(TFailingItem, TCollectionItem)

 public:
  // The base is complete when this throws, so C++ runs its destructor, and that takes the item out
  // of the collection again.
  explicit TFailingItem(TCollection* Collection) : TCollectionItem(Collection) { throw EConvertError(u"no"); }
};

VUV_REGISTER_CLASS(TFailingItem) {}

// Records the hooks the collection calls, in order.
class TRecordingCollection : public TCollectionOf<TTestItem> {
 public:
  std::vector<String> log;

 protected:
  void Update(TCollectionItem* Item) override {
    // A null item means that the collection as a whole changed.
    log.push_back(u"update:" + (Item ? static_cast<TTestItem*>(Item)->GetCaption() : String(u"all")));
  }
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
    // Indexed by the notification's value, so the names have to keep the order of
    // TCollectionNotification.
    static const char16_t* names[] = {u"added", u"extracting", u"deleting"};
    // Logs the ID, which the base class holds. An item that leaves from its base destructor no
    // longer has the caption that TTestItem adds.
    log.push_back(String(names[static_cast<int>(Action)]) + u":" + runtime::IntToStr(Item->GetID()));
  }
};

std::vector<String> Captions(const TCollectionOf<TTestItem>& c) {
  std::vector<String> out;
  for (int i = 0; i < c.Count(); ++i) out.push_back(c.Items(i)->GetCaption());
  return out;
}

TTestItem* AddNamed(TCollectionOf<TTestItem>& c, const char16_t* caption) {
  TTestItem* item = c.Add();
  item->SetCaption(caption);
  return item;
}

TEST(Collection, ItemsJoinInTheirConstructorAndLeaveInTheirDestructor) {
  TCollectionOf<TTestItem> items;
  auto* a = AddNamed(items, u"a");
  // Passing the collection to the constructor is enough to join; Add is not needed.
  auto* b = new TTestItem(&items);
  b->SetCaption(u"b");
  EXPECT_EQ(items.Count(), 2);
  EXPECT_EQ(a->GetCollection(), &items);
  EXPECT_EQ(b->GetIndex(), 1);
  EXPECT_EQ(b->GetOwner(), &items);

  // Deleting an item directly closes the gap it leaves, so b moves from index 1 to 0.
  delete a;
  EXPECT_EQ(Captions(items), std::vector<String>{u"b"});
  EXPECT_EQ(b->GetIndex(), 0);

  // Leaving through Collection := nil hands the item to the caller.
  b->SetCollection(nullptr);
  EXPECT_EQ(items.Count(), 0);
  EXPECT_EQ(b->GetIndex(), -1);
  // Once out of the collection, the item is no longer freed by it.
  delete b;
}

TEST(Collection, IdsAreUniqueAndNeverReused) {
  TCollectionOf<TTestItem> items;
  auto* a = items.Add();
  auto* b = items.Add();
  EXPECT_EQ(a->GetID(), 0);
  EXPECT_EQ(b->GetID(), 1);
  // Frees the item with ID 1. The next one gets 2 all the same, so an old ID never finds a newer
  // item.
  items.Delete(1);
  auto* c = items.Add();
  EXPECT_EQ(c->GetID(), 2);
  EXPECT_EQ(items.FindItemID(2), c);
  EXPECT_EQ(items.FindItemID(1), nullptr);

  // Moving to another collection takes an ID from the new one.
  TCollectionOf<TTestItem> other;
  // Takes ID 0 in the new collection, so c changes from 2 to 1 when it moves there.
  other.Add();
  c->SetCollection(&other);
  EXPECT_EQ(c->GetID(), 1);
  EXPECT_EQ(other.Count(), 2);
  EXPECT_EQ(items.Count(), 1);
}

TEST(Collection, InsertAndIndexMoveItems) {
  TCollectionOf<TTestItem> items;
  for (const char16_t* s : {u"a", u"b", u"c"}) AddNamed(items, s);
  items.Insert(0)->SetCaption(u"first");
  // The new item goes in front of the one at that index: the list is first, a, b, c, so mid lands
  // before b. An index equal to Count appends.
  items.Insert(2)->SetCaption(u"mid");
  items.Insert(items.Count())->SetCaption(u"last");
  EXPECT_EQ(Captions(items), (std::vector<String>{u"first", u"a", u"mid", u"b", u"c", u"last"}));

  // The index is the item's place after the move: first leaves position 0, the others close up,
  // and it ends at 3 behind a, mid and b.
  items.Items(0)->SetIndex(3);
  EXPECT_EQ(Captions(items), (std::vector<String>{u"a", u"mid", u"b", u"first", u"c", u"last"}));
  items.Items(5)->SetIndex(0);
  EXPECT_EQ(Captions(items), (std::vector<String>{u"last", u"a", u"mid", u"b", u"first", u"c"}));
}

TEST(Collection, BadIndexesRaiseListErrorsAndChangeNothing) {
  TCollectionOf<TTestItem> items;
  AddNamed(items, u"a");
  AddNamed(items, u"b");
  try {
    items.Items(5);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (5)");
  }
  EXPECT_THROW(items.Items(-1), EListError);
  EXPECT_THROW(items.Delete(2), EListError);
  // With two items, 2 would still be a valid place to insert, at the end, so 3 is the first bad
  // one. Reading, deleting and moving allow only 0 and 1.
  EXPECT_THROW(items.Insert(3), EListError);
  EXPECT_THROW(items.Items(0)->SetIndex(2), EListError);
  EXPECT_THROW(items.Items(0)->SetIndex(-1), EListError);
  EXPECT_EQ(Captions(items), (std::vector<String>{u"a", u"b"}));
}

TEST(Collection, ItemConstructorFailureLeavesNothingBehind) {
  TCollection items(CollectionItemClass<TFailingItem>());
  EXPECT_THROW(items.Add(), EConvertError);
  EXPECT_EQ(items.Count(), 0);
}

TEST(Collection, DeleteClearAndDestructorFreeTheItems) {
  TTestItem::destroyed = 0;
  {
    TCollectionOf<TTestItem> items;
    for (int i = 0; i < 4; ++i) items.Add();
    items.Delete(0);
    EXPECT_EQ(TTestItem::destroyed, 1);
    items.Clear();
    EXPECT_EQ(TTestItem::destroyed, 4);
    EXPECT_EQ(items.Count(), 0);
    items.Add();
    items.Add();
  }
  // One from Delete, three from Clear and the last two from the collection's destructor make 6.
  EXPECT_EQ(TTestItem::destroyed, 6);
}

TEST(Collection, HooksFireInOrderAndUpdatesWaitForEndUpdate) {
  TRecordingCollection items;
  auto* a = items.Add();
  a->SetCaption(u"a");
  EXPECT_EQ(items.log, (std::vector<String>{u"added:0", u"update:all", u"update:a"}));

  items.log.clear();
  items.Delete(0);
  // The item is announced as deleting, then as extracting when it leaves, and the collection
  // reports its own change last.
  EXPECT_EQ(items.log, (std::vector<String>{u"deleting:0", u"extracting:0", u"update:all"}));

  // Nested updates: nothing until the outermost EndUpdate, then one Update.
  items.log.clear();
  items.BeginUpdate();
  items.BeginUpdate();
  items.Add()->SetCaption(u"b");
  items.Add()->SetCaption(u"c");
  items.EndUpdate();
  // Only Update waits; Notify still fires at once. The inner EndUpdate brings the count from 2 to
  // 1, so no update is logged yet.
  EXPECT_EQ(items.log, (std::vector<String>{u"added:1", u"added:2"}));
  items.EndUpdate();
  EXPECT_EQ(items.log.back(), u"update:all");
  EXPECT_EQ(items.UpdateCount(), 0);

  // Clear reports every item and then changes once.
  items.log.clear();
  items.Clear();
  // Items leave from the last to the first, and unlike Delete, Clear logs no deleting entry for
  // them.
  EXPECT_EQ(items.log, (std::vector<String>{u"extracting:2", u"extracting:1", u"update:all"}));
}

TEST(Collection, AssignCopiesItemsThroughTheirAssign) {
  TCollectionOf<TTestItem> source;
  for (const char16_t* s : {u"x", u"y", u"z"}) AddNamed(source, s);
  TRecordingCollection target;
  AddNamed(target, u"old");
  target.log.clear();

  target.Assign(&source);
  EXPECT_EQ(Captions(target), (std::vector<String>{u"x", u"y", u"z"}));
  EXPECT_NE(target.Items(0), source.Items(0));
  // One change notice for the whole copy.
  EXPECT_EQ(std::count(target.log.begin(), target.log.end(), u"update:all"), 1);

  // Assigning a collection to itself must not empty it before the copy is made.
  target.Assign(&target);
  EXPECT_EQ(target.Count(), 3);

  // Items[i] := X copies X into the existing item.
  TTestItem loose(nullptr);
  loose.SetCaption(u"copied");
  // The contents are copied, so loose stays a local that belongs to no collection.
  target.SetItem(1, &loose);
  EXPECT_EQ(target.Items(1)->GetCaption(), u"copied");

  // A source that is no collection is a conversion error and changes nothing.
  TComponent other(nullptr);
  EXPECT_THROW(target.Assign(&other), EConvertError);
  EXPECT_EQ(target.Count(), 3);
}

class TCollectionOwner : public TComponent {
  VUV_CLASS(TCollectionOwner, TComponent)

 public:
  explicit TCollectionOwner(TComponent* AOwner) : TComponent(AOwner), FColumns(this) {}
  // The accessor is const because property getters are, yet callers need to change the collection,
  // hence the cast.
  TCollectionOf<TTestItem, TOwnedCollection>* GetColumns() const {
    return const_cast<TCollectionOf<TTestItem, TOwnedCollection>*>(&FColumns);
  }

 private:
  TCollectionOf<TTestItem, TOwnedCollection> FColumns;
};

VUV_REGISTER_CLASS(TCollectionOwner) {
  // The name path takes the word Columns from this registration; the collection holds no name of
  // its own.
  c.Property(u"Columns", [](const TCollectionOwner& o) -> TCollection* { return o.GetColumns(); });
}

TEST(OwnedCollection, KnowsItsOwnerAndNamesItemsAfterTheProperty) {
  TCollectionOwner grid(nullptr);
  grid.SetName(u"Grid1");
  auto* columns = grid.GetColumns();
  EXPECT_EQ(columns->Owner(), &grid);
  columns->Add();
  auto* second = columns->Add();
  EXPECT_EQ(columns->GetNamePath(), u"Grid1.Columns");
  EXPECT_EQ(second->GetNamePath(), u"Grid1.Columns[1]");
  EXPECT_EQ(second->GetDisplayName(), u"TTestItem");

  TCollectionOf<TTestItem> loose;
  // Without an owner the path is just the class name, and the template reports that of its base.
  EXPECT_EQ(loose.GetNamePath(), u"TCollection");
  EXPECT_EQ(loose.Owner(), nullptr);
}

// A second item class, used to put a foreign item into a collection typed for TTestItem.
class TOtherItem : public TCollectionItem {
  VUV_CLASS(TOtherItem, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
};

VUV_REGISTER_CLASS(TOtherItem) {}

TEST(VuvOwnedCollection, ReportsChangesOnceAndGivesTypedAccess) {
  TComponent owner(nullptr);
  TVuvOwnedCollectionOf<TTestItem> items(&owner);
  int changes = 0;
  items.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &items);
    ++changes;
  };
  EXPECT_EQ(items.Owner(), &owner);
  items.Add();
  EXPECT_EQ(changes, 1);
  items.BeginUpdate();
  items.Add()->SetCaption(u"b");
  items.Add()->SetCaption(u"c");
  items.Delete(0);
  items.EndUpdate();
  // The first Add counted one change. Two adds, two captions and a delete inside the update block
  // add only one more.
  EXPECT_EQ(changes, 2);

  // A mixed collection: typed reads pick the right items and refuse the others.
  new TOtherItem(&items);
  EXPECT_EQ(items.Count(), 3);
  EXPECT_NE(items.ItemAs<TTestItem>(0), nullptr);
  EXPECT_EQ(items.ItemAs<TTestItem>(2), nullptr);
  EXPECT_EQ(items.Items(2), nullptr);
  EXPECT_NE(items.ItemAs<TOtherItem>(2), nullptr);
  EXPECT_EQ(items.ItemsOf<TTestItem>().size(), 2u);
  EXPECT_EQ(items.ItemsOf<TCollectionItem>().size(), 3u);
  // An item of the wrong class gives null, but an index past the end is still an error: the three
  // items have indexes 0 to 2.
  EXPECT_THROW(items.ItemAs<TTestItem>(3), EListError);
  EXPECT_EQ(items.ClassName(), u"TVuvOwnedCollection");
}

}  // namespace
