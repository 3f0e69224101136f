/*
 * Pins down the browser contract and the fake back end other tests can stand on. The first part
 * covers the interfaces themselves: their ancestry at compile time, their identifiers, which ones
 * an object answers when queried, and that every route to IUnknown gives one pointer. The second
 * part drives the fake through those interfaces and reads its call log, its State and its script
 * queue. The fakes are reference counted: a ComPtr keeps each alive, and the raw pointer beside it
 * is only for looking inside.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "browser/contract/contract.h"
#include "tests/support/fake_back_end.h"

namespace {

// Compares the ancestor an interface names as Inherited, so deriving one browser interface from
// another stops the build instead of failing at run time.
template <class I>
constexpr bool DerivesInterfaceDirectly = std::is_same_v<typename I::Inherited, IInterface>;
static_assert(DerivesInterfaceDirectly<IVuvCustomWebBrowser> && DerivesInterfaceDirectly<IVuvCustomWebBrowserEx> &&
              DerivesInterfaceDirectly<IVuvCustomWebBrowserInfo> &&
              DerivesInterfaceDirectly<IVuvCustomWebBrowserSettings> &&
              DerivesInterfaceDirectly<IVuvCustomWebBrowserCookies> &&
              DerivesInterfaceDirectly<IVuvCustomWebBrowserEdge> &&
              DerivesInterfaceDirectly<IVuvCustomWebBrowserContextMenu> &&
              DerivesInterfaceDirectly<IVuvCustomWebBrowserPrint> &&
              DerivesInterfaceDirectly<IVuvCustomWebBrowserVirtualHosting> &&
              DerivesInterfaceDirectly<IVuvWebBrowserService>);

// The identifiers are written out a second time as text, so an accidental change to a single digit
// of an IID shows up here.
TEST(Contract, IdentitiesAreTheCanonicalTextOfEachInterface) {
  struct Case {
    GUID iid;
    const char16_t* text;
  };
  const Case cases[] = {
      {IVuvCustomWebBrowser::IID, u"{8CE780C0-D22F-4063-993B-CFB0DD7D1351}"},
      {IVuvCustomWebBrowserEx::IID, u"{8620B994-4E90-4A43-82A6-62BD445E76F5}"},
      {IVuvCustomWebBrowserInfo::IID, u"{A89FBC24-BA7C-486C-8D49-1C8F6D60418D}"},
      {IVuvCustomWebBrowserSettings::IID, u"{86DF94BF-9310-4291-B22A-2E791A797E29}"},
      {IVuvCustomWebBrowserCookies::IID, u"{6B92ADFC-FD76-4708-B8AB-60904123449E}"},
      {IVuvCustomWebBrowserEdge::IID, u"{CCFBAF21-A278-40DC-AD61-51A70D58EAE4}"},
      {IVuvCustomWebBrowserContextMenu::IID, u"{45D26565-5CB6-4343-80F0-2E31991C13E1}"},
      {IVuvCustomWebBrowserPrint::IID, u"{8C4A1B85-CC31-4A4D-9334-6D76DBAC569C}"},
      {IVuvCustomWebBrowserVirtualHosting::IID, u"{4D6BD1AE-33BA-42CD-A792-442C10F9F6CF}"},
      {IVuvWebBrowserService::IID, u"{94C7BF89-2B0A-40DF-8C24-B393CEB91389}"},
  };
  for (const Case& c : cases) EXPECT_EQ(GUIDToString(c.iid), c.text);
}

// Each optional interface, queried through the main one, must be the same
// object's own implementation of it.
template <class I>
void ExpectAnswersAs(const ComPtr<IVuvCustomWebBrowser>& AMain, FakeBackEnd* AFake, bool AExpected) {
  SCOPED_TRACE(runtime::ToUtf8(GUIDToString(I::IID)));
  ComPtr<I> found = AMain.As<I>();
  EXPECT_EQ(static_cast<bool>(found), AExpected);
  if (found) {
    // The cast moves to the part of the fake that implements this interface, so equal pointers
    // prove that the fake answered itself and not through a helper object.
    EXPECT_EQ(found.Get(), static_cast<I*>(AFake));
    // The way back must lead to the same main interface. The template keyword is needed because
    // the type of found depends on I.
    EXPECT_EQ(found.template As<IVuvCustomWebBrowser>(), AMain);
  }
}

TEST(Contract, BackEndAnswersTheOptionalInterfacesItWasGivenAndNoOthers) {
  // None, one, several and all, so that an interface answered by mistake shows as well as one that
  // is missing.
  const FakeInterfaces sets[] = {
      kNoFakeInterfaces,
      FakeInterfaces{FakeInterface::Info},
      FakeInterfaces{FakeInterface::Print, FakeInterface::Cookies, FakeInterface::VirtualHosting},
      kAllFakeInterfaces,
  };
  for (FakeInterfaces set : sets) {
    SCOPED_TRACE(set.Mask());
    auto* fake = new FakeBackEnd(nullptr, set);
    ComPtr<IVuvCustomWebBrowser> main(fake);
    ExpectAnswersAs<IVuvCustomWebBrowserEx>(main, fake, set.Contains(FakeInterface::Ex));
    ExpectAnswersAs<IVuvCustomWebBrowserInfo>(main, fake, set.Contains(FakeInterface::Info));
    ExpectAnswersAs<IVuvCustomWebBrowserSettings>(main, fake, set.Contains(FakeInterface::Settings));
    ExpectAnswersAs<IVuvCustomWebBrowserCookies>(main, fake, set.Contains(FakeInterface::Cookies));
    ExpectAnswersAs<IVuvCustomWebBrowserEdge>(main, fake, set.Contains(FakeInterface::Edge));
    ExpectAnswersAs<IVuvCustomWebBrowserContextMenu>(main, fake, set.Contains(FakeInterface::ContextMenu));
    ExpectAnswersAs<IVuvCustomWebBrowserPrint>(main, fake, set.Contains(FakeInterface::Print));
    ExpectAnswersAs<IVuvCustomWebBrowserVirtualHosting>(main, fake, set.Contains(FakeInterface::VirtualHosting));
    // Not one of the optional interfaces: it must stay unanswered even when the fake was given all
    // of them.
    EXPECT_FALSE(main.As<IVuvWebBrowserService>());
    // Every query's reference has been given back.
    EXPECT_EQ(fake->RefCount(), 1u);
  }
}

TEST(Contract, IdentityIsTheFirstListedInterfaceFromEveryInterface) {
  auto* fake = new FakeBackEnd(nullptr, kAllFakeInterfaces);
  ComPtr<IVuvCustomWebBrowser> main(fake);
  // The object can be seen as IUnknown through several interfaces, so the inner cast picks the one
  // whose pointer counts as the identity.
  IUnknown* identity = static_cast<IUnknown*>(static_cast<IVuvCustomWebBrowserVirtualHosting*>(fake));
  // Under COM rules, asking for IUnknown gives the same pointer whichever interface is asked,
  // which is what makes comparing two objects by pointer valid.
  const std::vector<ComPtr<IUnknown>> viaEach = {
      main.As<IUnknown>(),
      main.As<IVuvCustomWebBrowserEx>().As<IUnknown>(),
      main.As<IVuvCustomWebBrowserInfo>().As<IUnknown>(),
      main.As<IVuvCustomWebBrowserPrint>().As<IUnknown>(),
      main.As<IVuvCustomWebBrowserContextMenu>().As<IUnknown>(),
  };
  for (const auto& unknown : viaEach) EXPECT_EQ(unknown.Get(), identity);
}

TEST(FakeBackEnd, RecordsEveryCallWithItsArgumentsAndKeepsOverloadsApart) {
  TVuvWebBrowserPrintSettings settings;
  settings.HeaderTitle = u"Report";
  TVuvWebBrowserCookie cookie;
  cookie.Name = u"id";
  cookie.Domain = u"a.test";
  cookie.Path = u"/";
  auto* fake = new FakeBackEnd(nullptr, kAllFakeInterfaces);
  ComPtr<IVuvCustomWebBrowser> main(fake);

  main->Navigate(u"http://a.test/");
  main->Navigate();
  main->SetEnableAcceleratorKeys(false);
  main->AddBridge(u"bridge", nullptr);
  main.As<IVuvCustomWebBrowserPrint>()->Print();
  main.As<IVuvCustomWebBrowserPrint>()->Print(settings);
  main.As<IVuvCustomWebBrowserPrint>()->PrintToPDF(u"/tmp/a.pdf");
  main.As<IVuvCustomWebBrowserCookies>()->AddCookie(cookie);
  main.As<IVuvCustomWebBrowserEx>()->NavigateWithData(u"http://a.test/", u"POST", u"x=1", nullptr);
  // The typed null selects the overload that takes a stream, where the call before it passes text.
  main.As<IVuvCustomWebBrowserEx>()->NavigateWithData(u"http://a.test/", u"PUT", static_cast<TStream*>(nullptr),
                                                      nullptr);
  main.As<IVuvCustomWebBrowserVirtualHosting>()->SetVirtualHostNameToFolderMapping(
      u"app.test", u"/srv/app", static_cast<TVuvWebBrowserHostResourceAccessKind>(2));
  main->ExecuteJavaScript(u"1+1", nullptr, nullptr);

  // ElementsAre wants exactly these twelve entries in this order, so the interface queries made
  // along the way must not be logged. A null object is written as nil and a missing callback as
  // empty.
  EXPECT_THAT(fake->CallTexts(),
              ::testing::ElementsAre(u"Navigate(http://a.test/)", u"Navigate()", u"SetEnableAcceleratorKeys(false)",
                                     u"AddBridge(bridge, nil)", u"Print()", u"Print(settings)",
                                     u"PrintToPDF(/tmp/a.pdf)", u"AddCookie(id, a.test, /)",
                                     u"NavigateWithData(http://a.test/, POST, x=1, nil)",
                                     u"NavigateWithData(http://a.test/, PUT, nil, nil)",
                                     u"SetVirtualHostNameToFolderMapping(app.test, /srv/app, 2)",
                                     u"ExecuteJavaScript(1+1, empty, empty)"));
  // Counting goes by name alone, so the calls with and without an address add up to 2.
  EXPECT_EQ(fake->CallCount(u"Navigate"), 2);
  // The log says only "settings", so the values that were passed are checked through the stored
  // copy.
  ASSERT_TRUE(fake->State.LastPrintSettings);
  EXPECT_EQ(fake->State.LastPrintSettings->HeaderTitle, u"Report");
}

TEST(FakeBackEnd, QueriesAnswerTheStateThatSettersAndTestsWrite) {
  auto* fake = new FakeBackEnd(nullptr, kAllFakeInterfaces);
  ComPtr<IVuvCustomWebBrowser> main(fake);
  main->SetURL(u"http://stored.test/");
  main->SetEnableContextMenu(true);
  main.As<IVuvCustomWebBrowserSettings>()->SetAllowExternalDrop(true);
  fake->State.DocumentTitle = u"Title";
  fake->State.CanGoBack = true;
  auto* instance = new FakeBackEnd(nullptr, kNoFakeInterfaces);
  // The ComPtr in State holds the second fake, so it needs no other owner.
  fake->State.WebBrowserInstance = ComPtr<IInterface>(static_cast<IVuvCustomWebBrowser*>(instance));

  EXPECT_EQ(main->GetURL(), u"http://stored.test/");
  EXPECT_TRUE(main->GetEnableContextMenu());
  EXPECT_TRUE(main.As<IVuvCustomWebBrowserSettings>()->GetAllowExternalDrop());
  EXPECT_EQ(main.As<IVuvCustomWebBrowserInfo>()->GetDocumentTitle(), u"Title");
  EXPECT_TRUE(main->CanGoBack());
  // Nothing set this one, so it shows the default and that it is separate from CanGoBack.
  EXPECT_FALSE(main->CanGoForward());
  ComPtr<IInterface> out;
  main->GetWebBrowserInstance(out);
  EXPECT_EQ(out, fake->State.WebBrowserInstance);
  ASSERT_NE(fake->LastCall(), nullptr);
  // Queries are logged like other calls, while reading State directly is not, so the last entry is
  // still this query.
  EXPECT_EQ(fake->LastCall()->Text(), u"GetWebBrowserInstance()");
}

TEST(FakeBackEnd, CompletesScriptsOldestFirstWithTheResultBeforeTheCallback) {
  auto* fake = new FakeBackEnd(nullptr, kNoFakeInterfaces);
  ComPtr<IVuvCustomWebBrowser> main(fake);
  std::vector<String> seen;
  TObject* callbackSender = nullptr;
  main->ExecuteJavaScript(
      u"'abc'", [&](const String& AValue) { seen.push_back(u"first " + AValue); },
      [&](TObject* Sender) {
        seen.push_back(u"callback");
        callbackSender = Sender;
        // As a script queue does: the next one is handed in from the callback.
        main->ExecuteJavaScript(u"third", nullptr, nullptr);
      });
  main->ExecuteJavaScript(u"second", [&](const String& AValue) { seen.push_back(u"second " + AValue); }, nullptr);
  // Handing in a script runs nothing: both wait until the test completes them.
  ASSERT_EQ(fake->PendingScriptCount(), 2);

  EXPECT_TRUE(fake->CompleteNextScript(u"\"abc\""));
  EXPECT_THAT(seen, ::testing::ElementsAre(u"first \"abc\"", u"callback"));
  EXPECT_EQ(callbackSender, static_cast<TObject*>(fake));
  // One script was taken off and the callback added another, so 2 - 1 + 1 leaves two. The new one
  // joins behind "second" and is not run from inside the callback.
  ASSERT_EQ(fake->PendingScriptCount(), 2);
  EXPECT_EQ(fake->PendingScript(0).Script, u"second");
  EXPECT_EQ(fake->PendingScript(1).Script, u"third");

  EXPECT_TRUE(fake->CompleteNextScript(u"2"));
  EXPECT_TRUE(fake->CompleteNextScript(u"null"));  // nothing to call: no harm
  EXPECT_THAT(seen, ::testing::ElementsAre(u"first \"abc\"", u"callback", u"second 2"));
  // With the queue empty there is nothing to complete, and false says so.
  EXPECT_FALSE(fake->CompleteNextScript(u"late"));
}

}  // namespace
