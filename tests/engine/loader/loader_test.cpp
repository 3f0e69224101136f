// The loader library as a host uses it: loaded by path, called through its
// two exports, completions run from the calling thread's message loop.

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/public/webview2.h"
#include "runtime/com/task_memory.h"
#include "runtime/com/unknown.h"
#include "runtime/system/library.h"
#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"
#include "tests/support/pump_messages.h"
#include "tests/support/processes.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// One code stands for several cases: no browser in the folder, one that prints no version, and one
// older than the target version.
constexpr HRESULT kNoBrowser = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
// An upper limit, not a delay: the pump stops as soon as its condition holds.
constexpr auto kCreateTimeout = 20s;


// Runs this thread's messages until `done` holds or the timeout passes.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return PumpMessagesUntil(done, timeout);
}

// The kernel gives the arguments separated by NUL bytes. For "a\0b\0" the loop takes "a", then
// "b", and then start equals the size of 4, so the closing NUL adds no empty argument; an empty
// argument between two others is kept.
std::vector<std::string> CommandLine(pid_t pid) {
  const std::string all = ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\0', start);
    // Without a further NUL, end is npos and the count is far too large, which substr cuts down to
    // the rest of the text.
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

std::string WriteScript(const std::string& path, const std::string& body) {
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before anyone runs it. An existing file is replaced, which lets a test change what its
  // fake browser does.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

mode_t Mode(const std::string& path) {
  struct stat info {};
  // Zero has no file type bits, so a missing path also fails the S_ISDIR check.
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode;
}

bool IsVersion(const String& text) {
  // regex_match must cover the whole text, so extra words around the number make it fail.
  return std::regex_match(runtime::ToUtf8(text), std::regex(R"(\d+\.\d+\.\d+\.\d+)"));
}

// Stands in for the host's own options object. Tests set the fields directly and the loader reads
// them through the getters, so a test can also make a getter fail.
class Options final : public runtime::ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  String arguments;
  String language;
  String targetVersion;
  HRESULT languageResult = S_OK;  // what get_Language answers

  HRESULT get_AdditionalBrowserArguments(LPWSTR* value) override { return Out(arguments, value); }
  HRESULT put_AdditionalBrowserArguments(LPCWSTR value) override { return Put(&arguments, value); }
  HRESULT get_Language(LPWSTR* value) override {
    // On failure the caller's pointer is left untouched, so the loader has only the result to go
    // by.
    return FAILED(languageResult) ? languageResult : Out(language, value);
  }
  HRESULT put_Language(LPCWSTR value) override { return Put(&language, value); }
  HRESULT get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return Out(targetVersion, value); }
  HRESULT put_TargetCompatibleBrowserVersion(LPCWSTR value) override { return Put(&targetVersion, value); }
  HRESULT get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

 private:
  // The text is a fresh task memory copy that the caller must free; the fixture's TearDown counts
  // any that is not.
  static HRESULT Out(const String& text, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = runtime::CoTaskMemDup(text);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT Put(String* field, LPCWSTR value) {
    *field = runtime::FromWStr(value);
    return S_OK;
  }
};

// Records what the completion brought. The count reveals a second call, and the thread id shows
// where it ran.
class Completed final : public runtime::ComObject<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
 public:
  int calls = 0;
  HRESULT result = E_UNEXPECTED;
  DWORD thread = 0;
  ComPtr<ICoreWebView2Environment> environment;

  HRESULT Invoke(HRESULT errorCode, ICoreWebView2Environment* created) override {
    ++calls;
    result = errorCode;
    thread = GetCurrentThreadId();
    // The ComPtr holds a reference of its own, so the environment lives on after Invoke returns,
    // until the test lets it go.
    environment = created;
    return S_OK;
  }
};

// The library is loaded once for the whole suite and its exports are kept in static members, while
// each test gets its own folder and its own task memory baseline.
class LoaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryW(runtime::FromUtf8(VUV_LOADER_PATH).c_str());
    // A failed ASSERT here leaves only this function. The exports then stay null, and the checks
    // in SetUp stop each test before it calls through them.
    ASSERT_NE(module_, nullptr) << runtime::ToUtf8(runtime::LastLoadError());
    create_ = runtime::GetProcAddressAs<CreateCoreWebView2EnvironmentWithOptionsFunc>(
        module_, kCreateCoreWebView2EnvironmentWithOptionsExport);
    version_ = runtime::GetProcAddressAs<GetAvailableCoreWebView2BrowserVersionStringFunc>(
        module_, kGetAvailableCoreWebView2BrowserVersionStringExport);
  }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(create_, nullptr);
    ASSERT_NE(version_, nullptr);
    ASSERT_FALSE(folder_.path().empty());
    // Taken last, so that nothing done earlier in the set-up is charged to the test.
    memoryAtStart_ = runtime::CoTaskMemOutstanding();
  }
  void TearDown() override {
    // The condition never holds and the time is zero, so this gives messages already waiting a
    // turn before the memory is counted.
    PumpUntil([] { return false; }, 0ms);
    EXPECT_EQ(runtime::CoTaskMemOutstanding(), memoryAtStart_) << "task memory leaked across the boundary";
  }

  // A call's version string, freed; nothing on failure (with *result set).
  std::optional<String> Version(const std::string& folder, HRESULT* result) {
    // A non-null value put in beforehand shows that the export itself clears the pointer when it
    // fails.
    LPWSTR text = reinterpret_cast<LPWSTR>(1);
    *result = version_(folder.empty() ? nullptr : runtime::FromUtf8(folder).c_str(), &text);
    if (FAILED(*result)) {
      EXPECT_EQ(text, nullptr);
      return std::nullopt;
    }
    return runtime::TakeCoTaskMemString(text);
  }

  HRESULT Create(const std::string& browserFolder, const std::string& userData, Options* options,
                 Completed* handler) {
    // Named strings keep the characters alive through the call. An empty browser folder is passed
    // as null, meaning the installed browser, but an empty user data folder is passed as empty
    // text, so that its refusal can be tested.
    const String browser = runtime::FromUtf8(browserFolder);
    const String data = runtime::FromUtf8(userData);
    return create_(browserFolder.empty() ? nullptr : browser.c_str(), data.c_str(), options, handler);
  }

  static inline HMODULE module_ = nullptr;
  static inline CreateCoreWebView2EnvironmentWithOptionsFunc create_ = nullptr;
  static inline GetAvailableCoreWebView2BrowserVersionStringFunc version_ = nullptr;
  TempFolder folder_;
  long memoryAtStart_ = 0;
};

TEST_F(LoaderTest, ReportsTheBrowserVersionOrNoBrowser) {
  HRESULT result = E_UNEXPECTED;
  auto installed = Version({}, &result);
  ASSERT_EQ(result, S_OK);
  ASSERT_TRUE(installed.has_value());
  EXPECT_TRUE(IsVersion(*installed)) << runtime::ToUtf8(*installed);

  // An explicit folder means that browser and no other.
  const std::string fake = folder_ / "fake";
  // The folder exists but holds no browser. The installed one, just found above, must not be used
  // in its place.
  ASSERT_EQ(mkdir(fake.c_str(), 0700), 0);
  EXPECT_FALSE(Version(fake, &result).has_value());
  EXPECT_EQ(result, kNoBrowser);
  // The version is picked out from among the other words of the printed line.
  WriteScript(fake + "/chromium-headless-shell", "echo 'HeadlessChrome 7.6.5.4 test build'");
  EXPECT_EQ(Version(fake, &result), u"7.6.5.4");
  EXPECT_EQ(result, S_OK);
  // A browser that prints no version is no browser either.
  WriteScript(fake + "/chromium-headless-shell", "echo nothing");
  EXPECT_FALSE(Version(fake, &result).has_value());
  EXPECT_EQ(result, kNoBrowser);

  EXPECT_EQ(version_(nullptr, nullptr), E_POINTER);
}

TEST_F(LoaderTest, RefusesBadArgumentsAtOnceWithoutCallingTheHandler) {
  ComPtr<Completed> handler(new Completed);
  ComPtr<Options> options(new Options);
  const std::string profile = folder_ / "profile";
  const std::string file = folder_ / "file";
  std::ofstream(file) << "x";
  const std::string empty = folder_ / "empty";
  ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);

  // A null handler gives E_POINTER. A null, empty or relative user data folder gives E_INVALIDARG.
  EXPECT_EQ(create_(nullptr, runtime::FromUtf8(profile).c_str(), nullptr, nullptr), E_POINTER);
  EXPECT_EQ(create_(nullptr, nullptr, nullptr, handler.Get()), E_INVALIDARG);
  EXPECT_EQ(Create({}, "", nullptr, handler.Get()), E_INVALIDARG);
  EXPECT_EQ(Create({}, "relative/profile", nullptr, handler.Get()), E_INVALIDARG);
  // Cannot be made: a file stands where a parent folder should be.
  EXPECT_EQ(Create({}, file + "/profile", nullptr, handler.Get()), E_INVALIDARG);
  // Here the file stands in the place of the profile folder itself.
  EXPECT_EQ(Create({}, file, nullptr, handler.Get()), E_INVALIDARG);
  // A folder without a browser is refused within the call, whereas a browser that starts and
  // proves too old is reported through the handler.
  EXPECT_EQ(Create(empty, profile, nullptr, handler.Get()), kNoBrowser);
  // The quote is never closed. Each bad option is cleared before the next is set, so every refusal
  // has a single cause.
  options->arguments = u"--user-agent=\"unfinished";
  EXPECT_EQ(Create({}, profile, options.Get(), handler.Get()), E_INVALIDARG);
  options->arguments.clear();
  options->targetVersion = u"90.x";
  EXPECT_EQ(Create({}, profile, options.Get(), handler.Get()), E_INVALIDARG);
  options->targetVersion.clear();
  // The error from the host's own getter must come back unchanged.
  options->languageResult = E_OUTOFMEMORY;
  EXPECT_EQ(Create({}, profile, options.Get(), handler.Get()), E_OUTOFMEMORY);

  // Refused calls leave nothing behind: no folder, no browser, no completion.
  EXPECT_FALSE(std::filesystem::exists(profile));
  EXPECT_TRUE(Children().empty());
  // Gives a completion posted by mistake time to arrive before the count is checked.
  PumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(handler->calls, 0);
}

TEST_F(LoaderTest, CreatesAnEnvironmentLaterOnTheCallingThreadAndEndsItsBrowser) {
  HRESULT versionResult = E_UNEXPECTED;
  const auto installed = Version({}, &versionResult);
  ASSERT_TRUE(installed.has_value());
  // With no child at the start, the single child found later must be this environment's browser.
  ASSERT_TRUE(Children().empty());

  ComPtr<Completed> handler(new Completed);
  ComPtr<Options> options(new Options);
  // Leading and doubled spaces separate switches without making empty ones. The double quotes are
  // removed, while the spaces and single quotes inside them stay.
  options->arguments = u" --window-size=800,600  \"--user-agent=Vuv Test 'quoted'\"";
  options->language = u"de-DE";
  options->targetVersion = u"100.0.0.0";
  // The parent folder does not exist either, so the loader has to make both.
  const std::string profile = folder_ / "nested/profile";

  ASSERT_EQ(Create({}, profile, options.Get(), handler.Get()), S_OK);
  // Completion comes only from the message loop, never inside the call.
  EXPECT_EQ(handler->calls, 0);
  ASSERT_TRUE(PumpUntil([&] { return handler->calls > 0; }, kCreateTimeout)) << "no completion in time";
  // Keeps pumping after the first completion, so that a second one would be counted.
  PumpUntil([] { return false; }, 200ms);
  ASSERT_EQ(handler->calls, 1);
  EXPECT_EQ(handler->thread, GetCurrentThreadId());
  ASSERT_EQ(handler->result, S_OK);
  // Moved, not copied, so the handler keeps no reference that would hold the browser open when the
  // test lets go below.
  ComPtr<ICoreWebView2Environment> environment = std::move(handler->environment);
  ASSERT_TRUE(environment);

  LPWSTR text = nullptr;
  ASSERT_EQ(environment->get_BrowserVersionString(&text), S_OK);
  EXPECT_EQ(runtime::TakeCoTaskMemString(text), *installed);
  // This is a second reference to the environment, and it has to be released as well before the
  // browser ends.
  auto seventh = environment.As<ICoreWebView2Environment7>();
  ASSERT_TRUE(seventh);
  text = nullptr;
  ASSERT_EQ(seventh->get_UserDataFolder(&text), S_OK);
  EXPECT_EQ(runtime::TakeCoTaskMemString(text), runtime::FromUtf8(profile));
  EXPECT_EQ(environment->get_BrowserVersionString(nullptr), E_POINTER);
  EXPECT_EQ(seventh->get_UserDataFolder(nullptr), E_POINTER);
  // Custom context-menu items come with the ninth version.
  EXPECT_TRUE(environment.As<ICoreWebView2Environment9>());

  // The folder and the parent made for it are private.
  EXPECT_TRUE(S_ISDIR(Mode(profile)));
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(Mode(profile) & 0777, 0700u);
  EXPECT_EQ(Mode(folder_ / "nested") & 0777, 0700u);

  // One browser, with the options as separate switches.
  const std::vector<pid_t> children = Children();
  ASSERT_EQ(children.size(), 1u);
  const pid_t browser = children.front();
  const auto args = CommandLine(browser);
  // Whole arguments are compared, so finding the user agent with its spaces proves it reached the
  // browser as one argument.
  auto has = [&](const std::string& arg) { return std::find(args.begin(), args.end(), arg) != args.end(); };
  EXPECT_TRUE(has("--window-size=800,600"));
  EXPECT_TRUE(has("--user-agent=Vuv Test 'quoted'"));
  EXPECT_TRUE(has("--lang=de-DE"));
  EXPECT_TRUE(has("--user-data-dir=" + profile));
  EXPECT_TRUE(has("--remote-debugging-pipe"));

  // The last reference ends the browser and reaps it before returning.
  seventh = nullptr;
  environment = nullptr;
  EXPECT_TRUE(Children().empty()) << "the browser is still our child (running or unreaped)";
  // Signal 0 sends nothing and only asks whether the process exists. An unreaped child would still
  // answer, so -1 shows that it was reaped too.
  EXPECT_EQ(kill(browser, 0), -1);
  // Its helpers went with its process group.
  EXPECT_TRUE(PumpUntil([&] { return GroupGone(browser); }, 5s));
}

TEST_F(LoaderTest, ABrowserThatDiesAtStartFailsTheCreationThroughTheHandler) {
  const std::string fake = folder_ / "fake";
  ASSERT_EQ(mkdir(fake.c_str(), 0700), 0);
  // The script exists and can be run but ends at once, whatever switches it is given.
  WriteScript(fake + "/chromium-headless-shell", "exit 3");
  ComPtr<Completed> handler(new Completed);

  // The call is accepted because there is a browser file to start; its death is known only later
  // and so has to come through the handler.
  ASSERT_EQ(Create(fake, folder_ / "profile", nullptr, handler.Get()), S_OK);
  EXPECT_EQ(handler->calls, 0);
  ASSERT_TRUE(PumpUntil([&] { return handler->calls > 0; }, kCreateTimeout));
  PumpUntil([] { return false; }, 200ms);
  EXPECT_EQ(handler->calls, 1);
  EXPECT_EQ(handler->thread, GetCurrentThreadId());
  // Any failure code will do here; what matters is that no environment comes with it.
  EXPECT_TRUE(FAILED(handler->result));
  EXPECT_FALSE(handler->environment);
  EXPECT_TRUE(PumpUntil([] { return Children().empty(); }, 5s));
}

TEST_F(LoaderTest, ABrowserOlderThanTheTargetVersionCountsAsNone) {
  ComPtr<Completed> handler(new Completed);
  ComPtr<Options> options(new Options);
  // This version is well formed, so unlike 90.x it passes the argument check, and the refusal
  // arrives in the completion.
  options->targetVersion = u"99999.0.0.0";
  ASSERT_EQ(Create({}, folder_ / "profile", options.Get(), handler.Get()), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return handler->calls > 0; }, kCreateTimeout));
  EXPECT_EQ(handler->result, kNoBrowser);
  EXPECT_FALSE(handler->environment);
  EXPECT_TRUE(PumpUntil([] { return Children().empty(); }, 5s)) << "the refused browser was left running";
}

}  // namespace
