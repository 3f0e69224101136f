#pragma once
// Where downloads go unless the host says otherwise: the user's Downloads
// folder as the XDG user directories name it, else the home folder.

#include <string>

namespace engine::loader {

std::string DefaultDownloadsFolder();

}  // namespace engine::loader
