/*
 * Checks how components own, name, notify and free one another, using a probe subclass that
 * appends what happens to it to a log. A typical test builds a small tree, clears the log to drop
 * the lines from building it, performs one action and compares the log with an exact sequence, so
 * the order of calls is part of what is tested. The fixture zeroes a shared count of live probes
 * before a test and expects zero again afterwards. Heap probes therefore have to go through an
 * owner, Free or delete, while stack probes end with the test body, before the count is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "vcl/classes/component.h"

namespace {

std::string Utf8(const String& s) { return runtime::ToUtf8(s); }

// Logs its life and the notifications it receives.
class TCompProbe : public TComponent {
  VUV_CLASS(TCompProbe, TComponent)

 public:
  TCompProbe(TComponent* AOwner, String label, std::vector<std::string>* log)
      : TComponent(AOwner), label_(std::move(label)), log_(log) {
    ++live;
    // The base constructor has already run here, so a line logged about this object while it
    // joined its owner could not have used this label.
    Labels()[this] = Utf8(label_);
  }
  ~TCompProbe() override {
    --live;
    // The suffix shows which route led here: Free has set csDestroying by now, while a plain
    // delete reaches this point without it.
    Record("destroy " + Utf8(label_) + (ComponentState().Contains(csDestroying) ? " (destroying)" : ""));
  }

  void BeforeDestruction() override {
    // Logged ahead of the base call, so this line precedes the notifications that the base sends
    // out, as in "before watched", "watcher -watched".
    Record("before " + Utf8(label_));
    TComponent::BeforeDestruction();
  }

  static inline int live = 0;
  // Labels by address, so a notification about a component that is half
  // destroyed can still be logged by name.
  static std::map<const TComponent*, std::string>& Labels() {
    // Entries outlive their components, because the destructor does not erase them. The address
    // serves purely as a key here and is not dereferenced; a new probe at a reused address
    // overwrites the old label.
    static std::map<const TComponent*, std::string> labels;
    return labels;
  }
  // Whether the last component reported removed still was a whole TCompProbe.
  bool removedWasWhole = false;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // The class has to be asked during the call itself, since the component may be gone once the
    // notification returns.
    if (Operation == TOperation::opRemove) removedWasWhole = AComponent->Is<TCompProbe>();
    Record(Utf8(label_) + (Operation == TOperation::opInsert ? " +" : " -") + Labels()[AComponent]);
  }

 private:
  void Record(const std::string& line) {
    // Tests that check results rather than order pass a null log.
    if (log_) log_->push_back(line);
  }
  String label_;
  // Borrowed, not owned: the vector must outlive the probe, since the destructor still writes to
  // it.
  std::vector<std::string>* log_;
};

VUV_REGISTER_CLASS(TCompProbe) {}

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { TCompProbe::live = 0; }
  // A leak leaves the count above zero, and a destructor that ran twice pushes it below.
  void TearDown() override { EXPECT_EQ(TCompProbe::live, 0) << "components leaked or freed twice"; }

  std::vector<std::string> log;
};

TEST_F(ComponentTest, OwnerFreesWhatItOwnsOnceLastFirst) {
  auto* owner = new TCompProbe(nullptr, u"owner", &log);
  auto* a = new TCompProbe(owner, u"a", &log);
  auto* b = new TCompProbe(owner, u"b", &log);
  new TCompProbe(b, u"b1", &log);
  // b1 belongs to b, so the owner counts two. A wrong count ends the test here, before the index
  // lookups below rely on it.
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(0), a);
  EXPECT_EQ(owner->Components(1), b);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(a->GetOwner(), owner);
  EXPECT_EQ(TCompProbe::live, 4);
  log.clear();

  owner->Free();
  EXPECT_EQ(TCompProbe::live, 0);
  // BeforeDestruction reaches the owned components through Free, and every
  // one of them knows it is going away when its destructor runs.
  // The owner's own destructor body runs before the base frees what it owns.
  const std::vector<std::string> expected = {
      "before owner", "destroy owner (destroying)", "before b", "destroy b (destroying)",
      "before b1",    "destroy b1 (destroying)",    "before a", "destroy a (destroying)",
  };
  // No "owner -b" line is expected: once the owner's derived destructor has finished, virtual
  // calls made by the base no longer reach the probe's Notification.
  EXPECT_EQ(log, expected);
}

TEST_F(ComponentTest, ComponentFreedEarlyLeavesItsOwnersList) {
  auto* owner = new TCompProbe(nullptr, u"owner", &log);
  auto* a = new TCompProbe(owner, u"a", &log);
  auto* b = new TCompProbe(owner, u"b", &log);
  auto* c = new TCompProbe(owner, u"c", &log);
  log.clear();

  b->Free();
  // The owner is told last, after the probe's own destructor body, and the list closes up: c moves
  // from index 2 to 1.
  EXPECT_EQ(log, (std::vector<std::string>{"before b", "destroy b (destroying)", "owner -b"}));
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(0), a);
  EXPECT_EQ(owner->Components(1), c);
  EXPECT_EQ(c->ComponentIndex(), 1);

  // A component deleted without Free leaves too.
  delete a;
  // delete skips BeforeDestruction, so leaving the owner's list has to happen in the destructor.
  ASSERT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), c);

  owner->Free();
  EXPECT_EQ(TCompProbe::live, 0);
}

TEST_F(ComponentTest, MovingAComponentToAnotherOwner) {
  TCompProbe first(nullptr, u"first", &log);
  TCompProbe second(nullptr, u"second", &log);
  auto* moved = new TCompProbe(&first, u"moved", &log);
  log.clear();
  // Inserting takes the component out of its old owner first, hence the removal line before the
  // insertion line.
  second.InsertComponent(moved);
  EXPECT_EQ(moved->GetOwner(), &second);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(second.ComponentCount(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"first -moved", "second +moved"}));

  // Removing gives ownership back without freeing, so the test must free the component itself or
  // the live count stays at one.
  second.RemoveComponent(moved);
  EXPECT_EQ(moved->GetOwner(), nullptr);
  EXPECT_EQ(moved->ComponentIndex(), -1);
  moved->Free();
}

TEST_F(ComponentTest, ComponentsIndexOutOfRangeRaisesListError) {
  TCompProbe owner(nullptr, u"owner", nullptr);
  new TCompProbe(&owner, u"a", nullptr);
  // With one component owned, 0 is the sole valid index; both the count itself and -1 are refused.
  EXPECT_THROW(owner.Components(1), EListError);
  EXPECT_THROW(owner.Components(-1), EListError);
  EXPECT_NO_THROW(owner.Components(0));
}

TEST_F(ComponentTest, NamesMustBeIdentifiers) {
  TCompProbe component(nullptr, u"c", nullptr);
  // A valid name goes in first, so that each refusal below can be seen to leave it untouched.
  component.SetName(u"Button_1");
  for (const char16_t* bad : {u"1abc", u"a b", u"a-b", u"a.b", u" a", u"_ok?"}) {
    SCOPED_TRACE(Utf8(bad));
    try {
      // A try block is used instead of EXPECT_THROW because the message is examined too: it has to
      // quote the rejected name.
      component.SetName(bad);
      ADD_FAILURE() << "accepted";
    } catch (const EComponentError& e) {
      EXPECT_NE(e.Message().find(bad), String::npos) << Utf8(e.Message());
    }
    EXPECT_EQ(component.GetName(), u"Button_1");
  }
  for (const char16_t* good : {u"_x", u"a1", u"Z", u"_"}) {
    EXPECT_NO_THROW(component.SetName(good)) << Utf8(good);
    EXPECT_EQ(component.GetName(), good);
  }
  // The empty string is no identifier but is accepted, and makes the component unnamed again.
  component.SetName(u"");
  EXPECT_EQ(component.GetName(), u"");

  // Through the published property the same rule applies.
  EXPECT_THROW(SetPropValue(component, u"Name", Variant(u"9lives")), EComponentError);
  SetPropValue(component, u"Name", Variant(u"Nine"));
  EXPECT_EQ(component.GetName(), u"Nine");
}

TEST_F(ComponentTest, NamesAreUniqueAmongSiblingsIgnoringCase) {
  TCompProbe owner(nullptr, u"owner", nullptr);
  auto* a = new TCompProbe(&owner, u"a", nullptr);
  auto* b = new TCompProbe(&owner, u"b", nullptr);
  a->SetName(u"Button1");
  try {
    // The clash is found despite the different case, and the message quotes the spelling that was
    // asked for, not the sibling's.
    b->SetName(u"BUTTON1");
    ADD_FAILURE() << "duplicate accepted";
  } catch (const EComponentError& e) {
    EXPECT_NE(e.Message().find(u"BUTTON1"), String::npos) << Utf8(e.Message());
  }
  EXPECT_EQ(b->GetName(), u"");
  // Changing the case of one's own name is no clash.
  a->SetName(u"button1");
  // The search for duplicates has to skip the component being renamed, or this would clash with
  // itself.
  EXPECT_EQ(a->GetName(), u"button1");
  // Unnamed siblings never clash; the same name under another owner is fine.
  new TCompProbe(&owner, u"c", nullptr);
  TCompProbe otherOwner(nullptr, u"other", nullptr);
  auto* elsewhere = new TCompProbe(&otherOwner, u"elsewhere", nullptr);
  elsewhere->SetName(u"Button1");

  // Ownership cannot go round in a circle.
  EXPECT_THROW(owner.InsertComponent(&owner), EComponentError);
  // An owner may not be inserted into itself or into something it owns; after the refusal both
  // owner links are unchanged.
  EXPECT_THROW(a->InsertComponent(&owner), EComponentError);
  EXPECT_EQ(owner.GetOwner(), nullptr);
  EXPECT_EQ(a->GetOwner(), &owner);

  // Joining an owner that already has the name is refused; the component
  // stays where it was.
  EXPECT_THROW(owner.InsertComponent(elsewhere), EComponentError);
  // The name check has to come before the component leaves its old owner, otherwise a refusal
  // would leave it with none.
  EXPECT_EQ(elsewhere->GetOwner(), &otherOwner);
  EXPECT_EQ(otherOwner.ComponentCount(), 1);
  EXPECT_EQ(owner.ComponentCount(), 3);
}

TEST_F(ComponentTest, FindComponentIgnoresCaseAndLooksOnlyAtOwnedComponents) {
  TCompProbe owner(nullptr, u"owner", nullptr);
  auto* a = new TCompProbe(&owner, u"a", nullptr);
  auto* b = new TCompProbe(&owner, u"b", nullptr);
  auto* nested = new TCompProbe(b, u"nested", nullptr);
  a->SetName(u"Alpha");
  b->SetName(u"Beta");
  nested->SetName(u"Gamma");
  EXPECT_EQ(owner.FindComponent(u"alpha"), a);
  EXPECT_EQ(owner.FindComponent(u"BETA"), b);
  // Gamma sits two levels down, so it is found through its direct owner but not from the top.
  EXPECT_EQ(owner.FindComponent(u"Gamma"), nullptr);
  EXPECT_EQ(b->FindComponent(u"gamma"), nested);
  EXPECT_EQ(owner.FindComponent(u""), nullptr);
  EXPECT_EQ(owner.FindComponent(u"Alph"), nullptr);
}

TEST_F(ComponentTest, FreeNotificationTellsTheOtherSideOnce) {
  auto* watcher = new TCompProbe(nullptr, u"watcher", &log);
  auto* watched = new TCompProbe(nullptr, u"watched", &log);
  watched->FreeNotification(watcher);
  watched->FreeNotification(watcher);  // asking twice is one request
  log.clear();
  watched->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"before watched", "watcher -watched", "destroy watched (destroying)"}));
  // Told while the freed component is still whole, so its class can be asked.
  EXPECT_TRUE(watcher->removedWasWhole);

  // The link is gone with the freed side: freeing the watcher tells no one.
  log.clear();
  watcher->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"before watcher", "destroy watcher (destroying)"}));

  // The request works both ways, and can be withdrawn.
  auto* x = new TCompProbe(nullptr, u"x", &log);
  auto* y = new TCompProbe(nullptr, u"y", &log);
  auto* z = new TCompProbe(nullptr, u"z", &log);
  x->FreeNotification(y);
  x->FreeNotification(z);
  // Withdrawn from the same side that made the request; z can then go without x hearing of it.
  x->RemoveFreeNotification(z);
  log.clear();
  y->Free();
  z->Free();
  x->Free();
  // The request was made on x, yet x hears when y goes, so the link must be held on both sides.
  // Freeing y also drops it, and x later tells no one.
  EXPECT_EQ(log, (std::vector<std::string>{"before y", "x -y", "destroy y (destroying)", "before z",
                                           "destroy z (destroying)", "before x", "destroy x (destroying)"}));
}

TEST_F(ComponentTest, FreeNotificationAcrossOwnersWhenTheOwnerGoes) {
  TCompProbe keeper(nullptr, u"keeper", &log);
  auto* owner = new TCompProbe(nullptr, u"owner", &log);
  auto* child = new TCompProbe(owner, u"child", &log);
  child->FreeNotification(&keeper);
  log.clear();
  // The child is not freed directly but as part of its owner, and the keeper, which belongs to
  // neither, must still hear of it exactly once.
  owner->Free();
  EXPECT_NE(std::find(log.begin(), log.end(), "keeper -child"), log.end());
  EXPECT_EQ(std::count(log.begin(), log.end(), "keeper -child"), 1);
}

TEST_F(ComponentTest, DesigningStatePropagatesToOwnedComponents) {
  TCompProbe root(nullptr, u"root", nullptr);
  auto* child = new TCompProbe(&root, u"child", nullptr);
  auto* grandchild = new TCompProbe(child, u"grandchild", nullptr);
  EXPECT_FALSE(root.IsDesigning());

  root.SetDesigning(true);
  EXPECT_TRUE(root.IsDesigning());
  EXPECT_TRUE(child->IsDesigning());
  EXPECT_TRUE(grandchild->IsDesigning());
  // A component that joins a designed owner is designed too.
  auto* late = new TCompProbe(&root, u"late", nullptr);
  EXPECT_TRUE(late->IsDesigning());
  EXPECT_TRUE(late->ComponentState().Contains(csDesigning));

  // The second argument limits the change to the root itself, leaving the components below as they
  // were.
  root.SetDesigning(false, false);
  EXPECT_FALSE(root.IsDesigning());
  EXPECT_TRUE(child->IsDesigning());
  // The root is already off, yet the call must still descend; returning early on an unchanged flag
  // would leave the children designing.
  root.SetDesigning(false);
  EXPECT_FALSE(child->IsDesigning());
  EXPECT_FALSE(grandchild->IsDesigning());
  EXPECT_FALSE(late->IsDesigning());
}

TEST_F(ComponentTest, FreeRunsBeforeDestructionButDeleteDoesNot) {
  auto* freed = new TCompProbe(nullptr, u"freed", &log);
  freed->Free();
  auto* deleted = new TCompProbe(nullptr, u"deleted", &log);
  delete deleted;
  // The log needs no clearing first, because a probe without an owner logs nothing when it is
  // created.
  EXPECT_EQ(log, (std::vector<std::string>{"before freed", "destroy freed (destroying)", "destroy deleted"}));

  TCompProbe* viaNil = new TCompProbe(nullptr, u"nil", &log);
  FreeAndNil(viaNil);
  EXPECT_EQ(viaNil, nullptr);
  // The first call set the pointer to null, which makes the second one harmless, and the last log
  // line stays the same.
  FreeAndNil(viaNil);  // nothing left to free
  EXPECT_EQ(log.back(), "destroy nil (destroying)");
}

TEST_F(ComponentTest, LoadingStateAndLoaded) {
  TCompProbe component(nullptr, u"c", nullptr);
  // One switch drives both flags, csLoading and csReading, in either direction.
  component.SetLoading(true);
  EXPECT_TRUE(component.ComponentState().Contains(csLoading));
  EXPECT_TRUE(component.ComponentState().Contains(csReading));
  component.SetLoading(false);
  EXPECT_FALSE(component.ComponentState().Contains(csLoading));
  EXPECT_FALSE(component.ComponentState().Contains(csReading));
}

}  // namespace
