#pragma once
// Answers that carry a large block of binary data as base64 (a read of a
// stream, a screenshot, a PDF) spend most of their parse copying that one
// string a character at a time. This takes the string out of the text whole
// and parses only the small rest.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::devtools {

// Messages shorter than this take the general path.
inline constexpr std::size_t kLargeAnswerBytes = std::size_t{64} << 10;

// The message parsed, when `text` is an answer whose "result" holds a
// base64 "data" string and its only "data" key; nothing otherwise (the
// caller parses it the general way, and reports it if it is not JSON).
std::optional<nlohmann::json> ParseLargeAnswer(std::string_view text);

}  // namespace engine::devtools
