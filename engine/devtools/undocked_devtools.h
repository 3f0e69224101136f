#pragma once
// Where the browser draws each page into a window of its own, that window is
// embedded in the view and takes no input: developer tools docked into it
// could be seen but not used. The profile is told before the browser starts
// to open them undocked, in a window of their own, as the browser's own
// front end records the choice (devtools.preferences.currentDockState).

#include <string>

namespace engine::devtools {

// Sets the choice in the profile's preferences (Default/Preferences),
// keeping everything else there; a missing file or folder is made. A file
// that is not a JSON object is left as it is (the browser resets it). False
// with `error` set when the file cannot be read or written.
bool PreferUndockedDevTools(const std::string& userDataFolder, std::string* error);

}  // namespace engine::devtools
