/*
 * Checks who keeps a browser back end alive: the factory service lists each one it creates and
 * holds a reference beside the control's own. Giving a back end back removes it from the list, and
 * it is freed once both sides have let go. The tests read reference counts and liveness from a
 * fake factory, including while that factory is being torn down. The last test reaches the factory
 * through the platform registry, as a control would.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "browser/services/platform_services.h"
#include "tests/support/fake_back_end.h"

namespace {

// Stand-ins for controls: the factory and the fake only keep the pointer.
struct ControlSlots {
  // Each slot lends its address as a distinct control pointer. No control lives there, so the
  // pointers may be compared but not dereferenced.
  std::array<int, 4> storage{};
  TVuvCustomWebBrowser* operator[](std::size_t i) {
    return reinterpret_cast<TVuvCustomWebBrowser*>(&storage.at(i));
  }
};

// The returned pointer holds the sole reference, so setting it to null frees the factory at once,
// which the teardown tests rely on.
ComPtr<FakeFactoryService> NewFactory() { return ComPtr<FakeFactoryService>(new FakeFactoryService); }

TEST(FactoryService, ListsEachBackEndItCreatesAndDropsExactlyTheOneGivenBack) {
  ControlSlots controls;
  auto factory = NewFactory();
  std::vector<ComPtr<IVuvCustomWebBrowser>> controlSide;
  for (std::size_t i = 0; i < 3; ++i) controlSide.push_back(factory->CreateWebBrowser(controls[i]));

  const TVuvWebBrowserList& list = factory->WebBrowsers();
  ASSERT_EQ(list.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.Items(i), controlSide[static_cast<std::size_t>(i)]);
    EXPECT_EQ(factory->Created(i)->Control(), controls[static_cast<std::size_t>(i)]);
    EXPECT_EQ(factory->Created(i)->RefCount(), 2u);  // the control's and the service's
  }

  // Taking out the middle one shows that the right entry goes and that the third moves up to index
  // 1. Created() still counts by order of creation, so its indexes do not shift.
  factory->DestroyWebBrowser(controlSide[1]);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0), controlSide[0]);
  EXPECT_EQ(list.Items(1), controlSide[2]);
  EXPECT_EQ(factory->Created(1)->RefCount(), 1u);
  EXPECT_EQ(factory->Created(0)->RefCount(), 2u);
  EXPECT_EQ(factory->Created(2)->RefCount(), 2u);
  EXPECT_TRUE(factory->Created(1)->Calls().empty());  // the back end is not told

  controlSide[1] = nullptr;
  EXPECT_FALSE(factory->IsAlive(1));
  // A freed back end answers null under its old number, and the others keep theirs.
  EXPECT_EQ(factory->Created(1), nullptr);
  EXPECT_TRUE(factory->IsAlive(0));
  EXPECT_TRUE(factory->IsAlive(2));
}

TEST(FactoryService, BackEndGoesOnlyWhenControlAndServiceBothLetGo) {
  ControlSlots controls;
  auto factory = NewFactory();
  ComPtr<IVuvCustomWebBrowser> keptByControl = factory->CreateWebBrowser(controls[0]);
  ComPtr<IVuvCustomWebBrowser> droppedByControl = factory->CreateWebBrowser(controls[1]);

  droppedByControl = nullptr;  // the service still holds it
  EXPECT_TRUE(factory->IsAlive(1));
  EXPECT_EQ(factory->Created(1)->RefCount(), 1u);

  factory = nullptr;  // the service goes and with it its references
  ASSERT_FALSE(keptByControl == nullptr);
  auto* kept = static_cast<FakeBackEnd*>(keptByControl.Get());
  // Taken while the back end still lives. Afterwards the factory is gone and the raw pointer
  // dangles, so this token is the one way left to see that it was freed.
  const std::weak_ptr<void> keptAlive = kept->AliveToken();
  EXPECT_EQ(kept->RefCount(), 1u);
  keptByControl = nullptr;
  EXPECT_TRUE(keptAlive.expired());
}

TEST(FactoryService, IgnoresWhatItDoesNotHold) {
  ControlSlots controls;
  auto factory = NewFactory();
  auto otherFactory = NewFactory();
  ComPtr<IVuvCustomWebBrowser> mine = factory->CreateWebBrowser(controls[0]);
  ComPtr<IVuvCustomWebBrowser> givenBack = factory->CreateWebBrowser(controls[1]);
  ComPtr<IVuvCustomWebBrowser> foreign = otherFactory->CreateWebBrowser(controls[2]);
  factory->DestroyWebBrowser(givenBack);

  // Null, a back end from another factory, and one that was already given back.
  const ComPtr<IVuvCustomWebBrowser> cases[] = {nullptr, foreign, givenBack};
  // Read after the array above has taken its own copy, so that extra reference is in both readings
  // and cancels out.
  const ULONG foreignRefs = otherFactory->Created(0)->RefCount();
  for (const auto& backEnd : cases) {
    factory->DestroyWebBrowser(backEnd);
    EXPECT_EQ(factory->WebBrowsers().Count(), 1);
    EXPECT_EQ(factory->WebBrowsers().Items(0), mine);
  }
  EXPECT_EQ(otherFactory->Created(0)->RefCount(), foreignRefs);
  EXPECT_EQ(otherFactory->WebBrowsers().Count(), 1);
}

TEST(FactoryService, CreationThatYieldsNothingListsNothing) {
  ControlSlots controls;
  auto factory = NewFactory();
  factory->SetCreateNothing(true);
  EXPECT_FALSE(factory->CreateWebBrowser(controls[0]));
  EXPECT_EQ(factory->WebBrowsers().Count(), 0);
}

TEST(FactoryService, BackEndFreedWithTheFactoryFindsNoListToChange) {
  ControlSlots controls;
  auto factory = NewFactory();
  // A raw pointer on purpose: a counted one would keep the factory alive and the teardown would
  // not start.
  IVuvWebBrowserService* service = factory.Get();
  // The returned reference is dropped at the end of this statement, leaving the list's reference
  // as the last one.
  factory->CreateWebBrowser(controls[0]);  // held by the factory only
  ComPtr<IVuvCustomWebBrowser> survivor = factory->CreateWebBrowser(controls[1]);
  FakeBackEnd* serviceOnly = factory->Created(0);
  FakeBackEnd* shared = factory->Created(1);
  // Freed during the factory's teardown, it hands back a back end that is
  // still in the list being freed.
  bool ran = false;
  serviceOnly->OnDestroy = [service, shared, &ran] {
    service->DestroyWebBrowser(shared);
    ran = true;
  };

  // Freeing the list frees the first back end, whose callback calls back into the service. The
  // shared one starts with two references, so a second release here would free it while survivor
  // still points to it.
  factory = nullptr;
  EXPECT_TRUE(ran);
  EXPECT_EQ(shared->RefCount(), 1u);  // only the control's; the service's went with its list
}

TEST(FactoryService, ControlFindsTheRegisteredFactoryThroughTheRegistry) {
  ControlSlots controls;
  ScopedFakeService outer;
  {
    // Takes over the same identity while it lives, and offers Info as its optional interface,
    // which is why the Print query below comes back empty.
    ScopedFakeService inner(FakeInterfaces{FakeInterface::Info});
    TVuvWebBrowserPlatformServices* registry = TVuvWebBrowserPlatformServices::Current();
    ASSERT_NE(registry, nullptr);
    ComPtr<IInterface> found;
    ASSERT_TRUE(registry->SupportsPlatformService(IVuvWebBrowserService::IID, found));
    auto service = found.As<IVuvWebBrowserService>();
    ASSERT_EQ(service, inner.Service());

    ComPtr<IVuvCustomWebBrowser> backEnd = service->CreateWebBrowser(controls[0]);
    ASSERT_EQ(inner.Factory().CreatedCount(), 1);
    EXPECT_EQ(inner.Factory().Created(0)->Control(), controls[0]);
    EXPECT_TRUE(backEnd.As<IVuvCustomWebBrowserInfo>());
    EXPECT_FALSE(backEnd.As<IVuvCustomWebBrowserPrint>());
    service->DeleteCookies();
    EXPECT_EQ(inner.Factory().DeleteCookiesCount(), 1);
    // The list lets go although backEnd still holds the object.
    service->DestroyWebBrowser(backEnd);
    EXPECT_EQ(inner.Factory().WebBrowsers().Count(), 0);
  }
  // The service registered before the inner one is back.
  EXPECT_EQ(TVuvWebBrowserPlatformServices::Current()->GetPlatformService<IVuvWebBrowserService>(),
            outer.Service());
}

}  // namespace
