// A form whose page and host talk to each other: the host runs a script and
// reads its value, the page reaches the host through the "bridge" host object
// and posts a web message. Each arrival is printed; the program ends once all
// three came.
//
//   scripting_example
#include <cstdio>

#include "browser/control/web_browser.h"
#include "edge/units.h"
#include "vcl/forms/application.h"

namespace {

constexpr char16_t kPage[] = u"<title>Scripting</title><p>Talking to the host.</p>";

}  // namespace

class TMainForm : public TForm {
  VUV_CLASS(TMainForm, TForm)

 public:
  using TForm::TForm;

  void AfterConstruction() override {
    TForm::AfterConstruction();
    FBrowser = new TVuvWebBrowser(this);
    FBrowser->OnInitialized = [this](TObject*) { FBrowser->LoadHTML(kPage); };
    FBrowser->OnNavigateComplete = [this](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
      if (!Params.Success || FTalked) return;
      FTalked = true;
      // The host asks, and waits for the answer with its messages flowing.
      Print("script: " + runtime::ToUtf8(FBrowser->ExecuteJavaScriptSync(u"6*7")));
      // The page answers through the bridge, and with a message of its own.
      FBrowser->ExecuteJavaScript(FBrowser->GetBridgeCommunicationLayer(u"bridge") +
                                  u"\rsendbridgeObjectMessage('hello from the page');");
      FBrowser->ExecuteJavaScript(u"chrome.webview.postMessage({greeting: 'hi', count: 3});");
    };
    // A text the page writes into the bridge arrives as a navigation that
    // does not happen.
    FBrowser->OnBeforeNavigate = [this](TObject*, TVuvCustomWebBrowserBeforeNavigateParams& Params) {
      if (Params.URL != u"hello from the page") return;
      Print("bridge: " + runtime::ToUtf8(Params.URL));
    };
    FBrowser->OnWebMessageReceived = [this](TObject*, TVuvWebBrowserWebMessageReceivedParams& Params) {
      Print("message: " + runtime::ToUtf8(Params.WebMessageAsJSON));
    };
    FBrowser->SetAlign(alClient);
    FBrowser->SetParent(this);
  }

 private:
  void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (++FArrived == 3) Close();
  }

  TVuvWebBrowser* FBrowser = nullptr;
  bool FTalked = false;
  int FArrived = 0;
};
VUV_REGISTER_CLASS(TMainForm) {}

int main() {
  {
    TUnitScope units(WebBrowserUnits());  // the engine back end, until the forms are gone
    TMainForm* form = nullptr;
    Application()->Initialize();
    Application()->CreateForm(form);
    Application()->Run();
    DoneApplication();
  }
  return 0;
}
