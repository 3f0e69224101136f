#pragma once
// Finding the browser executable and asking it for its version.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace engine::devtools {

// Which browser comes first where both are found.
enum class BrowserPreference {
  kHeadless,  // the headless shell, then the full browser
  kWindowed,  // the full browser (it can draw into windows), then the shell
};

// The executable to drive. With `folder` given, only that place counts: a
// folder holding `chromium-headless-shell` or `chromium`, or the executable's
// own path, as an explicit browser folder means that browser or none. Without
// it: each name in the order of preference, on PATH and then in /usr/bin and
// /usr/lib/chromium*/, a program preferred over a wrapper script. Nothing
// when no browser is found.
std::optional<std::string> FindBrowserExecutable(std::string_view folder = {},
                                                 BrowserPreference preference = BrowserPreference::kHeadless);

// "156.0.8078.149" from `executable --version`; nothing when it cannot be run,
// prints no version, or does not answer within `timeout`.
std::optional<std::string> BrowserVersion(const std::string& executable,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The first dotted number in a `--version` line ("Chromium 156.0.8078.149
// built on Debian", "HeadlessChrome 156.0.8078.149").
std::optional<std::string> ParseBrowserVersion(std::string_view output);

}  // namespace engine::devtools
