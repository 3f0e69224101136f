#pragma once
// The page a back end shows once the engine is up and nothing else was asked
// for: it confirms the engine works and names its version.

#include <string_view>

#include "runtime/text/ustring.h"

// The page with "#VERSIONPLACEHOLDER" where the version goes. Lines end in a
// bare carriage return. It is loaded from a string, so its relative
// stylesheet does not resolve; the inline styles carry the layout.
extern const std::u16string_view InitializedPageTemplate;

// The page for an engine of version AVersion (every placeholder replaced).
String InitializedPage(const String& AVersion);
