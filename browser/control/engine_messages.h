#pragma once
// What the user is told when the engine cannot start: shown by the engine
// back end at run time, painted by the control in the designer.

inline constexpr char16_t kMessageLoaderMissing[] =
    u"Could not initialize Edge Chromium! Please check if WebView2Loader_x86.dll is correctly distributed and "
    u"accessible.";
inline constexpr char16_t kMessageEngineMissing[] =
    u"Could not initialize Edge Chromium! Please check Edge Chromium installation and verify correct version number.";
