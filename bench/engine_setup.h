#pragma once
// What every benchmark needs before it measures anything: the browser to
// drive and the loader library's creation function, found as a host finds
// them.

#include <string>

#include "engine/public/loader.h"
#include "runtime/system/library.h"

namespace bench {

struct EngineSetup {
  std::string executable;
  HMODULE module = 0;
  CreateCoreWebView2EnvironmentWithOptionsFunc create = nullptr;
};

// False, with the reason on standard error prefixed by `program`, when the
// browser or the loader library (VUV_LOADER_PATH) is missing. On success this
// thread also has its message queue, which the engine posts to.
bool FindEngine(const char* program, EngineSetup* setup);

}  // namespace bench
