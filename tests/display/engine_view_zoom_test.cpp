// A person zooming the page in the engine's view, through the X server:
// Control with the wheel, plus, minus and 0, as in a browser. The page is
// drawn larger and laid out narrower, the host hears ZoomFactorChanged, the
// page gets neither those keys nor that wheel, and a host that takes the key
// first (AcceleratorKeyPressed) keeps it from zooming. On both ways of
// showing the page.

#include <string>

#include "tests/display/engine_view_fixture.h"
// Last: Xlib's macros would spoil the runtime's names.
#include "tests/display/x_input.h"
#include "tests/display/x_windows.h"

namespace {

// A red square of 100 CSS pixels at the top left, the rest green; the page
// counts the keys and wheel turns it gets.
constexpr char kSquare[] =
    "<body style=\"margin:0;background:#20a040\"><div style=\"width:100px;height:100px;background:#c03020\"></div>"
    "<script>window.keys = []; window.wheels = 0;"
    "addEventListener('keydown', e => keys.push(e.key)); addEventListener('wheel', () => ++wheels);</script></body>";

template <class Fixture>
class ZoomOnADisplay : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    EventRegistrationToken token;
    ASSERT_EQ(this->controller_->add_ZoomFactorChanged(
                  MakeHandler<ICoreWebView2ZoomFactorChangedEventHandler>(
                      [this](ICoreWebView2Controller*, IUnknown*) { ++changes_; })
                      .Get(),
                  &token),
              S_OK);
    this->site_.Page("/square.html", kSquare);
    window_ = this->ShownTopLevel(this->host_);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(WaitLong([this] { return XIsViewable(GDK_WINDOW_XID(window_)); }));
    ASSERT_TRUE(this->Navigate(this->site_.Url("/square.html")));
    ASSERT_EQ(Await(u"performance.getEntriesByType('paint').length > 0", "true"), "true") << "the page never showed";
    // A click gives the view the keyboard.
    POINT at{300, 200};
    ClientToScreen(this->View(), &at);
    XClickAt(at.x, at.y);
  }

  std::string Await(const std::u16string& script, const std::string& expected) {
    std::string seen;
    WaitLong([&] { return (seen = this->Eval(script)) == expected; });
    return seen;
  }

  double ZoomFactor() {
    double zoom = 0;
    this->controller_->get_ZoomFactor(&zoom);
    return zoom;
  }

  // Waits for the next change and gives the zoom it made.
  double NextZoom(int before) {
    WaitLong([&] { return changes_ > before; });
    EXPECT_EQ(changes_, before + 1);
    return ZoomFactor();
  }

  // Control held, `notches` of the wheel up (4) or down (5).
  void TurnWheel(unsigned button, int notches = 1) {
    POINT at{300, 200};
    ClientToScreen(this->View(), &at);
    keys_.Press(XK_Control_L);
    XClickAt(at.x, at.y, button, notches);
    keys_.Release(XK_Control_L);
  }
  void TurnWheelUp() { TurnWheel(4); }

  GdkWindow* window_ = nullptr;
  XTypist keys_;
  int changes_ = 0;
};
using BothWays = ::testing::Types<EngineView, EngineViewFrames>;
TYPED_TEST_SUITE(ZoomOnADisplay, BothWays);

TYPED_TEST(ZoomOnADisplay, ControlWithTheWheelZoomsANotchAStep) {
  EXPECT_TRUE(WaitLong([&] { return Near(ColourAt(this->window_, 140, 50), 0x20a040); }));
  this->TurnWheel(4, 4);
  ASSERT_TRUE(WaitLong([&] { return this->changes_ == 4; })) << this->changes_ << " changes";
  EXPECT_DOUBLE_EQ(this->ZoomFactor(), 1.75);
  EXPECT_EQ(this->Await(u"innerWidth", "229"), "229");
  // Drawn larger: the square of 100 CSS pixels now reaches past 140.
  EXPECT_TRUE(WaitLong([&] { return Near(ColourAt(this->window_, 140, 50), 0xc03020); }))
      << std::hex << ColourAt(this->window_, 140, 50);
  this->TurnWheel(5, 4);
  ASSERT_TRUE(WaitLong([&] { return this->changes_ == 8; })) << this->changes_ << " changes";
  EXPECT_DOUBLE_EQ(this->ZoomFactor(), 1.0);
  EXPECT_EQ(this->Await(u"innerWidth", "400"), "400");
  EXPECT_TRUE(WaitLong([&] { return Near(ColourAt(this->window_, 140, 50), 0x20a040); }));
  // The page saw Control alone, never the wheel.
  EXPECT_EQ(this->Eval(u"keys.filter(key => key !== 'Control').join()"), "\"\"");
  EXPECT_EQ(this->Eval(u"wheels"), "0");
}

// Where the browser draws into a window of its own, each zoom moves the
// keyboard away from the view for a moment: Control, still held when it
// comes back, must still count for the next key.
TYPED_TEST(ZoomOnADisplay, ControlWithPlusMinusAndZeroZoomsInSteps) {
  this->keys_.Tap(XK_equal, {XK_Control_L});
  EXPECT_DOUBLE_EQ(this->NextZoom(0), 1.1);
  EXPECT_EQ(this->Await(u"innerWidth", "364"), "364");
  this->keys_.Tap(XK_equal, {XK_Control_L});
  EXPECT_DOUBLE_EQ(this->NextZoom(1), 1.25);
  this->keys_.Tap(XK_minus, {XK_Control_L});
  EXPECT_DOUBLE_EQ(this->NextZoom(2), 1.1);
  this->keys_.Tap(XK_0, {XK_Control_L});
  EXPECT_DOUBLE_EQ(this->NextZoom(3), 1.0);
  EXPECT_EQ(this->Await(u"innerWidth", "400"), "400");
  // The page saw Control alone, never the zoom keys.
  EXPECT_EQ(this->Eval(u"keys.filter(key => key !== 'Control').join()"), "\"\"");
}

TYPED_TEST(ZoomOnADisplay, AKeyTheHostHandlesDoesNotZoom) {
  int seen = 0;
  EventRegistrationToken token;
  ASSERT_EQ(this->controller_->add_AcceleratorKeyPressed(
                MakeHandler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
                    [&](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                      UINT key = 0;
                      args->get_VirtualKey(&key);
                      if (key != 0xBB) return;  // the = and + key
                      ++seen;
                      args->put_Handled(TRUE);
                    })
                    .Get(),
                &token),
            S_OK);
  this->keys_.Tap(XK_equal, {XK_Control_L});
  ASSERT_TRUE(WaitLong([&] { return seen == 2; })) << "the host saw the key " << seen << " times";
  // The wheel after it zooms: had the key zoomed, its change came first.
  this->TurnWheelUp();
  EXPECT_DOUBLE_EQ(this->NextZoom(0), 1.1);
}

}  // namespace
