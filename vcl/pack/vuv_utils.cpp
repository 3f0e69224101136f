#include "vcl/pack/vuv_utils.h"

#include "runtime/system/files.h"
#include "runtime/window/window.h"

String TVuvUtils::AddTrailingBackslash(const String& APath) {
  // An empty path stays empty: it must never turn into the root folder.
  if (APath.empty() || APath.back() == u'/') return APath;
  return APath + u'/';
}

String TVuvUtils::GetTempDirectory() { return AddTrailingBackslash(runtime::GetTempPath()); }

void TVuvUtils::ShowInformationMessage(const String& AMessage) {
  MessageBoxW(0, AMessage.c_str(), u"Information", MB_OK | MB_ICONINFORMATION);
}
