#pragma once
// A fixture for tests of the control on the real engine: the web browser
// units, the application and a form holding the control, freed in order.
// A test's SetUp calls this SetUp, sets the control's events, then calls
// ShowControl.

#include <gtest/gtest.h>

#include <memory>

#include "browser/control/web_browser.h"
#include "edge/host/engine_host.h"
#include "edge/units.h"
#include "tests/support/pump_messages.h"
#include "vcl/forms/application.h"
#include "vcl/forms/form.h"

class ControlOnForm : public ::testing::Test {
 protected:
  void SetUp() override {
    units_ = std::make_unique<TUnitScope>(WebBrowserUnits());
    ASSERT_TRUE(engine_host::LoaderLoaded) << "the loader library was not found next to the program";
    Application()->Initialize();
    form_ = new TForm(nullptr);
    form_->SetBounds(0, 0, 800, 600);
    browser_ = new TVuvWebBrowser(form_);
    browser_->OnInitialized = [this](TObject*) { initialized_ = true; };
  }

  // Places the control on the form and shows it; the engine starts then.
  void ShowControl() {
    browser_->SetBounds(0, 0, 640, 480);
    browser_->SetParent(form_);
    form_->Show();
  }

  void TearDown() override {
    if (form_) form_->Free();
    PumpPending();
    DoneApplication();
    units_.reset();
  }

  std::unique_ptr<TUnitScope> units_;
  TForm* form_ = nullptr;
  TVuvWebBrowser* browser_ = nullptr;
  bool initialized_ = false;
};
