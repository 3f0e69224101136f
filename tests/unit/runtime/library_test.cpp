#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/system/files.h"
#include "runtime/system/library.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using CosFunction = double (*)(double);

constexpr const char* kProbeVariable = "VUV_LIBRARY_SEARCH_PROBE";

// The real file of the system's maths library, which every test may copy.
fs::path MathLibraryFile() {
  HMODULE module = LoadLibraryW(u"libm.so.6");
  if (!module) return {};
  String path;
  runtime::ModuleFileName(module, &path);
  FreeLibrary(module);
  return fs::path(runtime::ToUtf8(path));
}

// ---------------------------------------------------------------------------
// The search order can only be seen from a program whose folder the test
// controls: the test runs a copy of this program in a temporary folder, with
// the environment variable set, and this check runs before the tests do.

int Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "library search probe: %s\n", what);
  return ok ? 0 : 1;
}

int RunSearchProbe() {
  const String folder = runtime::ExtractFilePath(runtime::ProgramFileName());
  int failures = 0;

  // probe.dll is both next to the program and on LD_LIBRARY_PATH (other/):
  // the program's folder wins.
  HMODULE module = LoadLibraryW(u"probe.dll");
  failures += Check(module != nullptr, "probe.dll did not load");
  String path;
  failures += Check(runtime::ModuleFileName(module, &path) && path == folder + u"probe.dll",
                    "probe.dll was not taken from the program's folder");
  auto cosine = runtime::GetProcAddressAs<CosFunction>(module, "cos");
  failures += Check(cosine && cosine(0.0) == 1.0, "probe.dll does not export a working cos");
  failures += Check(FreeLibrary(module) == TRUE, "probe.dll did not unload");

  // The standard search still finds what the program's folder lacks.
  module = LoadLibraryW(u"elsewhere.dll");
  failures += Check(module && runtime::ModuleFileName(module, &path) && path == folder + u"other/elsewhere.dll",
                    "elsewhere.dll was not found on LD_LIBRARY_PATH");
  FreeLibrary(module);

  // A path is used as given.
  module = LoadLibraryW((folder + u"other/probe.dll").c_str());
  failures += Check(module && runtime::ModuleFileName(module, &path) && path == folder + u"other/probe.dll",
                    "a full path was not used as given");
  FreeLibrary(module);

  // A file in the program's folder that does not load is an error of its own,
  // not a reason to look further.
  failures += Check(LoadLibraryW(u"broken.dll") == nullptr && GetLastError() == ERROR_BAD_EXE_FORMAT,
                    "broken.dll did not fail with ERROR_BAD_EXE_FORMAT");
  return failures == 0 ? 0 : 1;
}

// Runs before main(): a program started as the probe does nothing else.
[[maybe_unused]] const bool probeRan = [] {
  if (std::getenv(kProbeVariable)) std::_Exit(RunSearchProbe());
  return false;
}();


// ---------------------------------------------------------------------------

TEST(Library, BareNameUsesTheStandardSearch) {
  HMODULE module = LoadLibraryW(u"libm.so.6");
  ASSERT_NE(module, nullptr) << runtime::ToUtf8(runtime::LastLoadError());
  FARPROC proc = GetProcAddress(module, "cos");
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(reinterpret_cast<CosFunction>(proc)(0.0), 1.0);
  EXPECT_NE(runtime::GetProcAddressAs<CosFunction>(module, "sqrt"), nullptr);

  String path;
  ASSERT_TRUE(runtime::ModuleFileName(module, &path));
  EXPECT_EQ(path.front(), u'/');
  EXPECT_TRUE(runtime::FileExists(path));
  WCHAR buffer[512];
  EXPECT_EQ(GetModuleFileNameW(module, buffer, 512), path.size());
  EXPECT_EQ(String(buffer), path);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(Library, MissingModuleAndExport) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"vuv-no-such-module.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_NE(runtime::LastLoadError().find(u"vuv-no-such-module.dll"), String::npos);
  EXPECT_EQ(LoadLibraryW(u"/nonexistent/folder/libm.so.6"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryW(u""), nullptr);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);

  HMODULE module = LoadLibraryW(u"libm.so.6");
  ASSERT_NE(module, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "vuv_no_such_export"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_FALSE(runtime::LastLoadError().empty());
  // Exports by ordinal do not exist here.
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<const char*>(std::uintptr_t{5})), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(Library, ForeignHandlesAreRejected) {
  int local = 0;
  HMODULE foreign = &local;
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(foreign, "cos"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
  EXPECT_FALSE(FreeLibrary(foreign));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FreeLibrary(nullptr));
  String path;
  EXPECT_FALSE(runtime::ModuleFileName(foreign, &path));
  WCHAR buffer[8];
  EXPECT_EQ(GetModuleFileNameW(foreign, buffer, 8), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Library, ReferencesAreCounted) {
  HMODULE first = LoadLibraryW(u"libm.so.6");
  HMODULE second = LoadLibraryW(u"libm.so.6");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_NE(GetProcAddress(first, "cos"), nullptr);
  EXPECT_TRUE(FreeLibrary(second));
  // The last reference is gone: the handle is no longer ours.
  EXPECT_FALSE(FreeLibrary(second));
  EXPECT_EQ(GetProcAddress(second, "cos"), nullptr);
}

TEST(Library, FileNameNeedNotEndInSo) {
  const fs::path math = MathLibraryFile();
  ASSERT_FALSE(math.empty());
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path copy = fs::path(folder.path()) / "WebView2Loader_x86.dll";
  fs::copy_file(math, copy);
  HMODULE module = LoadLibraryW(runtime::FromUtf8(copy.string()).c_str());
  ASSERT_NE(module, nullptr) << runtime::ToUtf8(runtime::LastLoadError());
  EXPECT_NE(GetProcAddress(module, "cos"), nullptr);
  String path;
  ASSERT_TRUE(runtime::ModuleFileName(module, &path));
  EXPECT_EQ(runtime::ToUtf8(path), copy.string());
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(Library, ProgramFolderIsSearchedFirst) {
  const fs::path math = MathLibraryFile();
  ASSERT_FALSE(math.empty());
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path root = folder.path();
  fs::create_directory(root / "other");
  fs::copy_file(math, root / "probe.dll");
  fs::copy_file(math, root / "other" / "probe.dll");
  fs::copy_file(math, root / "other" / "elsewhere.dll");
  std::ofstream(root / "broken.dll") << "not a shared library";

  // This program, copied (linked when the file system allows) into the folder.
  const fs::path program = root / "probe-program";
  std::error_code linkError;
  fs::create_hard_link(runtime::ToUtf8(runtime::ProgramFileName()), program, linkError);
  if (linkError) fs::copy_file(runtime::ToUtf8(runtime::ProgramFileName()), program);

  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (std::string_view(*entry).starts_with("LD_LIBRARY_PATH=")) continue;
    environment.emplace_back(*entry);
  }
  environment.push_back(std::string(kProbeVariable) + "=1");
  environment.push_back("LD_LIBRARY_PATH=" + (root / "other").string());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string programPath = program.string();
  char* argv[] = {programPath.data(), nullptr};

  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, programPath.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the probe's messages are on standard error";
}

}  // namespace
