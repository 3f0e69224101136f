/*
 * Parses dotted versions into number lists and compares them part by part, so 100 ranks above 90,
 * which a text comparison would get wrong.
 */
#include "engine/loader/version_check.h"

#include <algorithm>
#include <charconv>

namespace engine::loader {

std::optional<std::vector<unsigned long>> ParseVersion(std::string_view text) {
  std::vector<unsigned long> parts;
  while (true) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses an empty part, a sign or a number too large for unsigned long.
    if (error != std::errc() || end == text.data()) return std::nullopt;
    parts.push_back(value);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (text.empty()) return parts;
    // A trailing dot, as in "90.", is refused.
    if (text.front() != '.' || text.size() == 1) return std::nullopt;
    text.remove_prefix(1);
  }
}

bool SatisfiesTargetVersion(std::string_view installed, std::string_view target) {
  if (target.empty()) return true;
  auto have = ParseVersion(installed);
  auto want = ParseVersion(target);
  if (!have || !want) return false;
  // Without padding, a vector {90} would compare less than {90, 0}.
  const std::size_t length = std::max(have->size(), want->size());
  have->resize(length, 0);
  want->resize(length, 0);
  return *have >= *want;
}

}  // namespace engine::loader
