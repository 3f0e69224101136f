#pragma once
// The engine's web error status for a failed navigation, from the network
// error text the browser reports ("net::ERR_CONNECTION_REFUSED") or from the
// HTTP status of a document that loaded with an error.

#include <string_view>

#include "engine/public/types.h"

namespace engine::loader {

COREWEBVIEW2_WEB_ERROR_STATUS WebErrorStatusFromNetError(std::string_view errorText);
COREWEBVIEW2_WEB_ERROR_STATUS WebErrorStatusFromHttpStatus(int status);

}  // namespace engine::loader
