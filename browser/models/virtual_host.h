#pragma once
// How pages may reach the files of a folder served under a virtual host name.
// The values are the engine's and pass to it unchanged.

enum class TVuvWebBrowserHostResourceAccessKind : int { akDeny, akAllow, akDenyCors };
using enum TVuvWebBrowserHostResourceAccessKind;
