#pragma once
// The media type a file is served with, by its name's extension.

#include <string>
#include <string_view>

namespace engine::loader {

// "application/octet-stream" for names the table does not know.
std::string MimeTypeOf(std::string_view fileName);

}  // namespace engine::loader
