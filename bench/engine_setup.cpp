/*
 * Fills the setup in order of dependence: the browser's path, the library handle, then the
 * function looked up through that handle; the first failure returns at once and leaves later steps
 * undone.
 */
#include "bench/engine_setup.h"

#include <cstdio>

#include "engine/devtools/browser_locator.h"
#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"

namespace bench {

bool FindEngine(const char* program, EngineSetup* setup) {
  auto executable = engine::devtools::FindBrowserExecutable();
  if (!executable) {
    std::fprintf(stderr, "%s: no browser found (run scripts/setup-debian.sh)\n", program);
    return false;
  }
  setup->executable = *executable;
  setup->module = LoadLibraryW(runtime::FromUtf8(VUV_LOADER_PATH).c_str());
  if (!setup->module) {
    std::fprintf(stderr, "%s: cannot load %s: %s\n", program, VUV_LOADER_PATH,
                 runtime::ToUtf8(runtime::LastLoadError()).c_str());
    return false;
  }
  // The pointer is good only while `module` stays loaded, so callers free the library last.
  setup->create = runtime::GetProcAddressAs<CreateCoreWebView2EnvironmentWithOptionsFunc>(
      setup->module, kCreateCoreWebView2EnvironmentWithOptionsExport);
  if (!setup->create) {
    std::fprintf(stderr, "%s: the loader library lacks %s\n", program, kCreateCoreWebView2EnvironmentWithOptionsExport);
    return false;
  }
  // Called only for its effect on the calling thread, so FindEngine belongs on the thread that
  // will pump messages.
  runtime::MessageQueueWakeFd();
  return true;
}

}  // namespace bench
