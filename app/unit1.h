#pragma once
// The program's main window: one browser control filling the client area.

#include <memory>

#include "app/start_page.h"
#include "browser/control/web_browser.h"
#include "vcl/forms/form.h"

class TForm1 : public TForm {
  VUV_CLASS(TForm1, TForm)

 public:
  explicit TForm1(TComponent* AOwner);

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormShow(TObject* Sender);
  void WebBrowserInitialized(TObject* Sender);
  void WebBrowserContextPopup(TObject* Sender, TPoint MousePos, bool& Handled);

  String StoredDesign() const override;

  TVuvWebBrowser* WebBrowser() const { return OrvaWebBrowserEdge; }
  // The address shown once the engine is ready: the program's own start
  // page, unless the build's setting or the program's caller gave another.
  static String StartURL();
  static void SetStartURL(const String& AURL);

 private:
  TVuvWebBrowser* OrvaWebBrowserEdge = nullptr;
  std::unique_ptr<TStartPage> FStartPage;
};

extern TForm1* Form1;
