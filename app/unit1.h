#pragma once
// The program's main window: one browser control filling the client area.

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
  // The address shown once the engine is ready; the build's setting unless
  // the program was told another one.
  static String StartURL();
  static void SetStartURL(const String& AURL);

 private:
  TVuvWebBrowser* OrvaWebBrowserEdge = nullptr;
};

extern TForm1* Form1;
