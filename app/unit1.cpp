/*
 * Puts a browser control on a form and sends it to the start address. The event lines of the
 * stored design use the method names registered here, so the two must agree. FormCreate builds the
 * control, FormShow and WebBrowserInitialized both navigate it, and FormDestroy frees it.
 */
#include "app/unit1.h"

VUV_REGISTER_CLASS(TForm1) {
  c.Method(u"FormCreate", &TForm1::FormCreate);
  c.Method(u"FormDestroy", &TForm1::FormDestroy);
  c.Method(u"FormShow", &TForm1::FormShow);
}

TForm1* Form1 = nullptr;

namespace {

#ifndef VUV_START_URL
#define VUV_START_URL ""
#endif

// Empty: the start page that ships with the program.
String& StartAddress() {
  // Built on the first call, so SetStartURL can run before any form exists, as it does in
  // RunProgram.
  static String address = runtime::FromUtf8(VUV_START_URL);
  return address;
}

// The form's stored design, as the form designer saved it.
constexpr const char16_t* kForm1Design =
    u"object Form1: TForm1\n"
    u"  Left = 0\n"
    u"  Top = 0\n"
    u"  Caption = 'Form1'\n"
    u"  ClientHeight = 430\n"
    u"  ClientWidth = 635\n"
    u"  Color = clBtnFace\n"
    u"  Font.Charset = DEFAULT_CHARSET\n"
    u"  Font.Color = clWindowText\n"
    u"  Font.Height = -11\n"
    u"  Font.Name = 'Tahoma'\n"
    u"  Font.Style = []\n"
    u"  OldCreateOrder = False\n"
    u"  OnCreate = FormCreate\n"
    u"  OnDestroy = FormDestroy\n"
    u"  OnShow = FormShow\n"
    u"  PixelsPerInch = 96\n"
    u"  TextHeight = 13\n"
    u"end\n";

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {}

String TForm1::StoredDesign() const { return kForm1Design; }

String TForm1::StartURL() { return StartAddress().empty() ? TStartPage::DefaultURL() : StartAddress(); }

void TForm1::SetStartURL(const String& AURL) { StartAddress() = AURL; }

void TForm1::FormCreate(TObject*) {
  OrvaWebBrowserEdge = new TVuvWebBrowser(this);
  OrvaWebBrowserEdge->OnInitialized = [this](TObject* Sender) { WebBrowserInitialized(Sender); };
  OrvaWebBrowserEdge->OnContextPopup = [this](TObject* Sender, TPoint MousePos, bool& Handled) {
    WebBrowserContextPopup(Sender, MousePos, Handled);
  };
  FStartPage = std::make_unique<TStartPage>(this, OrvaWebBrowserEdge, stdout);
  OrvaWebBrowserEdge->SetAlign(alClient);
  OrvaWebBrowserEdge->SetAlignWithMargins(false);
  OrvaWebBrowserEdge->SetParent(this);
}

void TForm1::FormDestroy(TObject*) {
  // The field is cleared first, so a handler that runs while the control is being freed finds null
  // and skips Navigate. FStartPage goes last because the control's handlers still point to it.
  TVuvWebBrowser* browser = OrvaWebBrowserEdge;
  OrvaWebBrowserEdge = nullptr;
  if (browser) browser->Free();
  FStartPage.reset();
}

void TForm1::FormShow(TObject*) {
  if (OrvaWebBrowserEdge) OrvaWebBrowserEdge->Navigate(StartURL());
}

void TForm1::WebBrowserInitialized(TObject*) {
  // The mapping must be in place before Navigate, or the default page's host would lead to no
  // folder.
  if (FStartPage) FStartPage->MapFolder();
  if (OrvaWebBrowserEdge) OrvaWebBrowserEdge->Navigate(StartURL());
}

void TForm1::WebBrowserContextPopup(TObject*, TPoint, bool& Handled) { Handled = true; }
