// A form whose client area is the browser control.
//
//   embedding_example [address] [--until-loaded]
//
// shows the address (https://example.org/ when none is given); with
// --until-loaded it prints how that page's navigation ended and exits, 0 when
// the page loaded.
#include <cstdio>
#include <string_view>

#include "browser/control/web_browser.h"
#include "edge/units.h"
#include "vcl/forms/application.h"

namespace {

String StartAddress = u"https://example.org/";
bool UntilLoaded = false;
int ExitCode = 1;

}  // namespace

class TMainForm : public TForm {
  VUV_CLASS(TMainForm, TForm)

 public:
  using TForm::TForm;

  void AfterConstruction() override {
    TForm::AfterConstruction();
    auto* browser = new TVuvWebBrowser(this);
    browser->OnInitialized = [this, browser](TObject*) {
      FNavigated = true;
      browser->Navigate(StartAddress);
    };
    browser->OnNavigateComplete = [this](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
      // The control's own start page does not count.
      if (!UntilLoaded || !FNavigated || Params.URL == u"about:blank") return;
      std::printf("%s success=%s status=%d\n", runtime::ToUtf8(Params.URL).c_str(),
                  Params.Success ? "true" : "false", static_cast<int>(Params.ErrorCode));
      ExitCode = Params.Success ? 0 : 1;
      Close();
    };
    browser->SetAlign(alClient);
    browser->SetParent(this);
  }

 private:
  bool FNavigated = false;
};
VUV_REGISTER_CLASS(TMainForm) {}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--until-loaded") {
      UntilLoaded = true;
    } else {
      StartAddress = runtime::FromUtf8(argv[i]);
    }
  }
  {
    TUnitScope units(WebBrowserUnits());  // the engine back end, until the forms are gone
    TMainForm* form = nullptr;
    Application()->Initialize();
    Application()->CreateForm(form);
    Application()->Run();
    DoneApplication();
  }
  return UntilLoaded ? ExitCode : 0;
}
