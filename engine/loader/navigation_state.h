#pragma once
// What the web view knows about the navigations in flight: the top
// document's current navigation and each child frame's.

#include <map>
#include <optional>
#include <string>

#include "engine/public/types.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class WebResourceRequest;

struct FrameNavigation {
  std::string loaderId;  // also the network id of its document request
  std::string url;
  bool startingRaised = false;
  bool failed = false;
  int httpStatus = 0;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  bool committed = false;
  bool completed = false;
};

struct NavigationState {
  std::optional<FrameNavigation> main;
  std::map<std::string, FrameNavigation> frames;  // by frame id
  // String content travels as this data address and is reported as
  // "about:blank".
  std::string stringUrl;
  // Applied to the next top document request (method, body, headers).
  ComPtr<WebResourceRequest> pendingRequest;
};

}  // namespace engine::loader
