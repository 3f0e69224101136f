// The fake built as the loader library, loaded by path as a host loads the
// real one: its exports, its engine reached through VuvFakeEngineInstance,
// and the variant that lacks the environment export.

#include <optional>

#include <gtest/gtest.h>

#include "engine/public/loader.h"
#include "runtime/system/library.h"
#include "tests/support/fake_engine/engine.h"
#include "engine/support/make_handler.h"
#include "tests/unit/fake_engine/fake_engine_test_support.h"

namespace fake_engine {
namespace {

using ::PumpPending;
using testing::PumpUntil;
using testing::Take;

// Loads the fake as a shared library and uses it purely through its exported functions. Library
// owns the module handle: it loads in the constructor, and its destructor pumps pending messages
// and then unloads. The first test goes from the exports to an environment, from there to a
// controller, and then steers the library's own engine; the other two check which names can be
// looked up. Interface pointers obtained from the library must be released before the Library
// object goes, because their code lives in the module.
class Library {
 public:
  // A failed load leaves module_ null and does not throw, so tests check get() before they look up
  // exports.
  explicit Library(const char* path) : module_(LoadLibraryW(runtime::FromUtf8(path).c_str())) {}
  ~Library() {
    // Tasks from the library's code must run before its code goes.
    PumpPending();
    if (module_) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

TEST(FakeLoaderLibrary, CreatesEnvironmentsAndControllersThroughItsExports) {
  // Declared before the interface pointers, so it is destroyed after them: environment and
  // controller are released while the library's code is still loaded.
  Library library(VUV_FAKE_LOADER_PATH);
  ASSERT_NE(library.get(), nullptr) << runtime::ToUtf8(runtime::LastLoadError());
  auto version = runtime::GetProcAddressAs<GetAvailableCoreWebView2BrowserVersionStringFunc>(
      library.get(), kGetAvailableCoreWebView2BrowserVersionStringExport);
  auto create = runtime::GetProcAddressAs<CreateCoreWebView2EnvironmentWithOptionsFunc>(
      library.get(), kCreateCoreWebView2EnvironmentWithOptionsExport);
  auto instance = runtime::GetProcAddressAs<FakeEngineInstanceFunc>(library.get(), kFakeEngineInstanceExport);
  ASSERT_TRUE(version && create && instance);

  LPWSTR text = nullptr;
  ASSERT_EQ(version(nullptr, &text), S_OK);
  EXPECT_EQ(Take(text), kDefaultBrowserVersion);

  std::optional<HRESULT> result;
  ComPtr<ICoreWebView2Environment> environment;
  ASSERT_EQ(create(nullptr, u"/tmp/vuv-fake-loader", nullptr,
                   MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                       [&](HRESULT hr, ICoreWebView2Environment* created) {
                         result = hr;
                         environment = created;
                       })
                       .Get()),
            S_OK);
  // The call only starts the work; the result arrives later from the message loop.
  EXPECT_FALSE(result);
  ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
  ASSERT_EQ(*result, S_OK);

  ComPtr<ICoreWebView2Controller> controller;
  ASSERT_EQ(environment->CreateCoreWebView2Controller(
                0, MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                       [&](HRESULT, ICoreWebView2Controller* created) { controller = created; })
                       .Get()),
            S_OK);
  // The handler ignores its HRESULT, so a failed creation shows up here as a timeout.
  ASSERT_TRUE(PumpUntil([&] { return static_cast<bool>(controller); }));

  // The library's own engine saw it all and takes orders.
  Engine* engine = instance();
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(engine, Engine::Current()) << "the library has its own engine";
  EXPECT_EQ(engine->CallCount("CreateCoreWebView2EnvironmentWithOptions"), 1u);
  // The downcast holds because this controller was made by the fake. Equal pointers show that the
  // engine reached through the export is the one that served the calls above.
  EXPECT_EQ(engine->LastController().Get(), static_cast<Controller*>(controller.Get()));
  // The failure is set in the library's engine and comes back through the plain interface, which
  // shows that both sides share one state.
  engine->FailCall("ICoreWebView2Controller::put_IsVisible", E_ACCESSDENIED, FailTimes::Once);
  EXPECT_EQ(controller->put_IsVisible(FALSE), E_ACCESSDENIED);
  controller->Close();
  engine->ClearCalls();
}

TEST(FakeLoaderLibrary, TheVariantWithoutEnvironmentExportsOnlyTheVersion) {
  Library library(VUV_FAKE_LOADER_NO_ENVIRONMENT_PATH);
  ASSERT_NE(library.get(), nullptr) << runtime::ToUtf8(runtime::LastLoadError());
  // The plain GetProcAddress is enough here, as the result is compared with null and never called.
  EXPECT_EQ(GetProcAddress(library.get(), kCreateCoreWebView2EnvironmentWithOptionsExport), nullptr);
  EXPECT_EQ(GetProcAddress(library.get(), kFakeEngineInstanceExport), nullptr);
  auto version = runtime::GetProcAddressAs<GetAvailableCoreWebView2BrowserVersionStringFunc>(
      library.get(), kGetAvailableCoreWebView2BrowserVersionStringExport);
  ASSERT_NE(version, nullptr);
  LPWSTR text = nullptr;
  ASSERT_EQ(version(nullptr, &text), S_OK);
  EXPECT_EQ(Take(text), kDefaultBrowserVersion);
}

// The name looked up is the mangled form of Engine::Current(), which exists inside the library but
// must not be exported.
TEST(FakeLoaderLibrary, ExportsNothingElse) {
  Library library(VUV_FAKE_LOADER_PATH);
  // Without a loaded module the null lookup below would prove nothing.
  ASSERT_NE(library.get(), nullptr);
  // Internal names stay hidden, so two copies of the fake never mix.
  EXPECT_EQ(GetProcAddress(library.get(), "_ZN11fake_engine6Engine7CurrentEv"), nullptr);
}

}  // namespace
}  // namespace fake_engine
