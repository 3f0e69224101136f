/*
 * Serves pages from a local folder under a virtual host and carries text between them and the
 * form. Messages come in as navigations whose address starts with a mark: the constructor's
 * handler cancels them and shows the rest of the address. When one of these pages has loaded, a
 * script hands it the engine's version.
 */
#include "app/start_page.h"

#include <algorithm>

#include "browser/models/virtual_host.h"
#include "edge/host/engine_host.h"
#include "runtime/system/files.h"

namespace {

const String kOrigin = String(u"https://") + TStartPage::kStartHost + u"/";

bool HasIndex(const String& folder) { return runtime::FileExists(folder + u"index.html"); }

}  // namespace

String TStartPage::DefaultURL() { return kOrigin + u"index.html"; }

String TStartPage::Folder() {
  const String programFolder = runtime::ExtractFilePath(runtime::ProgramFileName());
  for (const String& folder : {programFolder + u"start/", programFolder + u"../share/vuv-browser/start/"}) {
    if (HasIndex(folder)) return folder;
  }
  return {};
}

TStartPage::TStartPage(TForm* AForm, TVuvWebBrowser* ABrowser, std::FILE* AOut)
    : FForm(AForm), FBrowser(ABrowser), FOut(AOut) {
  // The capture copies the old handler before the assignment replaces it. The new one keeps
  // `this`, so the object must live as long as the browser can raise events.
  FBrowser->OnBeforeNavigate = [this, previous = FBrowser->OnBeforeNavigate](
                                   TObject* Sender, TVuvCustomWebBrowserBeforeNavigateParams& Params) {
    if (Params.URL.rfind(kMessageMark, 0) == 0) {
      // A message, not an address: nothing to navigate to.
      Params.Cancel = true;
      ShowMessage(Params.URL.substr(std::char_traits<char16_t>::length(kMessageMark)));
      return;
    }
    if (previous) previous(Sender, Params);
  };
  FBrowser->OnNavigateComplete = [this, previous = FBrowser->OnNavigateComplete](
                                     TObject* Sender, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
    // kOrigin ends in a slash, so a longer host that merely begins with kStartHost doesn't match.
    if (Params.Success && Params.URL.rfind(kOrigin, 0) == 0) ShowEngineVersion();
    if (previous) previous(Sender, Params);
  };
}

void TStartPage::MapFolder() {
  const String folder = Folder();
  // Other sites may show the pages' files but not read them.
  if (!folder.empty()) FBrowser->SetVirtualHostNameToFolderMapping(kStartHost, folder, akDenyCors);
}

void TStartPage::ShowMessage(const String& AMessage) {
  FForm->SetCaption(AMessage);
  std::fprintf(FOut, "message from the page: %s\n", runtime::ToUtf8(AMessage).c_str());
  std::fflush(FOut);
}

void TStartPage::ShowEngineVersion() {
  // The installed engine's, as the engine host read it at start-up.
  String version = engine_host::AvailableBrowserVersion;
  // A version is digits and dots; anything else stays out of the script.
  version.erase(std::remove_if(version.begin(), version.end(),
                               [](char16_t c) { return !((c >= u'0' && c <= u'9') || c == u'.'); }),
                version.end());
  if (version.empty()) return;
  // The && makes this do nothing on a page without vuvStartPage. The digits and dots left in the
  // version can't close the quoted string.
  FBrowser->ExecuteJavaScript(u"window.vuvStartPage && vuvStartPage.showEngine(\"" + version + u"\")");
}
