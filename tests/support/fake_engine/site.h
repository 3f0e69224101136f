#pragma once
// What loading an address gives in the described site: a page (its title and
// frames) or the error the engine reports.

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_engine/state.h"

namespace fake_engine {

struct LoadResult {
  bool ok = true;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  std::string title;
  std::vector<std::string> childFrames;
};

// Until the test describes a site every address loads as a page without a
// title; then refused addresses cannot connect and undescribed ones do not
// resolve.
LoadResult Load(const State& state, const std::string& uri);

// The text of the markup's <title> element with white space collapsed; empty
// when there is none.
std::string HtmlTitle(std::string_view html);

// Whether the text has the form of an absolute address ("scheme:rest").
bool IsAbsoluteUri(std::string_view uri);

}  // namespace fake_engine
