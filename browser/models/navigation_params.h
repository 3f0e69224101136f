#pragma once
// Records of the main-frame and frame navigation events. Handlers get them by
// reference and answer through them (Cancel).

#include <cstdint>

#include "runtime/text/ustring.h"

struct TVuvCustomWebBrowserBeforeNavigateParams {
  String URL;
  bool Cancel = false;
};

struct TVuvCustomWebBrowserNavigateCompleteParams {
  // The address of the last main-frame navigation start.
  String URL;
  bool Success = false;
  // The engine's web error status number; 0 when not reported.
  std::int32_t ErrorCode = 0;
};

struct TVuvCustomWebBrowserBeforeFrameNavigateParams {
  String URL;
  bool Cancel = false;
};

struct TVuvCustomWebBrowserFrameNavigateCompleteParams {
  // The main frame's last starting address, not the frame's own.
  String URL;
  bool Success = false;
  std::int32_t ErrorCode = 0;
};
