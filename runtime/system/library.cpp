/*
 * Wraps dlopen, dlsym and dlclose as the platform's module calls and keeps its own count of
 * references per handle. A successful load adds a reference, symbol and path lookups require a
 * handle that still has one, and a release takes one back before dlclose runs. Failed loads,
 * lookups and releases store a message and a last-error code for the calling thread; success
 * clears neither.
 */
#include "runtime/system/library.h"

#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/system/files.h"

namespace {

thread_local std::string lastLoadError;

// References LoadLibraryW has handed out per module. dlopen counts as well;
// this copy lets calls with a foreign handle fail instead of crashing.
struct ModuleRegistry {
  std::mutex mutex;
  std::unordered_map<void*, unsigned> references;

  bool Contains(void* handle) {
    std::lock_guard lock(mutex);
    return references.count(handle) != 0;
  }
};

// Allocated once and never destroyed, so code that still runs during process exit can use the
// registry.
ModuleRegistry& Modules() {
  static auto* registry = new ModuleRegistry;
  return *registry;
}

void Fail(DWORD error, std::string message) {
  lastLoadError = std::move(message);
  SetLastError(error);
}

// dlerror clears the pending error as it returns it, so call this once per failure; it returns
// null when nothing is pending.
std::string LoaderMessage() {
  const char* message = dlerror();
  return message ? message : "unknown loader error";
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
  const std::string name = runtime::ToUtf8(runtime::FromWStr(fileName));
  if (name.empty()) {
    Fail(ERROR_INVALID_PARAMETER, "no module name");
    return nullptr;
  }
  void* handle = nullptr;
  if (name.find('/') == std::string::npos) {
    const String local = runtime::ExtractFilePath(runtime::ProgramFileName()) + runtime::FromUtf8(name);
    if (runtime::FileExists(local)) {
      handle = dlopen(runtime::ToUtf8(local).c_str(), RTLD_NOW | RTLD_LOCAL);
      // A file that is present but does not load ends the search, so a library of the same name
      // elsewhere is not loaded in its place.
      if (!handle) {
        Fail(ERROR_BAD_EXE_FORMAT, LoaderMessage());
        return nullptr;
      }
    }
  }
  if (!handle) handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    Fail(ERROR_MOD_NOT_FOUND, LoaderMessage());
    return nullptr;
  }
  ModuleRegistry& modules = Modules();
  std::lock_guard lock(modules.mutex);
  // dlopen returns the same handle for a module that is already loaded, so two loads make one
  // entry with count 2.
  ++modules.references[handle];
  return handle;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !Modules().Contains(module)) {
    Fail(ERROR_INVALID_HANDLE, "not a loaded module");
    return nullptr;
  }
  // A value below 0x10000 is an ordinal on the platform; modules here have none.
  if (reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF) {
    Fail(ERROR_PROC_NOT_FOUND, "exports by ordinal are not supported");
    return nullptr;
  }
  // Drops any older error, so that the message read after a null symbol belongs to this lookup.
  dlerror();
  void* symbol = dlsym(module, name);
  if (!symbol) {
    Fail(ERROR_PROC_NOT_FOUND, LoaderMessage());
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  ModuleRegistry& modules = Modules();
  {
    // The lock ends with this block: dlclose may run the module's destructors, and one that called
    // back into these functions would deadlock on the mutex.
    std::lock_guard lock(modules.mutex);
    const auto it = modules.references.find(module);
    if (it == modules.references.end()) {
      Fail(ERROR_INVALID_HANDLE, "not a loaded module");
      return FALSE;
    }
    // Entries at zero are erased because Contains takes presence to mean a live reference.
    if (--it->second == 0) modules.references.erase(it);
  }
  if (dlclose(module) != 0) {
    Fail(ERROR_INVALID_HANDLE, LoaderMessage());
    return FALSE;
  }
  return TRUE;
}

namespace runtime {

String LastLoadError() { return FromUtf8(lastLoadError); }

bool ModuleFileName(HMODULE module, String* path) {
  if (!module || !path || !Modules().Contains(module)) return false;
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
  *path = FromUtf8(map->l_name);
  return true;
}

}  // namespace runtime
