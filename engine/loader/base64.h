#pragma once
// Base64 as the DevTools protocol carries binary data (screenshots, request
// bodies).

#include <optional>
#include <string>
#include <string_view>

namespace engine::loader {

std::string EncodeBase64(std::string_view bytes);
// Nothing when the text is not valid base64.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace engine::loader
