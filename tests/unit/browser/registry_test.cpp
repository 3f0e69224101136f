/*
 * Checks the registry that maps an interface identity to a service, the list of entries beneath
 * it, and the process-wide instance. A service is queried for its identity when it is added and
 * again when it is handed out, so the tests use one whose answer can be withdrawn. Reference
 * counts show whether an entry holds a service. Callbacks run from a service's destructor check
 * that the registry and the list stay usable while an entry is being freed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "browser/services/platform_services.h"

namespace {

// Carries a tag so that a test can tell which of several services it was handed.
struct ITestService : IInterface {
  static constexpr GUID IID = "{5A1D3C2B-7E4F-4A10-9B21-0C3D4E5F6A01}"_guid;
  using Inherited = IInterface;
  virtual int Tag() = 0;
};

// A second identity on the same object. It brings its own IInterface base, so the two interfaces
// of one service have different IInterface addresses.
struct IOtherService : IInterface {
  static constexpr GUID IID = "{5A1D3C2B-7E4F-4A10-9B21-0C3D4E5F6A02}"_guid;
  using Inherited = IInterface;
};

// A service whose answer for its own identity can be withdrawn after it was
// registered, and that can act while it is being freed.
class TestService : public runtime::ComImplements<TInterfacedObject, ITestService, IOtherService> {
 public:
  explicit TestService(int ATag) : tag_(ATag) {}
  // The callback runs while the service's members still exist. Tests use it to call back into the
  // registry at the moment of release.
  ~TestService() override {
    if (OnDestroy) OnDestroy();
  }

  HRESULT QueryInterface(const GUID& iid, void** object) override {
    // Refuses ITestService alone, so IOtherService is still answered. A null output pointer is
    // left to the base class.
    if (!Answers && object != nullptr && iid == ITestService::IID) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return ComImplements::QueryInterface(iid, object);
  }
  int Tag() override { return tag_; }

  // Read on each query, so a change takes effect even after registration.
  bool Answers = true;
  std::function<void()> OnDestroy;

 private:
  int tag_;
};

// A service that offers only ITestService.
class TestOnlyService : public runtime::ComImplements<TInterfacedObject, ITestService> {
 public:
  int Tag() override { return 0; }
};

ComPtr<TestService> NewService(int ATag) { return ComPtr<TestService>(new TestService(ATag)); }

// The service has two IInterface bases, so a direct conversion would be ambiguous. Going through
// ITestService picks one, and the lookup tests depend on which.
ComPtr<IInterface> AsInterface(const ComPtr<TestService>& AService) {
  return ComPtr<IInterface>(static_cast<ITestService*>(AService.Get()));
}

// The text form under which ITestService is filed, for the tests that work on the list itself.
const String kTestKey = GUIDToString(ITestService::IID);

TEST(PlatformServices, FirstRegistrationWinsAndTheLoserIsNotHeld) {
  TVuvWebBrowserPlatformServices registry;
  auto first = NewService(1);
  auto second = NewService(2);
  registry.AddPlatformService(ITestService::IID, AsInterface(first));
  // A second service for a taken identity is dropped without an error and does not replace the
  // first.
  registry.AddPlatformService(ITestService::IID, AsInterface(second));

  EXPECT_EQ(registry.Count(), 1);
  ASSERT_TRUE(registry.GetPlatformService<ITestService>());
  EXPECT_EQ(registry.GetPlatformService<ITestService>()->Tag(), 1);
  EXPECT_EQ(first->RefCount(), 2u);   // ours and the entry's
  EXPECT_EQ(second->RefCount(), 1u);  // ours only
}

TEST(PlatformServices, ServiceThatDoesNotAnswerItsIdentityIsNotAdded) {
  TVuvWebBrowserPlatformServices registry;
  ComPtr<TestOnlyService> onlyTest(new TestOnlyService);
  auto withdrawn = NewService(1);
  // Must come before the registration below, because adding is when the service is asked for its
  // identity.
  withdrawn->Answers = false;

  // This service has a single IInterface base, so no cast is needed, and it does not implement the
  // identity it is offered under.
  registry.AddPlatformService(IOtherService::IID, ComPtr<IInterface>(onlyTest.Get()));
  registry.AddPlatformService(ITestService::IID, AsInterface(withdrawn));
  registry.AddPlatformService(ITestService::IID, nullptr);

  EXPECT_EQ(registry.Count(), 0);
  EXPECT_FALSE(registry.SupportsPlatformService(IOtherService::IID));
  EXPECT_FALSE(registry.SupportsPlatformService(ITestService::IID));
  // The query made while adding must leave no reference behind on a rejected service.
  EXPECT_EQ(onlyTest->RefCount(), 1u);
  EXPECT_EQ(withdrawn->RefCount(), 1u);
}

TEST(PlatformServices, LookupAnswersTheServiceQueriedForTheIdentityAsked) {
  // Registered through its first interface, found through the other: the
  // answer must be the queried interface, not the stored pointer.
  TVuvWebBrowserPlatformServices registry;
  auto service = NewService(7);
  // The pointer passed in is the ITestService one although the identity is the other, so handing
  // back the stored pointer would fail the address check below.
  registry.AddPlatformService(IOtherService::IID, AsInterface(service));
  registry.AddPlatformService(ITestService::IID, AsInterface(service));
  EXPECT_EQ(registry.Count(), 2);

  ComPtr<IInterface> found = registry.GetPlatformService(IOtherService::IID);
  // Both addresses belong to one object, so this compares the exact base pointer and not just
  // which service was found.
  EXPECT_EQ(found.Get(), static_cast<IInterface*>(static_cast<IOtherService*>(service.Get())));
  ComPtr<IInterface> out;
  EXPECT_TRUE(registry.SupportsPlatformService(ITestService::IID, out));
  EXPECT_EQ(out.Get(), static_cast<IInterface*>(static_cast<ITestService*>(service.Get())));
}

TEST(PlatformServices, RemovingFreesTheEntryAndAnUnknownIdentityChangesNothing) {
  TVuvWebBrowserPlatformServices registry;
  auto service = NewService(1);
  registry.AddPlatformService(ITestService::IID, AsInterface(service));

  // The identity is implemented by the service but was not registered, so nothing may be removed
  // for it.
  registry.RemovePlatformService(IOtherService::IID);
  EXPECT_EQ(registry.Count(), 1);
  EXPECT_TRUE(registry.SupportsPlatformService(ITestService::IID));
  EXPECT_EQ(service->RefCount(), 2u);

  registry.RemovePlatformService(ITestService::IID);
  EXPECT_EQ(registry.Count(), 0);
  EXPECT_FALSE(registry.SupportsPlatformService(ITestService::IID));
  EXPECT_EQ(service->RefCount(), 1u);

  // Removing the same identity twice is allowed and has no effect.
  registry.RemovePlatformService(ITestService::IID);
  EXPECT_EQ(registry.Count(), 0);
}

TEST(PlatformServices, ServiceThatStoppedAnsweringIsStillRegisteredButNotHandedOut) {
  TVuvWebBrowserPlatformServices registry;
  auto service = NewService(1);
  registry.AddPlatformService(ITestService::IID, AsInterface(service));
  service->Answers = false;

  EXPECT_FALSE(registry.GetPlatformService(ITestService::IID));
  EXPECT_FALSE(registry.GetPlatformService<ITestService>());
  // Without an output argument the question is whether an entry exists, and the service is not
  // asked. With one, the service is queried, so the two forms disagree here.
  EXPECT_TRUE(registry.SupportsPlatformService(ITestService::IID));
  // Filled beforehand so that the check below can tell a cleared output from an untouched one.
  ComPtr<IInterface> out = AsInterface(service);
  EXPECT_FALSE(registry.SupportsPlatformService(ITestService::IID, out));
  EXPECT_FALSE(out);
  EXPECT_EQ(registry.Count(), 1);
}

TEST(PlatformServices, UnregisteredIdentityYieldsNullAndFalse) {
  TVuvWebBrowserPlatformServices registry;
  auto service = NewService(1);
  registry.AddPlatformService(ITestService::IID, AsInterface(service));

  ComPtr<IInterface> out = AsInterface(service);
  EXPECT_FALSE(registry.SupportsPlatformService(IOtherService::IID, out));
  EXPECT_FALSE(out);  // cleared, not left as it was
  EXPECT_FALSE(registry.SupportsPlatformService(IOtherService::IID));
  EXPECT_FALSE(registry.GetPlatformService(IOtherService::IID));
  // The typed form takes the identity from the pointer's interface and must clear its output just
  // the same.
  ComPtr<IOtherService> typed(static_cast<IOtherService*>(service.Get()));
  EXPECT_FALSE(registry.SupportsPlatformService(typed));
  EXPECT_FALSE(typed);
}

TEST(PlatformServices, ServiceReleasedWithTheRegistryMayUseTheRegistryWhileItGoes) {
  // Created on the heap so that the test picks the moment it is freed and the callback can still
  // reach it by pointer.
  auto* registry = new TVuvWebBrowserPlatformServices;
  auto leaving = NewService(1);
  auto other = NewService(2);
  registry->AddPlatformService(ITestService::IID, AsInterface(leaving));
  registry->AddPlatformService(IOtherService::IID, AsInterface(other));
  // Starts at a value no count can have, so 0 proves that the callback ran.
  int countSeen = -1;
  leaving->OnDestroy = [&] {
    countSeen = registry->Count();
    // The other entry is already out of reach as well, so this finds nothing. The final count of 1
    // shows that its service was released once, not twice.
    registry->RemovePlatformService(IOtherService::IID);
  };
  leaving = nullptr;  // the entry holds the last reference now

  delete registry;
  EXPECT_EQ(countSeen, 0);  // the registry's list was already out of reach
  EXPECT_EQ(other->RefCount(), 1u);
}

// The list is reached directly here: the registry only ever forms upper-case
// keys, so case and duplicate keys can only be set up below it.

TEST(PlatformServicesList, KeysDifferingOnlyInLetterCaseAreDifferentKeys) {
  const String upper = kTestKey;
  const String lower = runtime::LowerCase(upper);
  // The test is meaningful only if the key contains letters that change when lowered.
  ASSERT_NE(upper, lower);
  auto a = NewService(1);
  auto b = NewService(2);
  TVuvWebBrowserPlatformServicesList list;
  list.Add(std::make_unique<TVuvWebBrowserPlatformServicesService>(upper, AsInterface(a)));

  EXPECT_TRUE(list.ContainsKey(upper));
  EXPECT_FALSE(list.ContainsKey(lower));
  EXPECT_FALSE(list.GetValue(lower));
  // Removal compares exactly too, so the upper-case entry survives.
  list.RemoveByGUID(lower);
  EXPECT_EQ(list.Count(), 1);

  list.Add(std::make_unique<TVuvWebBrowserPlatformServicesService>(lower, AsInterface(b)));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Interfaces(upper), AsInterface(a));
  EXPECT_EQ(list.Interfaces(lower), AsInterface(b));
  list.RemoveByGUID(upper);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->GetGUID(), lower);
}

TEST(PlatformServicesList, DuplicateKeysReadTheFirstEntryAndRemoveTheLast) {
  const String other = GUIDToString(IOtherService::IID);
  auto first = NewService(1);
  auto middle = NewService(2);
  auto last = NewService(3);
  TVuvWebBrowserPlatformServicesList list;
  list.Add(std::make_unique<TVuvWebBrowserPlatformServicesService>(kTestKey, AsInterface(first)));
  list.Add(std::make_unique<TVuvWebBrowserPlatformServicesService>(other, AsInterface(middle)));
  list.Add(std::make_unique<TVuvWebBrowserPlatformServicesService>(kTestKey, AsInterface(last)));

  // Reading searches from the front and removal from the back. With the keys test, other, test,
  // the read gives entry 0 and the removal takes entry 2, leaving the first two in place.
  EXPECT_EQ(list.GetValue(kTestKey), AsInterface(first));
  list.RemoveByGUID(kTestKey);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->GetInterface(), AsInterface(first));
  EXPECT_EQ(list.Items(1)->GetGUID(), other);
  EXPECT_EQ(last->RefCount(), 1u);

  // One match is left, now at index 0, so this time the first service is released.
  list.RemoveByGUID(kTestKey);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->GetGUID(), other);
  EXPECT_EQ(first->RefCount(), 1u);
}

TEST(PlatformServicesList, OwnsItsEntriesAndRejectsIndexesOutOfRange) {
  auto a = NewService(1);
  auto b = NewService(2);
  {
    TVuvWebBrowserPlatformServicesList list;
    list.Add(std::make_unique<TVuvWebBrowserPlatformServicesService>(kTestKey, AsInterface(a)));
    list.Add(std::make_unique<TVuvWebBrowserPlatformServicesService>(u"x", AsInterface(b)));
    EXPECT_EQ(a->RefCount(), 2u);
    EXPECT_THROW(list.Items(-1), EListError);
    // Two entries make 0 and 1 valid, so 2 is the first index past the end.
    EXPECT_THROW(list.Items(2), EListError);
  }
  EXPECT_EQ(a->RefCount(), 1u);
  EXPECT_EQ(b->RefCount(), 1u);
}

TEST(PlatformServicesList, ServiceFreedByARemovalMayChangeTheListItWasIn) {
  TVuvWebBrowserPlatformServicesList list;
  auto leaving = NewService(1);
  auto other = NewService(2);
  list.Add(std::make_unique<TVuvWebBrowserPlatformServicesService>(kTestKey, AsInterface(leaving)));
  list.Add(std::make_unique<TVuvWebBrowserPlatformServicesService>(u"other", AsInterface(other)));
  bool entryGoneFirst = false;
  // Runs inside the outer RemoveByGUID and removes a second entry from the same list. That works
  // because the outer call has already unlinked its own entry before freeing it.
  leaving->OnDestroy = [&] {
    entryGoneFirst = !list.ContainsKey(kTestKey);
    list.RemoveByGUID(u"other");
  };
  // Leaves the entry with the last reference, so the removal below is what destroys the service.
  leaving = nullptr;

  list.RemoveByGUID(kTestKey);
  EXPECT_TRUE(entryGoneFirst);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(other->RefCount(), 1u);
}

// The process-wide instance. Leaves the registry live (and empty) for the
// tests that run after it.
class CurrentPlatformServices : public ::testing::Test {
 protected:
  void SetUp() override {
    // Finalizing first discards whatever instance earlier tests left, so each test starts with an
    // empty registry.
    FinalizePlatformServices();
    InitializePlatformServices();
  }
  // Brings the instance back even if a test ends with it finalized.
  void TearDown() override { InitializePlatformServices(); }
};

TEST_F(CurrentPlatformServices, LivesUntilFinalizedAndIsNotCreatedAgainAfterwards) {
  TVuvWebBrowserPlatformServices* current = TVuvWebBrowserPlatformServices::Current();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(TVuvWebBrowserPlatformServices::Current(), current);

  auto service = NewService(1);
  current->AddPlatformService(ITestService::IID, AsInterface(service));
  bool freed = false;
  // Starts non-null, so a null seen later can only have been written by the callback.
  TVuvWebBrowserPlatformServices* seenWhileFreed = current;
  service->OnDestroy = [&] {
    freed = true;
    seenWhileFreed = TVuvWebBrowserPlatformServices::Current();
  };
  service = nullptr;

  FinalizePlatformServices();
  EXPECT_TRUE(freed);
  EXPECT_EQ(seenWhileFreed, nullptr);  // neither the dying instance nor a new one
  EXPECT_EQ(TVuvWebBrowserPlatformServices::Current(), nullptr);
  // Asked twice because the first call after finalizing could itself have created an instance that
  // only the next call would return.
  EXPECT_EQ(TVuvWebBrowserPlatformServices::Current(), nullptr);

  InitializePlatformServices();
  TVuvWebBrowserPlatformServices* renewed = TVuvWebBrowserPlatformServices::Current();
  ASSERT_NE(renewed, nullptr);
  // Nothing registered before the finalization carries over.
  EXPECT_EQ(renewed->Count(), 0);
}

}  // namespace
