#pragma once
// Classes that cross the back-end contract but live elsewhere: the control,
// the models its events carry and the run time's lists and streams. The
// contract only passes pointers to them, so it needs no more than their names.

class TObject;
class TStrings;
class TStream;

class TVuvCustomWebBrowser;
struct TVuvWebBrowserCookie;
struct TVuvWebBrowserPrintSettings;
class TVuvWebBrowserDownload;
enum class TVuvWebBrowserHostResourceAccessKind : int;
