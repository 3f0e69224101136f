#pragma once
// Whether an installed browser satisfies the lowest version a host asks for.
// Versions are dotted numbers ("90.0.0.0"); missing parts count as 0.

#include <optional>
#include <string_view>
#include <vector>

namespace engine::loader {

// Nothing when the text is not dotted decimal numbers.
std::optional<std::vector<unsigned long>> ParseVersion(std::string_view text);
// An empty target asks for nothing; an unreadable installed version fails.
bool SatisfiesTargetVersion(std::string_view installed, std::string_view target);

}  // namespace engine::loader
