// What the control paints in the form designer: a caption strip to grab it
// by while the engine's loader is there, otherwise why the engine cannot start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "browser/control/web_browser.h"
#include "vcl/graphics/bitmap.h"

namespace {

// 53 characters, so 318 pixels wide with the renderer below; the clip expectations count on this
// length.
constexpr char16_t kCaption[] = u"Selectable/Draggable area (only active at designtime)";
constexpr char16_t kMessage[] =
    u"Could not initialize Edge Chromium! Please check if WebView2Loader_x86.dll is correctly distributed and "
    u"accessible.";

// Every character 6 pixels wide; a line is the font's pixel height.
class TRecordingRenderer : public TTextRenderer {
 public:
  // What one DrawText call was given. The text and font name are copied, since the view and the
  // font need not outlive the call.
  struct Drawn {
    String text;
    int x, y;
    RECT clip;
    String fontName;
    int fontSize;
    int surfaceWidth, surfaceHeight;
  };

  TSize TextExtent(const TFont& font, std::u16string_view text) override {
    measuredFonts.push_back(font.GetName());
    // The height of a font is negative when it means character height, hence the absolute value.
    // At 96 DPI, 12 points give 12 * 96 / 72 = 16 pixels, the line height used throughout these
    // tests.
    return {static_cast<int>(text.size()) * 6, std::abs(font.GetHeight())};
  }
  void DrawText(const TPixelView& surface, const TFont& font, int x, int y, std::u16string_view text,
                const RECT& clip) override {
    drawn.push_back({String(text), x, y, clip, font.GetName(), font.GetSize(), surface.Width, surface.Height});
  }

  std::vector<String> measuredFonts;
  std::vector<Drawn> drawn;
};

class DesignTimePlaceholder : public ::testing::Test {
 protected:
  // EngineLoaderLoaded is static and shared by all controls, so it is saved here and put back in
  // TearDown. Design mode is set on the owner, and the control follows it.
  void SetUp() override {
    saved = TVuvCustomWebBrowser::EngineLoaderLoaded;
    owner->SetDesigning(true);
    control->GetCanvas()->SetTextRenderer(renderer);
  }
  void TearDown() override {
    TVuvCustomWebBrowser::EngineLoaderLoaded = saved;
    // The owner frees the control too.
    owner->Free();
  }

  // Hands the message straight to the control, so painting can be tested without creating a
  // window.
  void Paint() { control->Perform(WM_PAINT, 0, 0); }

  TVuvCustomWebBrowser::TEngineLoaderLoadedQuery saved = nullptr;
  // Members are initialized in the order of declaration, so the owner has to stay above the
  // control that is given it.
  TComponent* owner = new TComponent(nullptr);
  TVuvWebBrowser* control = new TVuvWebBrowser(owner);
  std::shared_ptr<TRecordingRenderer> renderer = std::make_shared<TRecordingRenderer>();
};

TEST_F(DesignTimePlaceholder, WithTheLoaderTheCaptionStripIsDrawn) {
  TVuvCustomWebBrowser::EngineLoaderLoaded = [] { return true; };
  control->SetBounds(0, 0, 400, 300);
  Paint();
  ASSERT_EQ(renderer->drawn.size(), 1u);
  const auto& caption = renderer->drawn[0];
  EXPECT_EQ(caption.text, kCaption);
  EXPECT_EQ(caption.fontName, u"Montserrat");
  EXPECT_EQ(caption.fontSize, 12);
  // At the leading edge of the strip 5 pixels in, one line (16 pixels at 12 points) high.
  EXPECT_EQ(caption.x, 5);
  EXPECT_EQ(caption.y, 5);
  // The right edge is 5 + 318 = 323, well inside the 400 pixels, so here the text sets the clip
  // and not the strip.
  EXPECT_EQ(caption.clip, (RECT{5, 5, 5 + 53 * 6, 5 + 16}));
  EXPECT_EQ(caption.surfaceWidth, 400) << "the canvas follows the control's size";
  EXPECT_EQ(caption.surfaceHeight, 300);
}

TEST_F(DesignTimePlaceholder, TheCaptionIsCutAtTheStripsEnd) {
  TVuvCustomWebBrowser::EngineLoaderLoaded = [] { return true; };
  control->SetBounds(0, 0, 100, 50);
  Paint();
  ASSERT_EQ(renderer->drawn.size(), 1u) << "no wrapping: one line however narrow";
  EXPECT_EQ(renderer->drawn[0].text, kCaption);
  // The text would reach to 323, but the strip ends 5 pixels before the right edge, at 100 - 5 =
  // 95. The caption is still passed whole; only the clip cuts it.
  EXPECT_EQ(renderer->drawn[0].clip, (RECT{5, 5, 95, 21}));
}

// The exact line breaks are not spelled out; the loop checks the rules of wrapping and centring
// instead, so they hold for each size. At 500 by 350 the first line ends after "is", 77 characters
// or 462 pixels at x = 19, and the second has 37 characters, 222 pixels, at x = 139.
TEST_F(DesignTimePlaceholder, WithoutTheLoaderTheMessageIsCentredOverTheControl) {
  struct Case {
    const char* name;
    TVuvCustomWebBrowser::TEngineLoaderLoadedQuery query;
    int width, height;
  };
  // A missing query counts as a loader that is not there. The whole message has 115 characters,
  // 690 pixels, so it fits on one line only at a width of 800.
  const Case cases[] = {
      {"no query set", nullptr, 500, 350},
      {"query answers no", [] { return false; }, 500, 350},
      {"narrow", [] { return false; }, 200, 400},
      {"wide enough for one line", [] { return false; }, 800, 100},
  };
  for (const Case& c : cases) {
    // The renderer is shared by the cases, so the lines of the one before have to go first.
    renderer->drawn.clear();
    TVuvCustomWebBrowser::EngineLoaderLoaded = c.query;
    control->SetBounds(0, 0, c.width, c.height);
    Paint();
    const auto& lines = renderer->drawn;
    ASSERT_FALSE(lines.empty()) << c.name;

    String joined;
    for (const auto& line : lines) {
      EXPECT_EQ(line.fontName, u"Montserrat") << c.name;
      EXPECT_EQ(line.fontSize, 12) << c.name;
      EXPECT_NE(line.text, kCaption) << c.name << ": no caption";
      joined += (joined.empty() ? u"" : u" ") + line.text;
    }
    EXPECT_EQ(joined, kMessage) << c.name << ": broken only at spaces, nothing lost";

    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int width = static_cast<int>(lines[i].text.size()) * 6;
      // A single word wider than the control cannot be broken, so it is allowed to stick out.
      const bool oneWord = lines[i].text.find(u' ') == String::npos;
      EXPECT_TRUE(width <= c.width || oneWord) << c.name << ": line " << i << " fits";
      if (i + 1 < lines.size()) {
        const String next = lines[i + 1].text.substr(0, lines[i + 1].text.find(u' '));
        // Line width, one space and the next word must exceed the control's width, or the break
        // came too early. At 500 that is 462 + 6 + 54 = 522 for "correctly".
        EXPECT_GT(width + 6 + static_cast<int>(next.size()) * 6, c.width)
            << c.name << ": line " << i << " takes every word that fits";
        EXPECT_EQ(lines[i + 1].y, lines[i].y + 16) << c.name << ": lines follow each other";
      }
      // Compares twice the left margin with the free width to stay in whole numbers; an odd
      // remainder may be off by one pixel.
      EXPECT_LE(std::abs(2 * lines[i].x + width - c.width), 1) << c.name << ": line " << i << " centred";
    }
    const int top = lines.front().y;
    const int bottom = lines.back().y + 16;
    // Top and bottom margins may differ by one pixel at most. Two lines in 350 pixels start at 159
    // and end at 191, which leaves 159 below.
    EXPECT_LE(std::abs(top - (c.height - bottom)), 1) << c.name << ": block centred vertically";
  }
}

// Painted once with the loader and once without, as either branch could draw if the design mode
// check were missing.
TEST_F(DesignTimePlaceholder, OutsideTheDesignerNothingIsDrawn) {
  TVuvCustomWebBrowser::EngineLoaderLoaded = [] { return true; };
  owner->SetDesigning(false);
  Paint();
  TVuvCustomWebBrowser::EngineLoaderLoaded = nullptr;
  Paint();
  EXPECT_TRUE(renderer->drawn.empty());
}

TEST_F(DesignTimePlaceholder, TheCaptionHeightIsMeasuredInMontserrat12) {
  // The fixed-metric renderer: a line is the font's pixel height.
  EXPECT_EQ(TVuvCustomWebBrowser::DesignTimeCaptionHeight(), 16);

  // The height is asked of the class, without a control or its canvas, so the recording renderer
  // has to be made the default one for the measurement.
  SetDefaultTextRenderer(renderer);
  const int height = TVuvCustomWebBrowser::DesignTimeCaptionHeight();
  // Taken back before the expectations, so that the shared default does not keep this test's
  // renderer.
  SetDefaultTextRenderer(nullptr);
  EXPECT_EQ(height, 16);
  // Exactly one entry: the font was measured once, and the call made before the renderer was
  // installed did not reach it.
  EXPECT_EQ(renderer->measuredFonts, std::vector<String>{u"Montserrat"});
  EXPECT_TRUE(renderer->drawn.empty()) << "measuring draws nothing";
}

}  // namespace
